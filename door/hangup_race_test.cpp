// A caller who hangs up is noticed by whichever of the line's paths looks
// first: the read-ahead of a key, the carrier check of the output, a write
// that fails, or the wait itself. Each way the visit leaves through its
// farewell at once, instead of waiting out a prompt's two-minute time-out
// while it holds the kingdom.
#include <gtest/gtest.h>

#include "kingdom/kingdom_files.h"
#include "records/player.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

const char* path_name(LinePath p) {
    switch (p) {
    case LinePath::any: return "any";
    case LinePath::read_ahead: return "read-ahead";
    case LinePath::carrier_check: return "carrier check";
    case LinePath::write: return "write";
    case LinePath::wait: return "wait";
    }
    return "?";
}

bool roster_has(Harness& h, const std::string& user) {
    std::vector<std::uint8_t> b;
    read_whole_file(h.path("vd2/users.vdl"), b);
    for (std::size_t i = 0; i + kPlayerRecordSize <= b.size(); i += kPlayerRecordSize)
        if (decode_player(b.data() + i).user_name == user) return true;
    return false;
}

TEST(HangUpRace, EveryLinePathThatNoticesFirstEndsTheVisitAtOnce) {
    struct Case {
        LinePath path;
        const char* moment;
        bool after_arrival;  // at the Camelot menu rather than arrival's first prompt
        std::string keys;    // typed just before the line drops
    } cases[] = {
        // The line drops while the door waits at a prompt.
        {LinePath::read_ahead, "at a prompt", false, ""},
        {LinePath::carrier_check, "at a prompt", false, ""},
        {LinePath::wait, "at a prompt", false, ""},
        {LinePath::wait, "at the menu", true, ""},
        // A key arrives and the line drops behind it: the next screen's
        // carrier check or its write is the first to meet the hang-up.
        {LinePath::read_ahead, "after a typed key", false, " "},
        {LinePath::carrier_check, "after a typed key", false, " "},
        {LinePath::write, "after a typed key", false, " "},
        {LinePath::carrier_check, "after a typed key at the menu", true, "e"},
        {LinePath::write, "after a typed key at the menu", true, "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(path_name(c.path)) + ", " + c.moment);
        Harness h;
        h.channel = Channel::fossil;
        h.script_end = WhenScriptEnds::stay_silent;  // silence after the drop waits out every deadline
        h.install_sample_kingdom();
        h.write_dorinfo("Gawain", "Orkney", 1);
        h.line.noticed_by = c.path;
        std::string prompt = "Press a Key";
        if (c.after_arrival) {
            h.type(" ").type(" ").type("y").line_then("Lord").type("n").type("y").type("y");
            prompt = "Enter your selection : ";
        }
        ScriptStep drop;
        drop.wait_for = prompt;
        drop.bytes = c.keys;
        drop.hang_up = true;
        h.script.push_back(drop);

        EXPECT_EQ(h.run(), 0);
        EXPECT_EQ(h.line.noticed_at, c.path) << "another path saw the hang-up first";
        EXPECT_LT(h.clock.now(), 5.0) << "the door waited on a line it knew was gone";
        EXPECT_NE(h.local_out().find("Returning you to your BBS..."), std::string::npos);
        EXPECT_EQ(h.line.releases, 1);
        EXPECT_EQ(roster_has(h, "Gawain Orkney"), c.after_arrival)
            << "saved once arrival completed, nothing written before";
    }
}

} // namespace
} // namespace vd::test
