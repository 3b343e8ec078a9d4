// Test support for the shops, the hired thugs and the duel: the small
// kingdom of quest/test_kingdom.h (King Uther at Camelot, the caller Lord
// Gawain) with Lord Mordred on the plains at C3, text libraries holding every
// passage these activities show (each prints its own key), and the pigeons
// that reached vd2/messages.vdl.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "justice/pigeons.h"
#include "kingdom/kingdom_files.h"
#include "tests/test_kingdom.h"

namespace vd::test {

class TradeTest : public KingdomTest {
public:
    void SetUp() override {
        std::filesystem::remove(h.dir / "vd2" / "messages.vdl");
        std::filesystem::remove(h.dir / "vd2" / "thugs.vdl");
        KingdomTest::SetUp();
        library("textmsg.vdl", {"FOURLETTER", "BLACKMENU", "MAPBRIBE", "FORFREE", "DENOFTHIEVES", "NOBLEBIRTH",
                                "RUFFIANS", "HIREATHIEF", "THIEFACCEPTS", "WHATMSG", "OKTERMS", "ARMS", "CHOOSE"});
        library("textmsg1.vdl", {"ATMARKET", "MAPMAKER", "MORGANA", "THUGS", "HIRETHUGS", "FARMERS_DAUGHTER",
                                 "STRAPPING_FARM_LAD", "TITTERING", "SCORNED", "DUELTIE", "DUEL1", "DUEL1A", "DUEL2",
                                 "DUEL2A", "DUEL3", "DUEL3A", "DUEL5", "DUEL5A", "DUEL6", "DUEL6A", "DUEL7", "DUEL7A",
                                 "DUEL7B", "JOUST0", "JOUST1", "JOUST2", "JOUST3", "JOUST4", "JOUST5"});
        init_player(mordred(), "Mordred", "Mordred", false, false, true, "3/1/99");
        mordred().location = "C3";
        v->st.roster_count = 3;
    }

    PlayerRecord& uther() { return v->k.roster[0]; }
    PlayerRecord& mordred() { return v->k.roster[1]; }

    // The whole line of the caller's screen that holds `text`, without its
    // line end; empty when the text is not there.
    static std::string line_with(const std::string& screen, const std::string& text) {
        auto at = screen.find(text);
        if (at == std::string::npos) return {};
        auto start = screen.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        return screen.substr(start, screen.find('\r', at) - start);
    }

    std::vector<PigeonMessage> pigeons() const {
        std::vector<std::uint8_t> bytes;
        std::vector<PigeonMessage> out;
        if (!read_whole_file(h.dir / "vd2" / "messages.vdl", bytes)) return out;
        for (std::size_t at = 0; at + kPigeonRecordSize <= bytes.size(); at += kPigeonRecordSize)
            out.push_back(decode_pigeon(bytes.data() + at));
        return out;
    }

private:
    // Passages keyed so that the first line holding a key is its own header.
    void library(const char* name, const std::vector<std::string>& keys) {
        std::ofstream out(h.dir / "vd2" / name, std::ios::binary);
        for (const std::string& key : keys) out << "@" << key << "@\n<<" << key << ">>\n~\n";
    }
};

} // namespace vd::test
