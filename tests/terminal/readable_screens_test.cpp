// Whole visits as the caller's terminal shows them: every byte sent down the
// line is played through a terminal emulator (tests/terminal/pages.py, on
// pyte) page by page, a page ending wherever the caller was asked for a key.
// On an 80x24 screen and on a 40-column one, no row drawn on a page may
// scroll off or be cleared before the caller is asked for a key, and no line
// may run past the screen's edge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "door/printable.h"
#include "justice/court_files.h"
#include "justice/pigeons.h"
#include "kingdom/court_file_names.h"
#include "kingdom/kingdom_files.h"
#include "records/counties.h"
#include "records/player.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

constexpr const char* kToday = "3/1/99";  // the harness clock's date

std::string python_with_pyte() {
    for (const char* interpreter : {"/usr/bin/python3", "python3"}) {
        std::string probe = std::string(interpreter) + " -c 'import pyte' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return interpreter;
    }
    return {};
}

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& p) {
    std::vector<std::uint8_t> b;
    read_whole_file(p, b);
    return b;
}

class ReadableScreens : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        h.channel = Channel::fossil;
        h.install_sample_kingdom();
        h.write_dorinfo("Gawain", "Orkney", 1);
        map = decode_counties(bytes_of(h.path("vd2/counties.vdl"))).file;
    }
    int width() const { return GetParam(); }

    PlayerRecord noble(const std::string& name, bool male) {
        PlayerRecord r;
        init_player(r, name, name, true, width() == 40, male, kToday);
        r.retinue = 120;
        r.purse = 4000;
        r.vault = 25000;
        r.potions = 12;
        return r;
    }
    // Gawain, as the caller plays him, and two rivals; `gawain_rules`
    // decides who holds the throne (Gawain, or Queen Guinevere).
    void write_kingdom(bool gawain_rules, const std::function<void(PlayerRecord&)>& adjust_gawain = {}) {
        PlayerRecord gawain = noble("Gawain Orkney", true);
        PlayerRecord guinevere = noble("Guinevere of Cameliard", false);
        PlayerRecord lancelot = noble("Lancelot of the Lake", true);
        gawain.user_name = "Gawain Orkney";
        (gawain_rules ? gawain : guinevere).flags |= kFlagRuler;
        if (adjust_gawain) adjust_gawain(gawain);
        std::vector<PlayerRecord> nobles{guinevere, lancelot, gawain};
        std::vector<std::uint8_t> b(nobles.size() * kPlayerRecordSize);
        for (std::size_t i = 0; i < nobles.size(); ++i) encode_player(nobles[i], b.data() + i * kPlayerRecordSize);
        CountyRecord& camelot = map.counties[kCamelotIndex];
        camelot.city->owner = gawain_rules ? "King Gawain Orkney" : "Queen Guinevere of Cameliard";
        std::string error;
        ASSERT_TRUE(replace_file(h.path("vd2/users.vdl"), b, error)) << error;
        ASSERT_TRUE(replace_file(h.path("vd2/counties.vdl"), encode_counties(map), error)) << error;
    }
    void post(const PigeonMessage& m) {
        std::uint8_t record[kPigeonRecordSize];
        encode_pigeon(m, record);
        std::ofstream(h.path("vd2/messages.vdl"), std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(record), sizeof record);
    }
    // A case decided after a full hearing: every text of the results page.
    void write_full_judgment() {
        Judgment j;
        CourtCase& c = j.court_case;
        c.case_day = static_cast<std::int16_t>(day_number(kToday) - 3);
        c.stage = static_cast<std::int16_t>(day_number(kToday) - 1);
        c.accused = "Lord Lancelot of the Lake";
        c.plaintiff = "Lady Guinevere of Cameliard";
        c.accusation = {"He rode through my cornfields with forty knights and a brass band,",
                        "ate my swans, and left the gate of my orchard open to the pigs.",
                        "When I complained, he called my steward a turnip to his face.",
                        "I ask the court for redress and for the price of the swans."};
        c.statement = {"The crown takes the matter of the swans most seriously indeed.",
                       "A noble who eats another's swans eats at the crown's own table.",
                       "Let the accused answer to the charges before his peers.",
                       "We shall abide by the judgement of the realm."};
        c.defence = {"The swans attacked first, and the band was a gift of the Abbot.",
                     "The gate was open when I came, and the steward is a turnip.",
                     "I have offered to pay for the swans at the market price.",
                     "I throw myself upon the mercy of my peers."};
        c.guilty_votes = 2;
        c.innocent_votes = 1;
        j.judged_on = "2/28/99";
        j.comment = {"Lord Lancelot of the Lake is fined 500 gold pieces,",
                     "to be paid to the crown within the week."};
        j.verdict = "guilty";
        std::uint8_t record[kJudgmentSize];
        encode_judgment(j, record);
        std::ofstream(vd2_path_of(kJudgmentFile), std::ios::binary)
            .write(reinterpret_cast<const char*>(record), sizeof record);
    }
    std::filesystem::path vd2_path_of(std::string_view name) { return h.dir / "vd2" / std::string(name); }

    // Every row the caller could not read, over the whole visit.
    std::vector<std::string> unreadable() {
        static const std::string python = python_with_pyte();
        if (python.empty()) {
            ADD_FAILURE() << "python3 with pyte is needed (apt-get install python3-pyte)";
            return {};
        }
        std::filesystem::path in = h.dir / "wire.bin", marks = h.dir / "marks.txt", out = h.dir / "pages.txt";
        std::ofstream(in, std::ios::binary) << h.screen();
        {
            std::ofstream m(marks);
            for (std::size_t mark : h.key_marks) m << mark << "\n";
        }
        std::string command = python + " " + VD_SOURCE_DIR + "/tests/terminal/pages.py " + std::to_string(width()) +
                              " 24 " + marks.string() + " <" + in.string() + " >" + out.string();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        // Lines run as wide as they like until the roster tells the noble's width.
        std::size_t roster_read = h.screen().find("examine the guest list");
        int first_sized_page = 0;
        for (std::size_t mark : h.key_marks) first_sized_page += mark < roster_read;
        std::ifstream report(out);
        std::vector<std::string> problems;
        // The two notices of arrival and the farewell say only that the door
        // is at work, and give way to what it found or to the BBS.
        for (std::string line; std::getline(report, line);)
            if (line.find("Prithee be patient") == std::string::npos &&
                line.find("Returning you to your BBS") == std::string::npos &&
                !(line.rfind("WIDE ", 0) == 0 && std::stoi(line.substr(5)) <= first_sized_page))
                problems.push_back(line);
        return problems;
    }
    void expect_readable() {
        if (const char* dump = std::getenv("VD_SCREEN_DUMP")) std::ofstream(dump, std::ios::binary) << h.screen();
        std::vector<std::string> problems = unreadable();
        std::ostringstream all;
        for (const std::string& p : problems) all << "  " << p << "\n";
        EXPECT_TRUE(problems.empty()) << width() << " columns:\n" << all.str();
        EXPECT_GT(h.key_marks.size(), 10u) << "the visit ran its course";
        // At 80 columns every page breaks where the game itself pauses; only
        // the lines wrapped at 40 make pages the output path must break.
        if (width() == 80) {
            EXPECT_EQ(h.visit->st.page_breaks, 0);
        }
    }

    // The visit, start to end; where the script went astray, the end of the screen says why.
    void run_visit() {
        try {
            EXPECT_EQ(h.run(), 0);
        } catch (const std::exception& e) {
            std::string screen = h.screen();
            ADD_FAILURE() << e.what() << "\n" << visible_text(screen.substr(screen.size() - std::min<std::size_t>(screen.size(), 3000)), true);
            if (const char* dump = std::getenv("VD_SCREEN_DUMP")) std::ofstream(dump, std::ios::binary) << screen;
        }
    }

    Harness h;
    CountiesFile map;
};

