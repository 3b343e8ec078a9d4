// The kingdom's files damaged the ways disks and editors damage them: cut
// short, emptied, grown by garbage, one bit flipped. A whole visit follows
// each. The door never crashes or hangs; a file it cannot trust is reported
// to the caller and in the log and nothing is written, so the last good
// generation and its backup stay; a damage it can live with is played, and
// what it then saves is a whole kingdom, with the file it loaded kept as the
// backup.
#include <gtest/gtest.h>

#include <fstream>
#include <cstring>
#include <map>
#include <sstream>

#include "justice/court_files.h"
#include "justice/penalty_file.h"
#include "justice/thugs.h"
#include "records/counties.h"
#include "records/player.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void put(const fs::path& p, const std::string& bytes) {
    fs::remove(p);
    std::ofstream(p, std::ios::binary) << bytes;
}

struct Damage {
    std::string what;
    std::string (*apply)(const std::string&, std::size_t);
    std::size_t at;  // where a bit is flipped, as a share of the file in 1/1000
};

// Torn inside its last part (a roster cut exactly between two records looks
// like a shorter roster, which no reader can tell).
std::string cut_short(const std::string& b, std::size_t) { return b.substr(0, b.size() - b.size() / 3 - 1); }
std::string emptied(const std::string&, std::size_t) { return {}; }
std::string grown(const std::string& b, std::size_t) {
    std::string garbage;
    for (int i = 0; i < 100; ++i) garbage.push_back(static_cast<char>("\x1b[2J\x07\xff\x9b\x00"[i % 8]));
    return b + garbage;
}
std::string bit_flipped(const std::string& b, std::size_t at) {
    if (b.empty()) return b;
    std::string out = b;
    out[b.size() * at / 1000] = static_cast<char>(out[b.size() * at / 1000] ^ 0x10);
    return out;
}

// The kingdom a start-up would load: a map that decodes and a roster of
// whole records with one ruler.
std::string whole_kingdom_problem(const Harness& h) {
    std::string map = contents(h.path("vd2/counties.vdl")), roster = contents(h.path("vd2/users.vdl"));
    CountiesDecode d = decode_counties(std::vector<std::uint8_t>(map.begin(), map.end()));
    if (d.status != CountiesStatus::ok || d.trailing_bytes != 0) return "the saved map does not decode whole";
    if (roster.empty() || roster.size() % kPlayerRecordSize != 0) return "the saved roster is not whole records";
    int rulers = 0;
    for (std::size_t at = 0; at < roster.size(); at += kPlayerRecordSize)
        if (decode_player(reinterpret_cast<const std::uint8_t*>(roster.data() + at)).flags & kFlagRuler) ++rulers;
    if (rulers != 1) return "the saved roster holds " + std::to_string(rulers) + " rulers";
    return "";
}

