// Every other kingdom file a visit writes, stopped at each of its file
// operations in turn by a kill, a full disk, an I/O error and a power cut: afterwards each
// file is exactly as it was or exactly as the finished write leaves it, never
// torn, and nothing it held before is lost. Writers that land later join the
// table.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "camelot/rankings.h"
#include "justice/court_files.h"
#include "justice/penalty_file.h"
#include "justice/pigeons.h"
#include "justice/thugs.h"
#include "kingdom/county_map.h"
#include "kingdom/file_system.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/roster.h"
#include "kingdom/rulers_roll.h"
#include "records/player.h"
#include "tests/fault_fs.h"
#include "tests/harness.h"
#include "tools/sysop/commands.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

using Contents = std::map<std::string, std::optional<std::string>>;

// An absent file gives nullopt and an empty one gives "", so the comparisons can tell a lost file
// from an emptied one.
std::optional<std::string> contents_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What a reader of appended records sees: the whole records (a missing file
// holds none).
std::string whole_records(const std::optional<std::string>& bytes, std::size_t size) {
    if (!bytes) return {};
    // Drops the remainder: with records of 100 bytes, 250 bytes read as the first 200. A file with
    // nothing but a torn piece reads like a missing one.
    return bytes->substr(0, bytes->size() - bytes->size() % size);
}

// The length is passed explicitly because a record may hold zero bytes, which would otherwise end
// the string early. The other record builders below do the same.
std::string record_of(const PigeonMessage& m) {
    std::uint8_t record[kPigeonRecordSize];
    encode_pigeon(m, record);
    return {reinterpret_cast<const char*>(record), kPigeonRecordSize};
}

// Date and sender are fixed, so two pigeons differ just by recipient and text and a test can
// rebuild the expected bytes exactly.
PigeonMessage pigeon(const std::string& to, const std::string& text) {
    return {to, "3/1/99", {text, "", "", ""}, "King Arthur"};
}

std::string ruler_record(const std::string& name, const std::string& date) {
    std::uint8_t record[kRulerEntrySize];
    encode_ruler({name, date}, record);
    return {reinterpret_cast<const char*>(record), kRulerEntrySize};
}

std::string penalty_record(const std::string& name, std::int16_t amount) {
    std::uint8_t record[kPenaltyRecordSize];
    encode_penalty({name, kFine, "3/1/99", amount}, record);
    return {reinterpret_cast<const char*>(record), kPenaltyRecordSize};
}

std::string judgment_record(const std::string& verdict) {
    Judgment j;
    j.court_case.accused = "LORD PERCIVAL";
    j.court_case.plaintiff = "Lord Galahad";
    j.judged_on = "3/1/99";
    j.verdict = verdict;
    std::uint8_t record[kJudgmentSize];
    encode_judgment(j, record);
    return {reinterpret_cast<const char*>(record), kJudgmentSize};
}

// The hiring date is a parameter so that the table can set an old contract beside one hired on the
// visit's own day.
std::string thug_record(const std::string& victim, const std::string& hired_on) {
    std::uint8_t record[kThugContractSize];
    encode_thug_contract({victim, 't', hired_on, 5, 3, 9, "Lord Galahad", ""}, record);
    return {reinterpret_cast<const char*>(record), kThugContractSize};
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// One row of the table: the files to start from, the action that changes them and the way to judge
// the result.
struct Writer {
    const char* what;
    // An appended file is read as whole records of this size, a torn piece
    // after the last one left out (the next append writes over it); 0 for a
    // file that must be exactly as it was or as written.
    std::size_t record_size;
    // The files that are judged. Each needs an entry in `before`, since the test looks it up there
    // with at(), which throws for a missing name.
    std::vector<std::string> files;  // under the working directory
    // May also name files that aren't judged, such as a scratch file that must be gone before the
    // next run.
    Contents before;                 // laid down before each run (nullopt: absent)
    // Runs with the faulty file system in place, so a SimulatedKill may leave it at any file
    // operation.
    std::function<void(Harness&, Visit&)> act;
};

// One harness serves all the runs of a test, so whatever an earlier run left behind must be reset
// before the next.
class FileFaults : public ::testing::Test {
protected:
    // Removes every listed file first, so one marked nullopt ends up absent and the others are
    // created anew. It uses plain streams, so the setup takes no operation numbers.
    void lay_down(const Contents& files) {
        for (const auto& [name, bytes] : files) {
            std::error_code ec;
            fs::remove(h.path(name), ec);
            if (bytes) std::ofstream(h.path(name), std::ios::binary) << *bytes;
        }
    }
    // An absent file still gets an entry, holding nullopt, so later lookups by name succeed.
    Contents snapshot(const std::vector<std::string>& names) {
        Contents out;
        for (const std::string& name : names) out[name] = contents_of(h.path(name));
        return out;
    }
    // Runs the writer with `faulty` in place on a fresh visit; true when killed.
    bool run(const Writer& w, FaultyFileSystem& faulty) {
        // Must come before the watching below, which takes the files as durable just as it finds
        // them.
        lay_down(w.before);
        // Only a power cut rolls files back, so other faults need no watching. The second call is
        // needed because watching isn't recursive: the bulletins lie in h.dir itself, the other
        // files in vd2.
        if (faulty.fault == Fault::power_cut) {
            faulty.watch_directory(h.path("vd2"));
            faulty.watch_directory(h.dir);
        }
        // A killed run can leave unread keys, old output or a dropped line behind, and these would
        // change what the next run does.
        h.script.clear();
        h.line.visible.clear();
        h.line.hung_up = false;
        h.type("d").type(" ").type("d").type(" ");
        // A new visit for each run, with the same date, names and title, so that a faulted run
        // does the same steps as the counting run up to its fault and would write the same bytes.
        auto v = make_visit(h, true);
        v->st.today = "3/1/99";
        v->st.log_file = "sysmsgs.vd2";
        init_player(v->k.me, "Galahad", "Galahad", true, false, true, "2/28/99");
        v->st.caller_title = "Lord";
        v->st.ruler_display = "King Galahad";
        v->st.roster_count = 1;
        try {
            // Declared inside the try block, so it is destroyed while a kill unwinds, before the
            // caller looks at the files.
            UseFileSystem use(faulty);
            visit_end_code([&] { w.act(h, *v); });
        } catch (const SimulatedKill&) {
            // A power cut ends here too, since it throws the same type. A full disk or an I/O
            // error is reported through errno, and the run then returns false.
            return true;
        }
        return false;
    }
    Harness h;
};

TEST_F(FileFaults, EachFileIsWholeBeforeOrAfterWhateverStopsItsWrite) {
    h.channel = Channel::fossil;
    h.install_sample_kingdom();
    std::string two = record_of(pigeon("LORD PERCIVAL", "first")) + record_of(pigeon("PUBLIC NOTICE", "second"));
    std::string mine = record_of(pigeon("LORD GALAHAD", "for thee"));
    const Writer writers[] = {
        {"a pigeon posted", kPigeonRecordSize, {"vd2/messages.vdl"}, {{"vd2/messages.vdl", two}},
         [](Harness&, Visit& v) { post_pigeon(v, pigeon("LORD PERCIVAL", "third")); }},
        {"a pigeon posted after a torn record", kPigeonRecordSize, {"vd2/messages.vdl"}, {{"vd2/messages.vdl", two + "torn"}},
         [](Harness&, Visit& v) { post_pigeon(v, pigeon("LORD PERCIVAL", "third")); }},
        {"the first pigeon of a new file", kPigeonRecordSize, {"vd2/messages.vdl"}, {{"vd2/messages.vdl", std::nullopt}},
         [](Harness&, Visit& v) { post_pigeon(v, pigeon("LORD PERCIVAL", "first")); }},
        {"pigeons read, one deleted, the file rewritten", 0, {"vd2/messages.vdl", "vd2/messages.new"},
         {{"vd2/messages.vdl", mine + two}, {"vd2/messages.new", std::nullopt}},
         [](Harness&, Visit& v) { read_pigeons(v); }},
        {"the last pigeon read and deleted", 0, {"vd2/messages.vdl"},
         {{"vd2/messages.vdl", mine}, {"vd2/messages.new", std::nullopt}},
         [](Harness&, Visit& v) { read_pigeons(v); }},
        {"a ruler crowned on the roll", kRulerEntrySize, {"vd2/monarchs.vdl"},
         {{"vd2/monarchs.vdl", ruler_record("King Arthur", "1/1/99")}},
         [](Harness&, Visit& v) { append_ruler(v); }},
        {"a judgment recorded", kJudgmentSize, {"vd2/judgment.vdl"},
         {{"vd2/judgment.vdl", judgment_record("GUILTY")}},
         [](Harness&, Visit& v) {
             Judgment j;
             j.court_case.accused = "LADY ELAINE";
             j.judged_on = "3/1/99";
             j.verdict = "INNOCENT";
             append_judgment(v, j);
         }},
        {"a sentence passed", kPenaltyRecordSize, {"vd2/penaltys.vdl"},
         {{"vd2/penaltys.vdl", penalty_record("Lord Percival", 100)}},
         [](Harness&, Visit& v) { append_penalty(v, {"Lady Elaine", kFine, "3/1/99", 250}); }},
        {"the sentences rewritten", 0, {"vd2/penaltys.vdl", "vd2/penaltys.new"},
         {{"vd2/penaltys.vdl", penalty_record("Lord Percival", 100) + penalty_record("Lady Elaine", 250)},
          {"vd2/penaltys.new", std::nullopt}},
         [](Harness&, Visit& v) { rewrite_penalties(v, {bytes_of(penalty_record("Lady Elaine", 250))}); }},
        {"the last sentence served", 0, {"vd2/penaltys.vdl"},
         {{"vd2/penaltys.vdl", penalty_record("Lord Percival", 100)}},
         [](Harness&, Visit& v) { rewrite_penalties(v, {}); }},
        {"an old thugs' contract dropped", 0, {"vd2/thugs.vdl", "vd2/newthugs.vdl"},
         {{"vd2/thugs.vdl", thug_record("Percival", "1/1/99") + thug_record("Elaine", "3/1/99")},
          {"vd2/newthugs.vdl", std::nullopt}},
         [](Harness&, Visit& v) { prune_thugs(v); }},
        {"the top-ten bulletins and the web page written", 0, {"vd2stats.txt", "vd2stats.ans", "vd2stats.html"},
         {{"vd2stats.txt", "an older bulletin"}, {"vd2stats.ans", "an older coloured bulletin"},
          {"vd2stats.html", "<p>an older page</p>"}},
         [](Harness&, Visit& v) {
             load_counties(v);
             load_roster(v, "Galahad");
             write_stats_files(v);
         }},
        {"a court file rewritten through its own scratch file", 0, {"vd2/docket.vdl", "vd2/newdock.vdl"},
         {{"vd2/docket.vdl", std::string(60, 'o')}, {"vd2/newdock.vdl", std::nullopt}},
         [](Harness& h, Visit&) {
             std::string error;
             replace_file(h.path("vd2/docket.vdl"), h.path("vd2/newdock.vdl"), std::vector<std::uint8_t>(90, 'n'),
                          error);
         }},
        {"a kingdom file removed", 0, {"vd2/judgment.vdl"}, {{"vd2/judgment.vdl", std::string(50, 'j')}},
         [](Harness& h, Visit&) {
             std::string error;
             remove_kingdom_file(h.path("vd2/judgment.vdl"), error);
         }},
    };
    for (const Writer& w : writers) {
        FaultyFileSystem counting;
        run(w, counting);
        Contents after = snapshot(w.files);
        Contents before = w.before;
        ASSERT_TRUE(after != before) << w.what << ": the write changed nothing\n" << h.line.sent;
        ASSERT_GT(counting.operations, 0) << w.what << ": the write does not pass the file-system seam";
        for (Fault fault : {Fault::kill, Fault::no_space, Fault::io_error, Fault::power_cut}) {
            for (int at = 0; at < counting.operations; ++at) {
                FaultyFileSystem faulty;
                faulty.fail_at = at;
                faulty.fault = fault;
                bool killed = run(w, faulty);
                std::string label = std::string(w.what) + ": " + fault_name(fault) + " at operation " +
                                    std::to_string(at) + " (" + faulty.trace[static_cast<std::size_t>(at)] + ")";
                for (const std::string& name : w.files) {
                    auto now = contents_of(h.path(name));
                    bool scratch = name.ends_with(".new") || name.find("/new") != std::string::npos;
                    // A killed write may leave its scratch file; the next write replaces it.
                    if (scratch && killed) continue;
                    bool whole = w.record_size == 0
                                     ? now == before.at(name) || now == after.at(name)
                                     : whole_records(now, w.record_size) == whole_records(before.at(name), w.record_size) ||
                                           whole_records(now, w.record_size) == whole_records(after.at(name), w.record_size);
                    EXPECT_TRUE(whole)
                        << label << ": " << name << " is neither as it was nor as written ("
                        << (now ? std::to_string(now->size()) + " bytes" : "absent") << ")";
                }
            }
        }
    }
}

// A record reported written stays written: the power cut as the next one
// starts still finds the first record of a file that record created.
TEST_F(FileFaults, AFirstRecordReportedWrittenOutlivesAPowerCut) {
    // Posting two pigeons and cutting the power at the start of the second shows whether the first
    // was durable when its post returned.
    h.channel = Channel::fossil;
    h.install_sample_kingdom();
    auto post = [](Harness&, Visit& v) { post_pigeon(v, pigeon("LORD PERCIVAL", "first")); };
    Writer one{"the first pigeon", kPigeonRecordSize, {"vd2/messages.vdl"}, {{"vd2/messages.vdl", std::nullopt}}, post};
    FaultyFileSystem counting;
    // Measures how many operations the first post takes. If it takes 6, they are numbered 0 to 5,
    // and number 6 belongs to the second post.
    run(one, counting);
    // The copy keeps the absent starting file, so the first post follows the same steps as in the
    // counting run.
    Writer two = one;
    two.act = [post](Harness& h, Visit& v) {
        post(h, v);
        post_pigeon(v, pigeon("LORD PERCIVAL", "second"));
    };
    FaultyFileSystem faulty;
    faulty.fail_at = counting.operations;  // the second pigeon's first step
    faulty.fault = Fault::power_cut;
    run(two, faulty);
    // Makes sure the cut took place before the file is judged.
    ASSERT_TRUE(faulty.fired);
    // Data never synced would come back as an empty file, and a name never synced as no file. Both
    // read as no records and fail here.
    EXPECT_EQ(whole_records(contents_of(h.path("vd2/messages.vdl")), kPigeonRecordSize),
              record_of(pigeon("LORD PERCIVAL", "first")));
}

// The sysop tool's build writes through the same seam, the map and the roster
// through the kingdom's own save.
TEST_F(FileFaults, SysopBuildWritesThroughTheSeam) {
    FaultyFileSystem counting;
    std::ostringstream out, err;
    {
        UseFileSystem use(counting);
        ASSERT_EQ(sysop::new_kingdom_command(h.dir, std::filesystem::path(VD_SOURCE_DIR) / "data", false, out, err), 0)
            << err.str();
    }
    std::string trace;
    for (const std::string& step : counting.trace) trace += step + "\n";
    for (const char* name : {"rename counties.vdl.new counties.vdl", "rename users.vdl.new users.vdl",
                             "rename question.vdl.tmp question.vdl", "rename textmsg.vdl.tmp textmsg.vdl",
                             "rename widemenu.vdl.tmp widemenu.vdl"})
        EXPECT_NE(trace.find(name), std::string::npos) << name << "\n" << trace;
}

} // namespace
} // namespace vd::test