TEST_P(ReadableScreens, TheRulersVisitThroughCamelotAndOntoTheRoad) {
    write_kingdom(true);
    write_full_judgment();
    post({"King Gawain Orkney", kToday,
          {"Thy Majesty, the heralds report that the", "northern marches are quiet, and the", "harvest is good.", ""},
          "Lady Guinevere of Cameliard"});
    h.at("(S)ave or (D)elete?", "d");
    h.at("Enter your selection : ", "s");
    h.at("Enter your selection : ", "r");
    h.at("Enter your selection : ", "m");
    h.at("Enter your selection : ", "c");
    h.at("Enter your selection : ", "j");
    h.at("rank", "0");
    h.at("Enter your selection : ", "l");
    h.at("Enter your selection : ", "t");
    h.at("percent", " 30\r");
    h.at("Enter your selection : ", "?");
    h.at("Enter your selection : ", "?");
    h.at("Enter your selection : ", "q");
    h.at("Toggle Expert Mode", "m");
    h.at("Toggle Expert Mode", "r");
    h.at("Enter your selection : ", "x");
    run_visit();
    EXPECT_NE(h.screen().find("There were 2 guilty votes"), std::string::npos);
    EXPECT_NE(h.screen().find("Returning you to your BBS"), std::string::npos);
    expect_readable();
}

TEST_P(ReadableScreens, ANobleLeavesThroughTheTaxmanAndTakesTheThrone) {
    write_kingdom(false, [](PlayerRecord& gawain) { gawain.retinue = 400; });
    // The Taxman's longest speech: a city that pays no tribute, and potions to hide.
    for (CountyRecord& c : map.counties)
        if (c.city && c.location != "M5" && c.location != "A0") {
            c.city->owner = "Lord Gawain Orkney";
            c.city->city_flags |= kCityRefusesTribute;
            break;
        }
    map.counties[kCamelotIndex].garrison = 0;  // the guard has ridden out
    write_kingdom(false, [](PlayerRecord& gawain) { gawain.retinue = 400; });
    h.at("Enter your selection : ", "q");
    h.at("Toggle Expert Mode", "r");
    h.at("Enter your selection : ", "w");
    h.at("Camelot? ", "25\r");
    h.at("Enter your selection : ", "x");
    run_visit();
    EXPECT_NE(h.screen().find("LONG LIVE King Gawain Orkney!"), std::string::npos);
    expect_readable();
}

INSTANTIATE_TEST_SUITE_P(Widths, ReadableScreens, ::testing::Values(80, 40),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Columns"; });

} // namespace
} // namespace vd::test
