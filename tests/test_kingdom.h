// Test support for the menus and the road: a small kingdom in memory (open
// plains everywhere, Camelot at M5 under King Uther, the caller Lord Gawain),
// text libraries whose passages print their own key, and a way to make the
// next random draws come out as a test needs them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/visit.h"
#include "tests/harness.h"

namespace vd::test {

// One expected draw: random_below(n) giving a value in [lo, hi].
struct Draw {
    int n, lo, hi;
};
inline Draw exactly(int n, int value) { return {n, value, value}; }
inline Draw any(int n) { return {n, 0, n - 1}; }

// Members are public so that table cases (lambdas) can set the kingdom up.
class KingdomTest : public ::testing::Test {
public:
    // Also called again by table tests: each case starts from a fresh visit,
    // an empty screen and a keyboard that has not hung up.
    void SetUp() override {
        h.script.clear();
        h.console.visible.clear();
        h.console.screen.clear();
        h.console.gone = false;
        v = make_visit(h, false);
        v->st.time_allowance = 3600;
        write_texts();
        for (int i = 0; i < kCountyCount; ++i) {
            CountyRecord& c = v->k.counties[static_cast<std::size_t>(i)];
            c.county_name = "Moor " + square_of(i);
            c.location = square_of(i);
            c.terrain = kTerrainPlain;
        }
        CountyRecord& camelot = city("M5", "King Uther", 100);
        camelot.county_name = "Camelot";
        PlayerRecord& uther = v->k.roster[0];
        init_player(uther, "Uther Pendragon", "Uther", false, false, true, "3/1/99");
        uther.flags |= kFlagRuler;
        init_player(v->k.me, "Gawain", "Gawain", false, false, true, "3/1/99");
        v->st.roster_count = 2;
        v->st.ruler = &uther;
        v->st.ruler_title = "King";
        v->st.ruler_display = "King Uther";
        v->st.caller_title = "Lord";
        v->st.today = "3/1/99";
        v->st.wizard_square = "Q7";
        v->st.saving_off = true;
    }

    PlayerRecord& me() { return v->k.me; }
    CountyRecord& at(const std::string& square) { return v->k.counties[static_cast<std::size_t>(index_of(square))]; }

    CountyRecord& place(const std::string& square, std::uint16_t terrain, int garrison = 0) {
        CountyRecord& c = at(square);
        c.terrain = terrain;
        c.garrison = static_cast<std::int16_t>(garrison);
        if (terrain != kTerrainCity) c.city.reset();
        return c;
    }
    CountyRecord& city(const std::string& square, const std::string& owner, int garrison = 0) {
        CountyRecord& c = place(square, kTerrainCity, garrison);
        c.city = CityRecord{owner, 10, 0, 0};
        return c;
    }

    // The caller takes the throne: King Gawain, Uther a Lord again.
    void crown_caller() {
        v->k.roster[0].flags &= static_cast<std::uint16_t>(~kFlagRuler);
        me().flags |= kFlagRuler;
        v->st.ruler = &me();
        v->st.ruler_display = "King Gawain";
        v->st.caller_title = "King";
        at("M5").city->owner = "King Gawain";
    }

    // Types `keys` (one key per wait) and runs `step`. When the keys run out
    // the caller hangs up and the visit ends; that end is caught here.
    // Returns the caller's screen.
    std::string play(const std::string& keys, const std::function<void()>& step) {
        h.type(keys);
        ended = false;
        try {
            step();
        } catch (const VisitEnd&) {
            ended = true;
        }
        h.script.clear();
        return h.console.screen;
    }

    // Sets the generator so that the next draws come out as listed.
    void force(const std::vector<Draw>& draws) {
        for (std::uint32_t s = 1; s < 200000000u; ++s) {
            seed_random(*v, s);
            bool fits = true;
            for (const Draw& d : draws) {
                int r = random_below(*v, d.n);
                if (r < d.lo || r > d.hi) {
                    fits = false;
                    break;
                }
            }
            if (fits) {
                seed_random(*v, s);
                return;
            }
        }
        FAIL() << "no seed gives the wanted draws";
    }

    static int count(const std::string& text, const std::string& piece) {
        int n = 0;
        for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    }

    Harness h;
    std::unique_ptr<Visit> v;
    bool ended = false;

private:
    void write_texts() {
        std::filesystem::create_directories(h.dir / "vd2");
        auto library = [&](const char* name, const std::vector<std::string>& keys) {
            std::ofstream out(h.dir / "vd2" / name, std::ios::binary);
            for (const std::string& key : keys) out << "@" << key << "\n<<" << key << ">>\n~\n";
        };
        library("textmsg.vdl", {"FOURLETTER", "COMPASS", "BONEYARD", "ABANDONED", "300GP", "KEEPYOURPURSE", "BLACKMENU",
                                "HUNT", "SCOUTLATE", "FLAYED", "COST100", "HOWTOWIN", "DONTFAIL", "BLEWIT",
                                "WAYOUT", "GNOME"});
        library("textmsg1.vdl",
                {"DESERT", "FOREST", "ROBINHOOD", "MOUNTAINS", "PLAINS", "SWAMP", "ATMARKET", "WIZARD"});
        std::ofstream(h.dir / "vd2" / "mainmenu.vdl", std::ios::binary) << "[forty-column menu]\n";
        std::ofstream(h.dir / "vd2" / "widemenu.vdl", std::ios::binary) << "[eighty-column menu]\n";
    }
};

} // namespace vd::test
