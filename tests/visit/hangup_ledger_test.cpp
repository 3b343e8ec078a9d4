// Whole visits on the sample kingdom cut short at every key the caller would
// type next: the caller hangs up there instead, the visit ends through the
// farewell and the kingdom is saved. A hang-up may stop a command before it
// is decided or after, never in between: the gold, potions and knights of
// the saved kingdom (every noble, every city's coffers and guard, the fees
// held by hired villains) must add up to what they were at one of the
// visit's resting points, where no command is under way.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "justice/thugs.h"
#include "kingdom/kingdom_files.h"
#include "records/counties.h"
#include "records/player.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

constexpr const char* kToday = "3/1/99";  // the harness clock's date

struct Ledger {
    long long gold = 0, potions = 0, knights = 0;
    auto key() const { return std::tie(gold, potions, knights); }
    bool operator<(const Ledger& o) const { return key() < o.key(); }
    bool operator==(const Ledger& o) const { return key() == o.key(); }
};

std::string show(const Ledger& l) {
    return std::to_string(l.gold) + " gold, " + std::to_string(l.potions) + " potions, " +
           std::to_string(l.knights) + " knights";
}

// A step of a scripted visit: press Enter until `text` is on the screen, then type `keys`.
struct Step {
    const char* text;
    const char* keys;
};

struct Scenario {
    const char* name;
    const char* location;  // where Lord Gawain starts
    std::vector<Step> steps;
    std::vector<std::string> resting;  // prompts where no command is under way
};

class HangUpLedgerTest : public ::testing::Test {
protected:
    std::vector<std::uint8_t> bytes(const char* relative) {
        std::vector<std::uint8_t> b;
        read_whole_file(h.path(relative), b);
        return b;
    }

    // Lord Gawain, in already today, and Lord Mordred on the plains.
    void set_up(const Scenario& s) {
        h.install_sample_kingdom();
        h.write_dorinfo("Gawain", "Orkney");
        std::vector<PlayerRecord> nobles;
        auto b = bytes("vd2/users.vdl");
        for (std::size_t i = 0; i + kPlayerRecordSize <= b.size(); i += kPlayerRecordSize)
            nobles.push_back(decode_player(b.data() + i));
        PlayerRecord mordred;
        init_player(mordred, "Mordred Orkney", "Mordred", false, false, true, kToday);
        mordred.location = "C3";
        mordred.purse = 400;
        nobles.push_back(mordred);
        PlayerRecord me;
        init_player(me, "Gawain Orkney", "Gawain", false, false, true, kToday);
        me.location = s.location;
        me.purse = 900;
        me.vault = 600;
        me.potions = 3;
        me.retinue = 40;
        me.good_deeds = 10;
        nobles.push_back(me);
        std::vector<std::uint8_t> out(nobles.size() * kPlayerRecordSize);
        for (std::size_t i = 0; i < nobles.size(); ++i) encode_player(nobles[i], out.data() + i * kPlayerRecordSize);
        std::string error;
        ASSERT_TRUE(replace_file(h.path("vd2/users.vdl"), out, error)) << error;
        h.script.clear();
        for (const Step& step : s.steps) h.at(step.text, step.keys);
    }

    Ledger saved_ledger() {
        Ledger l;
        auto b = bytes("vd2/users.vdl");
        for (std::size_t i = 0; i + kPlayerRecordSize <= b.size(); i += kPlayerRecordSize) {
            PlayerRecord r = decode_player(b.data() + i);
            l.gold += static_cast<long long>(r.purse) + r.vault;
            l.potions += r.potions;
            l.knights += r.retinue;
        }
        auto map = decode_counties(bytes("vd2/counties.vdl"));
        EXPECT_EQ(map.status, CountiesStatus::ok);
        for (const CountyRecord& c : map.file.counties) {
            if (c.garrison > 0) l.knights += c.garrison;
            if (c.garrison == kPatrolGarrison) l.knights += kPatrolKnights;
            if (c.city) l.gold += c.city->tax_on_hand;
        }
        auto thugs = bytes("vd2/thugs.vdl");
        for (std::size_t at = 0; at + kThugContractSize <= thugs.size(); at += kThugContractSize) {
            int band = decode_thug_contract(thugs.data() + at).band;
            l.gold += band > 0 ? band * 75 : 200;  // the fee the villains hold
        }
        return l;
    }

