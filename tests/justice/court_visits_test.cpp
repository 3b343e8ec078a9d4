// One case from grievance to a paid fine through whole visits of the door:
// Lord Gawain accuses Lord Bors, the King prosecutes, Bors pleads, Lady
// Elaine and Gawain vote, the King fines Bors, and Bors pays. Every court
// file is checked on disk after each visit.
#include <gtest/gtest.h>

#include "justice/court_files.h"
#include "justice/penalty_file.h"
#include "justice/pigeons.h"
#include "kingdom/kingdom_files.h"
#include "records/player.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

template <class T, class Decode>
std::vector<T> on_disk(const Harness& h, const char* name, std::size_t size, Decode decode) {
    std::vector<std::uint8_t> b;
    read_whole_file(h.path(std::string("vd2/") + name), b);
    std::vector<T> out;
    for (std::size_t at = 0; at + size <= b.size(); at += size) out.push_back(decode(b.data() + at));
    return out;
}

class CourtVisits : public ::testing::Test {
protected:
    void SetUp() override {
        h.install_sample_kingdom();
        std::vector<std::uint8_t> b;
        read_whole_file(h.path("vd2/users.vdl"), b);
        std::vector<PlayerRecord> nobles{decode_player(b.data())};  // the King
        nobles[0].user_name = "King Arthur";  // the sample's placeholder belongs to no caller; here he is played
        for (auto [name, male] : {std::pair{"Gawain Orkney", true}, {"Bors Ganis", true}, {"Elaine Astolat", false}}) {
            PlayerRecord r;
            init_player(r, name, name, false, false, male, "2/28/99");
            nobles.push_back(r);
        }
        b.assign(nobles.size() * kPlayerRecordSize, 0);
        for (std::size_t i = 0; i < nobles.size(); ++i) encode_player(nobles[i], b.data() + i * kPlayerRecordSize);
        std::string error;
        ASSERT_TRUE(replace_file(h.path("vd2/users.vdl"), b, error)) << error;
    }

    // One visit on 3/`day`/99 by the caller named; the script leaves with X.
    std::string visit(int day, const std::string& first, const std::string& last,
                      const std::function<void(Harness&)>& script) {
        h.script.clear();
        h.console.screen.clear();
        h.clock.day = day;
        h.write_dorinfo(first, last);
        script(h);
        h.at("Enter your selection : ", "x");
        EXPECT_EQ(h.run(), 0);
        return h.local_out();
    }

    std::vector<CourtCase> docket() const {
        return on_disk<CourtCase>(h, "docket.vdl", kCourtCaseSize, [](const std::uint8_t* p) { return decode_case(p); });
    }
    std::vector<Judgment> judgments() const {
        return on_disk<Judgment>(h, "judgment.vdl", kJudgmentSize, [](const std::uint8_t* p) { return decode_judgment(p); });
    }
    std::vector<PenaltyRecord> penalties() const {
        return on_disk<PenaltyRecord>(h, "penaltys.vdl", kPenaltyRecordSize,
                                      [](const std::uint8_t* p) { return decode_penalty(p); });
    }
    PlayerRecord noble(const std::string& name) const {
        auto all = on_disk<PlayerRecord>(h, "users.vdl", kPlayerRecordSize,
                                         [](const std::uint8_t* p) { return decode_player(p); });
        for (const PlayerRecord& r : all)
            if (r.noble_name == name) return r;
        ADD_FAILURE() << "no noble " << name;
        return {};
    }

    Harness h;
};