TEST(DamagedFiles, ReportedAndRefusedOrPlayedAndSavedWhole) {
    std::vector<Damage> damages = {{"cut short", cut_short, 0}, {"emptied", emptied, 0}, {"grown by garbage", grown, 0}};
    for (std::size_t at : {1u, 150u, 400u, 650u, 999u})
        damages.push_back({"bit flipped at " + std::to_string(at / 10.0) + "%", bit_flipped, at});
    const char* const files[] = {"vd2/counties.vdl", "vd2/users.vdl",    "vd2/messages.vdl", "vd2/textmsg.vdl",
                                 "vd2/widemenu.vdl", "vd2/penaltys.vdl", "vd2/thugs.vdl",    "vd2/docket.vdl",
                                 "vd2/judgment.vdl"};
    const char* const kingdom[] = {"vd2/counties.vdl", "vd2/users.vdl", "vd2/counties.bak", "vd2/users.bak"};
    for (const char* file : files) {
        for (const Damage& damage : damages) {
            std::string label = std::string(file) + " " + damage.what;
            Harness h;
            h.install_sample_kingdom();
            // An earlier visit: a saved generation with its backup, and a pigeon.
            h.write_dorinfo("Percival", "Wales");
            h.type(" ").type(" ").type("y").line_then("Lord").type("n").type("y").type("y");
            h.at("Enter your selection : ", "x");
            ASSERT_EQ(h.run(), 0);
            std::uint8_t pigeon[247] = {};
            std::memcpy(pigeon, "PUBLIC NOTICE", 13);
            std::memcpy(pigeon + 37, "3/1/99", 6);
            std::memcpy(pigeon + 46, "Welcome", 7);
            put(h.path("vd2/messages.vdl"), std::string(reinterpret_cast<char*>(pigeon), sizeof pigeon));
            // The court's files, with something for this caller in each.
            std::uint8_t penalty[kPenaltyRecordSize];
            encode_penalty({"Lord Gawain Orkney", kFine, "3/1/99", 50}, penalty);
            put(h.path("vd2/penaltys.vdl"), std::string(reinterpret_cast<char*>(penalty), sizeof penalty));
            std::uint8_t thug[kThugContractSize];
            encode_thug_contract({"Gawain Orkney", 't', "3/1/99", 3, 3, 9, "Lord Percival Wales", "Ha"}, thug);
            put(h.path("vd2/thugs.vdl"), std::string(reinterpret_cast<char*>(thug), sizeof thug));
            CourtCase c;
            c.accused = "LORD GAWAIN ORKNEY";
            c.plaintiff = "Lord Percival Wales";
            c.accusation = {"He stole", "my horse", "", ""};
            std::uint8_t docket[kCourtCaseSize];
            encode_case(c, docket);
            put(h.path("vd2/docket.vdl"), std::string(reinterpret_cast<char*>(docket), sizeof docket));
            Judgment j;
            j.court_case = c;
            j.judged_on = "2/28/99";
            j.verdict = "GUILTY";
            std::uint8_t judgment[kJudgmentSize];
            encode_judgment(j, judgment);
            put(h.path("vd2/judgment.vdl"), std::string(reinterpret_cast<char*>(judgment), sizeof judgment));
            std::map<std::string, std::string> before;
            for (const char* name : kingdom) before[name] = contents(h.path(name));

            put(h.path(file), damage.apply(contents(h.path(file)), damage.at));
            std::string damaged_map = contents(h.path("vd2/counties.vdl"));
            std::string damaged_roster = contents(h.path("vd2/users.vdl"));
            fs::remove(h.path("sysmsgs.vd2"));
            h.console.screen.clear();
            h.script.clear();
            h.write_dorinfo("Gawain", "Orkney");
            h.type(" ").type(" ").type("y").line_then("Lord").type("n").type("y").type("y");
            h.at("Enter your selection : ", "x");
            int code = -1;
            ASSERT_NO_THROW(code = h.run()) << label;
            EXPECT_EQ(code, 0) << label;
            std::string log = h.log();
            bool refused = log.find("not loaded") != std::string::npos || log.find("Failed to open") != std::string::npos ||
                           log.find("Error in map") != std::string::npos || log.find("no designated king") != std::string::npos;
            if (refused) {
                EXPECT_NE(h.local_out().find("not operational"), std::string::npos) << label;
                for (const char* name : kingdom) {
                    EXPECT_TRUE(contents(h.path(name)) == (std::string(name) == file ? damage.apply(before[name], damage.at)
                                                                                   : before[name]))
                        << label << ": " << name << " was written";
                }
            } else {
                EXPECT_EQ(whole_kingdom_problem(h), "") << label << "\n" << log;
                // The generation it loaded is the backup now: nothing saved is lost.
                EXPECT_TRUE(contents(h.path("vd2/counties.bak")) == damaged_map) << label;
                EXPECT_TRUE(contents(h.path("vd2/users.bak")) == damaged_roster) << label;
            }
            // Damage to the map or the roster that a visit would rotate into a
            // backup is never played silently.
            bool core = std::string(file) == "vd2/counties.vdl" || std::string(file) == "vd2/users.vdl";
            if (core && damage.apply != bit_flipped) {
                std::string name = fs::path(file).filename().string();
                EXPECT_NE(log.find("vd2/" + name), std::string::npos) << label << ": no word in the log\n" << log;
            }
        }
    }
}

} // namespace
} // namespace vd::test