    // Plays the scenario whole, then once cut at each key of it from the first
    // resting point on; every cut must save a resting point's ledger.
    void sweep(const Scenario& s) {
        set_up(s);
        try {
            ASSERT_EQ(h.run(), 0) << s.name;
        } catch (const std::exception& e) {
            std::string screen = h.screen();
            FAIL() << s.name << ": " << e.what() << "\n" << screen.substr(screen.size() > 3000 ? screen.size() - 3000 : 0);
        }
        const int keys = h.keys_typed;
        struct Cut {
            int at;
            std::string prompt;
            Ledger ledger;
        };
        std::vector<Cut> cuts;
        std::set<Ledger> resting;
        bool started = false;
        for (int k = 0; k < keys; ++k) {
            set_up(s);
            h.hang_up_after_keys = k;
            ASSERT_EQ(h.run(), 0) << s.name << ": cut at key " << k;
            // The prompt: the screen's last line.
            std::string screen = h.screen_at_hang_up;
            while (!screen.empty() && (screen.back() == '\n' || screen.back() == '\r')) screen.pop_back();
            std::string prompt = screen.substr(screen.rfind('\n') == std::string::npos ? 0 : screen.rfind('\n') + 1);
            bool rest = false;
            for (const std::string& r : s.resting) rest = rest || prompt.find(r) != std::string::npos;
            started = started || rest;
            if (!started) continue;  // arrival: before the kingdom is the caller's
            Ledger l = saved_ledger();
            if (rest) resting.insert(l);
            cuts.push_back({k, prompt, l});
        }
        ASSERT_FALSE(resting.empty()) << s.name << ": never reached a resting point";
        for (const Cut& c : cuts)
            EXPECT_TRUE(resting.count(c.ledger)) << s.name << ": a hang-up at key " << c.at << " (\"" << c.prompt
                                                 << "\") saved " << show(c.ledger);
    }

    Harness h;
};

// The two menus (the questing menu's list ends below its question) and the
// arena's choice of the next champion.
const std::vector<std::string> kMenus = {"Enter your selection : ", "Toggle Expert Mode On/Off",
                                         "Enter thy opponent's rank (0 to end) "};

TEST_F(HangUpLedgerTest, CamelotsTradesAndTheThievesAlley) {
    sweep({"Camelot",
           "M5",
           {{"Enter your selection : ", "v"},
            {"in thy purse when thou dost depart?  ", "300\r"},
            {"Enter your selection : ", "k"},
            {"it the Shoppe?   ", "h"},
            {"How many knights wouldst thou hire?", "5\r"},
            {"Enter your selection : ", "p"},
            {"gold pieces with thee this visit.  ", "2\r"},
            {"Enter your selection : ", "j"},
            {"Enter thy opponent's rank (0 to end) ", "9"},
            {"Enter thy opponent's rank (0 to end) ", "0"},
            {"Enter your selection : ", "h"},
            {"(E)xit? : ", "l"},
            {"at 75 coins apiece?  ", "2\r"},
            {"we SPIT on titles!\", he snarls.   ", "Mordred\r"},
            {"Select the move for attempt #1?  ", "5\r"},
            {"Select the move for attempt #2?  ", "9\r"},
            {"say nought at all.", "Beware!\r"},
            {"Enter your selection : ", "x"}},
           kMenus});
}

} // namespace
} // namespace vd::test

namespace vd::test {
namespace {

TEST_F(HangUpLedgerTest, TakingAFreeCityAndGuardingIt) {
    sweep({"the road",
           "H0",
           {{"What wouldst thou do now?  ", "c"},
            {"(S)pare them   ", "s"},
            {"protecting thy city?", "12\r"},
            {"(Enter 1 or 2) ", "1"},
            {"What wouldst thou do now?  ", "g"},
            {"protecting thy city?", "5\r"},
            {"(Enter 1 or 2) ", "2"},
            {"What wouldst thou do now?  ", "t"},
            {"Direction? (+ to remain)  ", "s\r"},
            {"What wouldst thou do now?  ", "x"}},
           kMenus});
}

} // namespace
} // namespace vd::test
