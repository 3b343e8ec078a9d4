// The bot's kingdom rules on a fresh sample kingdom: it passes, and each kind
// of damage a visit could leave behind is named, also when the damaged file
// replaced one the rules had already read.
#include "tools/bot/kingdom_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "kingdom/kingdom_files.h"
#include "records/counties.h"
#include "records/player.h"
#include "tools/sysop/commands.h"

namespace vd::bot {
namespace {

namespace fs = std::filesystem;

// Each instance builds its own kingdom in a new directory under /tmp, and the destructor deletes
// the whole tree. A failed set-up is recorded by EXPECT_EQ but does not stop the test by itself.
struct FreshKingdom {
    FreshKingdom() {
        char pattern[] = "/tmp/vdrules-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array,
        // not a pointer to a literal.
        dir = mkdtemp(pattern);
        std::ostringstream out, err;
        EXPECT_EQ(sysop::new_kingdom_command(dir, fs::path(VD_SOURCE_DIR) / "data", false, out, err), 0) << err.str();
    }
    ~FreshKingdom() { fs::remove_all(dir); }
    fs::path vd2() const { return dir / "vd2"; }
    fs::path dir;
};

std::vector<PlayerRecord> roster(const fs::path& vd2) {
    std::vector<std::uint8_t> bytes;
    read_whole_file(vd2 / "users.vdl", bytes);
    std::vector<PlayerRecord> nobles;
    // Stops at the last whole record: trailing bytes too few for another one are left out, and
    // would be lost if the list were written back.
    for (std::size_t off = 0; off + kPlayerRecordSize <= bytes.size(); off += kPlayerRecordSize)
        nobles.push_back(decode_player(bytes.data() + off));
    return nobles;
}

// Replaces the whole file, so callers pass the full roster. A failed ASSERT_TRUE returns from this
// helper only; the caller carries on.
void write_roster(const fs::path& vd2, const std::vector<PlayerRecord>& nobles) {
    std::vector<std::uint8_t> bytes(nobles.size() * kPlayerRecordSize);
    for (std::size_t i = 0; i < nobles.size(); ++i) encode_player(nobles[i], bytes.data() + i * kPlayerRecordSize);
    std::string error;
    ASSERT_TRUE(replace_file(vd2 / "users.vdl", bytes, error)) << error;
}

// Truncates or creates the file. The temporary stream closes at the end of the statement, so the
// bytes are written out before the rules look.
void write_bytes(const fs::path& path, std::size_t size) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

struct DamageCase {
    const char* what;
    std::function<void(const fs::path& vd2)> damage;
    const char* reported;  // a piece of the first message
};

TEST(KingdomRules, EachDamageAVisitCouldLeaveIsNamed) {
    const DamageCase cases[] = {
        {"an interrupted save's commit record", [](const fs::path& d) { write_bytes(d / kCommitRecordName, 40); },
         "kingdom.cmt: left behind"},
        {"a thug file's scratch copy", [](const fs::path& d) { write_bytes(d / "newthugs.vdl", 158); },
         "newthugs.vdl: left behind"},
        {"a torn pigeon", [](const fs::path& d) { write_bytes(d / "messages.vdl", 247 + 100); },
         "messages.vdl: 347 bytes is not a whole number of 247-byte records"},
        {"a file grown past its bound", [](const fs::path& d) { write_bytes(d / "messages.vdl", 247 * 2000); },
         "over the bound"},
        {"a crown nobody wears",
         [](const fs::path& d) {
             auto nobles = roster(d);
             // ~ widens to int, hence the cast back to 16 bits; only the ruler bit is cleared.
             nobles[0].flags &= static_cast<std::uint16_t>(~kFlagRuler);
             write_roster(d, nobles);
         },
         "no ruler"},
        {"two crowns",
         [](const fs::path& d) {
             auto nobles = roster(d);
             // The copy brings the ruler flag along, so adding it makes two crowned records.
             PlayerRecord pretender = nobles[0];
             pretender.user_name = "Mordred Pretender";
             pretender.noble_name = "Mordred";
             nobles.push_back(pretender);
             write_roster(d, nobles);
         },
         "2 rulers"},
        {"a fief still held under the ruler's old name",
         [](const fs::path& d) {
             std::vector<std::uint8_t> bytes;
             read_whole_file(d / "counties.vdl", bytes);
             CountiesDecode map = decode_counties(bytes);
             ASSERT_EQ(map.status, CountiesStatus::ok);
             bool placed = false;
             // Takes the first county other than Camelot that has a city, then stops.
             for (int i = 0; i < kCountyCount && !placed; ++i)
                 if (i != kCamelotIndex && map.file.counties[static_cast<std::size_t>(i)].city) {
                     map.file.counties[static_cast<std::size_t>(i)].city->owner =
                         (roster(d)[0].flags & kFlagMale ? "Lord " : "Lady ") + roster(d)[0].noble_name;
                     placed = true;
                 }
             // Without a city to change, the file would stay undamaged and the case would prove
             // nothing.
             ASSERT_TRUE(placed);
             std::string error;
             ASSERT_TRUE(replace_file(d / "counties.vdl", encode_counties(map.file), error)) << error;
         },
         "the crown: "},
        // The sysop's files are read again only when they change: these must
        // still be seen after the first, clean reading.
        {"a display file gone", [](const fs::path& d) { fs::remove(d / "intro.vdl"); }, "intro.vdl: missing"},
        {"a joust file cut short", [](const fs::path& d) { write_bytes(d / "joust.vdl", 10); }, "joust.vdl: 1 lines"},
        {"moves past any budget",
         [](const fs::path& d) {
             auto nobles = roster(d);
             nobles[0].moves_used = 65535;
             write_roster(d, nobles);
         },
         "has used 65535 moves"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new kingdom per case keeps one case's damage out of the next.
        FreshKingdom k;
        // The bound is 65536 bytes. The oversized pigeon file has 247 * 2000 = 494000, a whole
        // number of records, so its size alone is at fault.
        KingdomRules rules(k.dir, {64 * 1024});
        // This first reading must come before the damage, and the same object must do the second,
        // or re-reading of changed files would go untested.
        std::vector<std::string> before = rules.faults();
        ASSERT_TRUE(before.empty()) << before.front();
        c.damage(k.vd2());
        std::vector<std::string> after = rules.faults();
        ASSERT_FALSE(after.empty());
        bool named = false;
        // One matching message is enough, wherever it stands in the list, since one kind of damage
        // may break several rules.
        for (const std::string& f : after) named = named || f.find(c.reported) != std::string::npos;
        EXPECT_TRUE(named) << after.front();
    }
}

} // namespace
} // namespace vd::bot
