// Test support for the court: the small kingdom of quest/test_kingdom.h with
// King Uther on the throne, Lord Bors and Lady Elaine at large and Lord
// Gawain calling, the court's passages (each printing its own key), and the
// court's files read back from disk.
#pragma once

#include <cerrno>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "justice/court_files.h"
#include "justice/penalty_file.h"
#include "justice/pigeons.h"
#include "kingdom/file_system.h"
#include "kingdom/kingdom_files.h"
#include "tests/test_kingdom.h"

namespace vd::test {

// Today is 3/10/99 unless a test moves it.
inline constexpr int kMarch = 3;

inline std::string march(int day) { return "3/" + std::to_string(day) + "/99"; }

// The disk refuses every rename onto the docket after the first `allowed`:
// the session opens the docket, then cannot record what it decides.
class DocketStopsTakingRewrites : public RealFileSystem {
public:
    explicit DocketStopsTakingRewrites(int allowed) : allowed_(allowed) {}
    int rename(const char* from, const char* to) override {
        if (std::string_view(to).ends_with("/docket.vdl") && allowed_-- <= 0) {
            errno = EIO;
            return -1;
        }
        return RealFileSystem::rename(from, to);
    }

private:
    int allowed_;
};

class CourtTest : public KingdomTest {
public:
    void SetUp() override {
        KingdomTest::SetUp();
        // Table tests call SetUp again in the same directory: no file of an
        // earlier case survives into the next.
        for (const char* name : {"docket.vdl", "judgment.vdl", "penaltys.vdl", "messages.vdl"})
            std::filesystem::remove(h.dir / "vd2" / name);
        add_passages("textmsg.vdl", {"OLDGUARD", "WHINER", "NOSUCH", "SHAMED", "MUTTERING", "SENTENCE", "KINGSTATES"});
        add_passages("textmsg1.vdl", {"HALL", "GRIPE", "GUILTY", "MONIES"});
        v->st.today = march(10);
        v->st.log_file = "sysmsgs.vd2";
        std::filesystem::remove(h.dir / "sysmsgs.vd2");
        init_player(v->k.roster[1], "Bors", "Bors", false, false, true, march(10));
        init_player(v->k.roster[2], "Elaine", "Elaine", false, false, false, march(10));
        v->k.roster[1].location = "B2";
        v->st.roster_count = 4;
        v->st.hearings_done = false;
    }

    PlayerRecord& uther() { return v->k.roster[0]; }
    PlayerRecord& bors() { return v->k.roster[1]; }
    PlayerRecord& elaine() { return v->k.roster[2]; }
    int today() const { return day_number(v->st.today); }
    void move_to(int day) { v->st.today = march(day); }

    // A case filed `days_ago` days before today and not yet seen by the ruler.
    CourtCase filed(const std::string& plaintiff, const std::string& accused, int days_ago = 0) {
        CourtCase c;
        c.case_day = day16(today() - days_ago);
        c.stage = -1;
        c.plaintiff = plaintiff;
        c.accused = accused;
        c.accusation = {"stole my horse", "and my hat", "", "by " + plaintiff};
        c.statement[0] = kPending;
        c.defence[0] = kPending;
        return c;
    }
    // Prosecuted `days_ago` days before today.
    CourtCase prosecuted(const std::string& plaintiff, const std::string& accused, int days_ago = 0) {
        CourtCase c = filed(plaintiff, accused, days_ago);
        c.stage = 0;
        c.statement = {"The Crown holds", "him a horse thief.", "", ""};
        return c;
    }
    // Defended, with the voting day `vote_in` days from today.
    CourtCase defended(const std::string& plaintiff, const std::string& accused, int vote_in, int guilty = 0,
                       int innocent = 0) {
        CourtCase c = prosecuted(plaintiff, accused, 2);
        c.stage = day16(today() + vote_in);
        c.defence = {"I found the horse.", "", "", ""};
        c.guilty_votes = static_cast<std::int16_t>(guilty);
        c.innocent_votes = static_cast<std::int16_t>(innocent);
        return c;
    }

    std::filesystem::path file(const std::string& name) const { return h.dir / "vd2" / name; }
    std::vector<std::uint8_t> bytes(const std::string& name) const {
        std::vector<std::uint8_t> b;
        read_whole_file(file(name), b);
        return b;
    }
    void write_docket(const std::vector<CourtCase>& cases) {
        std::vector<std::uint8_t> b(cases.size() * kCourtCaseSize);
        for (std::size_t i = 0; i < cases.size(); ++i) encode_case(cases[i], b.data() + i * kCourtCaseSize);
        write("docket.vdl", b);
    }
    void write_judgments(const std::vector<Judgment>& list) {
        std::vector<std::uint8_t> b(list.size() * kJudgmentSize);
        for (std::size_t i = 0; i < list.size(); ++i) encode_judgment(list[i], b.data() + i * kJudgmentSize);
        write("judgment.vdl", b);
    }
    void write_penalties(const std::vector<PenaltyRecord>& list) {
        std::vector<std::uint8_t> b(list.size() * kPenaltyRecordSize);
        for (std::size_t i = 0; i < list.size(); ++i) encode_penalty(list[i], b.data() + i * kPenaltyRecordSize);
        write("penaltys.vdl", b);
    }
    std::vector<CourtCase> docket() const {
        return read_all<CourtCase>("docket.vdl", kCourtCaseSize, [](const std::uint8_t* p) { return decode_case(p); });
    }
    std::vector<Judgment> judgments() const {
        return read_all<Judgment>("judgment.vdl", kJudgmentSize, [](const std::uint8_t* p) { return decode_judgment(p); });
    }
    std::vector<PenaltyRecord> penalties() const {
        return read_all<PenaltyRecord>("penaltys.vdl", kPenaltyRecordSize,
                                       [](const std::uint8_t* p) { return decode_penalty(p); });
    }
    std::vector<PigeonMessage> pigeons() const {
        return read_all<PigeonMessage>("messages.vdl", kPigeonRecordSize,
                                       [](const std::uint8_t* p) { return decode_pigeon(p); });
    }

    static bool shows(const std::string& screen, const std::string& text) {
        return screen.find(text) != std::string::npos;
    }
    // True when the last `text` is followed at once (blanks aside) by a
    // pause, so the next screen cannot wipe it unread.
    static bool readable(const std::string& screen, const std::string& text) {
        auto at = screen.rfind(text);
        if (at == std::string::npos) return false;
        auto pause = screen.find("<<*>> Press a Key <<*>>", at);
        if (pause == std::string::npos) return false;
        for (std::size_t i = at + text.size(); i < pause; ++i)
            if (screen[i] != ' ' && screen[i] != '\r' && screen[i] != '\n') return false;
        return true;
    }

private:
    void add_passages(const char* name, const std::vector<std::string>& keys) {
        std::ofstream out(h.dir / "vd2" / name, std::ios::binary | std::ios::app);
        for (const std::string& key : keys) out << "@" << key << "\n<<" << key << ">>\n~\n";
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& b) {
        std::ofstream(file(name), std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                          static_cast<std::streamsize>(b.size()));
    }
    template <class T, class Decode>
    std::vector<T> read_all(const std::string& name, std::size_t size, Decode decode) const {
        std::vector<std::uint8_t> b = bytes(name);
        std::vector<T> out;
        for (std::size_t at = 0; at + size <= b.size(); at += size) out.push_back(decode(b.data() + at));
        return out;
    }
};

} // namespace vd::test