TEST_F(CourtVisits, AGrievanceTravelsToAPaidFine) {
    // Day 1: Gawain accuses Bors.
    visit(1, "Gawain", "Orkney", [](Harness& x) {
        x.at("Enter your selection : ", "g");
        x.at("You demand an audience", "lord bors ganis\r");
        x.type("He stole my horse\r\r\r\r").type("y");
    });
    auto cases = docket();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].stage, -1);
    EXPECT_EQ(cases[0].accused, "lord bors ganis");
    EXPECT_EQ(cases[0].plaintiff, "Lord Gawain Orkney");
    EXPECT_EQ(cases[0].case_day, day_number("3/1/99"));
    EXPECT_FALSE(fs::exists(h.path("vd2/judgment.vdl")));
    EXPECT_FALSE(fs::exists(h.path("vd2/penaltys.vdl")));

    // Day 2: the King sees the case at his login and prosecutes.
    std::string screen = visit(2, "King", "Arthur", [](Harness& x) {
        x.at("How dost thou rule upon this grievance", "i");
        x.type("A thief, and a bold one.\r\r\r\r").type("y");
    });
    EXPECT_NE(screen.find("Thou hast 1 case to consider."), std::string::npos);
    cases = docket();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].stage, 0);
    EXPECT_EQ(cases[0].case_day, day_number("3/2/99"));
    EXPECT_EQ(cases[0].statement[0], "A thief, and a bold one.");
    EXPECT_FALSE(fs::exists(h.path("vd2/judgment.vdl")));

    // Day 2: Bors arrives in Camelot, hears the charge and pleads.
    screen = visit(2, "Bors", "Ganis", [](Harness& x) {
        x.at("Before thou art judged", "I found it grazing.\r\r\r\r").type("y");
    });
    EXPECT_NE(screen.find("King Arthur the Impotent hast chosen to prosecute, and sayeth:"), std::string::npos);
    cases = docket();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].stage, day_number("3/3/99"));
    EXPECT_EQ(cases[0].defence[0], "I found it grazing.");

    // Day 3: the voting day; the plaintiff votes like anyone else.
    visit(3, "Elaine", "Astolat", [](Harness& x) { x.at("(G)uilty or (I)nnocent?", "g"); });
    visit(3, "Gawain", "Orkney", [](Harness& x) { x.at("(G)uilty or (I)nnocent?", "g"); });
    cases = docket();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].guilty_votes, 2);
    EXPECT_EQ(cases[0].innocent_votes, 0);
    int gawain_vault = noble("Gawain Orkney").vault;

    // Day 4: the King pronounces the verdict and fines Bors 300, half of it
    // advanced to Gawain.
    screen = visit(4, "King", "Arthur", [](Harness& x) {
        x.at("Make thy selection, Highness.", "1");
        x.at("Please input the amount of the fine", "300\r");
        x.at("What percentage will be paid to the plaintiff?", "50\r");
    });
    EXPECT_NE(screen.find("                          Guilty : 100%   = 2 \r\n"), std::string::npos);
    EXPECT_TRUE(docket().empty());
    EXPECT_TRUE(fs::exists(h.path("vd2/docket.vdl")));
    auto decided = judgments();
    ASSERT_EQ(decided.size(), 1u);
    EXPECT_EQ(decided[0].verdict, "guilty");
    EXPECT_EQ(decided[0].judged_on, "3/4/99");
    EXPECT_EQ(decided[0].court_case.guilty_votes, 2);
    auto sentences = penalties();
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_EQ(sentences[0].name, "lord bors ganis");
    EXPECT_EQ(sentences[0].kind, 'f');
    EXPECT_EQ(sentences[0].amount, 300);
    EXPECT_EQ(noble("Gawain Orkney").vault, gawain_vault + 150);
    EXPECT_NE(screen.find("your generosity, you advance 150 gold pieces from your own pocket to the\r\n"),
              std::string::npos);

    // Day 4: Bors reads the King's pigeon, is told of the fine at his
    // review, pays it in full with F and reads the result with C.
    int bors_purse = noble("Bors Ganis").purse;
    int king_vault = noble("Arthur the Impotent").vault;
    screen = visit(4, "Bors", "Ganis", [](Harness& x) {
        x.at("(S)ave or (D)elete?", "d");
        x.at("Enter your selection : ", "f");
        x.at("How much dost thou wish to pay this day? ", "300\r");
        x.at("Enter your selection : ", "c");
    });
    EXPECT_NE(screen.find("Thou art guilty of crimes in Valdremor!"), std::string::npos);
    EXPECT_NE(screen.find("You owe 300 gold pieces for a fine which was levied on 3/4/99.\r\n"), std::string::npos);
    EXPECT_NE(screen.find("Your payment is being recorded.  Your balance due is 0.\r\n"), std::string::npos);
    EXPECT_NE(screen.find("There were 2 guilty votes and 0 innocent votes cast."), std::string::npos);
    EXPECT_FALSE(fs::exists(h.path("vd2/penaltys.vdl")));
    EXPECT_EQ(judgments().size(), 1u);
    EXPECT_EQ(noble("Bors Ganis").purse, bors_purse - 300);
    EXPECT_EQ(noble("Arthur the Impotent").vault, king_vault + 300);
    auto mail = on_disk<PigeonMessage>(h, "messages.vdl", kPigeonRecordSize,
                                       [](const std::uint8_t* p) { return decode_pigeon(p); });
    ASSERT_FALSE(mail.empty());
    EXPECT_EQ(mail.back().lines[0], "Lord Bors Ganis");
    EXPECT_EQ(mail.back().lines[1], "hast made payment on a fine.");
}

} // namespace
} // namespace vd::test
