// The ranking, the bulletins and the roll of rulers. Names come from the
// roster and the roll as other callers typed them, so they pass the
// printable-text rule before anyone sees them.
#include "camelot/rankings.h"

#include <algorithm>

#include "camelot/kingdom_page.h"
#include "camelot/league_page.h"
#include "door/output.h"
#include "door/printable.h"
#include "kingdom/county_map.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/names.h"
#include "kingdom/roster.h"
#include "kingdom/rulers_roll.h"

namespace vd {
namespace {

// Ranks the nobles by worth and prints that order in two places, the screen and a pair of top-ten
// bulletins, both through ranking_line so the rows match. The list is usable only when
// ranking_order returns -1, so both callers test that first. The roll of rulers runs apart from
// this: show_rulers_roll reads its entries and derives each reign from two dates, using
// roll_heading to start a page and roll_line for a row.
constexpr const char* kRankHeader = "     PLAYER                (alias=*)   WEALTH      SITUATION     FIEFS\n";
constexpr const char* kRankRule = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~  ~~~~~~~~    ~~~~~~~~~~~    ~~~~~\n";
constexpr const char* kRollHeader1 = "                                      Coronation    Length of\n";
constexpr const char* kRollHeader2 = "     Monarch's Name                      Date      Reign (Days)\n";
constexpr const char* kRollRule = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~  ~~~~~~~~    ~~~~~~~~~~~~\n";
constexpr int kRankPage = 16;
constexpr int kRollPage = 14;
constexpr std::size_t kBulletinLines = 10;

// Clears the screen, so it is called again for each new page, and leaves colour 14 set for the
// rows that follow.
void roll_heading(Visit& v, const char* title) {
    clear_screen(v);
    put_text(v, "\n");
    set_color(v, 12);
    center(v, title);
    put_text(v, "\n");
    set_color(v, 9);
    put_text(v, kRollHeader1);
    put_text(v, kRollHeader2);
    set_color(v, 1);
    put_text(v, kRollRule);
    set_color(v, 14);
}

// Name and date are both padded and cut to fixed widths, so a long name cannot push the later
// columns out of line.
void roll_line(Visit& v, const RulerEntry& entry, int reign) {
    std::string name = printable_text(entry.name);
    std::string date = printable_text(entry.date);
    put_text(v, format_line("%-37.37s   %8.8s         %3d\n", name.c_str(), date.c_str(), reign));
}

} // namespace

int ranking_order(Visit& v, std::vector<RankEntry>& out) {
    std::vector<PlayerRecord*> nobles = all_nobles(v);
    int bad = rank_nobles(nobles, v.k.counties, out);
    if (bad >= 0) return bad;
    auto ruler = std::find_if(out.begin(), out.end(),
                              [](const RankEntry& e) { return (e.noble->flags & kFlagRuler) != 0; });
    // Rotating only the stretch up to the ruler moves the others down one place in order: A, B, R,
    // C becomes R, A, B, C. A swap would drop A behind B.
    if (ruler != out.end()) std::rotate(out.begin(), ruler, ruler + 1);
    return -1;
}

std::string ranking_line(const RankEntry& entry) {
    const PlayerRecord& noble = *entry.noble;
    std::string name = printable_text(noble_display_name(noble));
    char alias = name_matches(noble.noble_name, noble.user_name) ? ' ' : '*';
    // Both texts are ten characters wide, which keeps the fiefs column aligned.
    const char* situation = noble.location == "M5" ? "In Camelot" : "Questing  ";
    // The fiefs go through an unsigned 16-bit value, so -1 would print as 65535.
    return format_line("%-36.36s %c  %6ld      %s      %2u\n", name.c_str(), alias, static_cast<long>(entry.worth),
                     situation, static_cast<unsigned>(static_cast<std::uint16_t>(entry.fiefs)));
}

void show_rankings(Visit& v) {
    std::vector<RankEntry> ranking;
    int bad = ranking_order(v, ranking);
    if (bad >= 0) map_error(v, bad);
    clear_screen(v);
    put_text(v, "\n\n");
    set_color(v, 12);
    center(v, "ROYAL PECKING ORDER");
    put_text(v, "\n");
    set_color(v, 9);
    put_text(v, kRankHeader);
    set_color(v, 1);
    put_text(v, kRankRule);
    set_color(v, 14);
    int n = static_cast<int>(ranking.size());
    for (int i = 0; i < n; ++i) {
        put_text(v, ranking_line(ranking[static_cast<std::size_t>(i)]));
        if (i != 0 && i % kRankPage == 0) {
            press_a_key(v);
            set_color(v, 14);
        }
    }
    // The last line of a page has just paused; a second pause would be idle.
    if (n % kRankPage != 1 || n == 1) press_a_key(v);
    show_league_standings(v);
}

void write_stats_files(Visit& v) {
    std::vector<RankEntry> ranking;
    if (ranking_order(v, ranking) >= 0) {
        log_line(v, "The bulletins were not written: the map is damaged.");
        return;
    }
    const std::string esc = "\x1b";
    std::string plain = "\n\n";
    std::string ansi = "\n\n" + esc + "[0;1;31;40m";
    auto both = [&](const std::string& text, const char* colour) {
        plain += text;
        ansi += text;
        if (colour != nullptr) ansi += esc + colour;
    };
    both("                                VALDREMOR TOP TEN\n\n", "[0;1;34;40m");
    both(kRankHeader, "[0;34;40m");
    both(kRankRule, "[0;1;33;40m");
    for (std::size_t i = 0; i < ranking.size() && i < kBulletinLines; ++i) both(ranking_line(ranking[i]), nullptr);
    ansi += esc + "[0;37;40m";
    std::vector<RulerEntry> roll;
    read_rulers_roll(v, roll);
    std::string page = kingdom_page(v, ranking, roll);
    for (auto [name, text] : {std::pair{"vd2stats.ans", &ansi}, std::pair{"vd2stats.txt", &plain},
                              std::pair{kKingdomPageFile, &page}}) {
        std::string error;
        std::vector<std::uint8_t> bytes(text->begin(), text->end()), standing;
        // Most visits leave the top ten as it was: a bulletin that would not
        // change by a byte keeps its file. One that changes is made again
        // from the kingdom at every change, so it is not synced.
        if (read_whole_file(v.work_dir / name, standing) && standing == bytes) continue;
        if (!publish_file(v.work_dir / name, bytes, error)) log_line(v, "A bulletin was not written: " + error);
    }
}

void show_rulers_roll(Visit& v) {
    roll_heading(v, "RULERS of CAMELOT");
    std::vector<RulerEntry> roll;
    read_rulers_roll(v, roll);
    if (roll.empty()) {
        put_text(v, "No true king or queen has yet ascended the throne!\n\n");
        press_a_key(v);
    }
    // A reign is known only once the next coronation is, so rows run one behind: pass i prints
    // entry i - 1, and the newest entry waits until after the loop.
    for (std::size_t i = 0; i < roll.size(); ++i) {
        // Each entry closes the reign of the one before it.
        if (i > 0) roll_line(v, roll[i - 1], day_number(roll[i].date) - day_number(roll[i - 1].date));
        // At i = 13 only 13 rows are on screen, since the 14th entry is still held back; it opens
        // the continued page.
        if ((i + 1) % kRollPage == 0) {
            press_a_key(v);
            roll_heading(v, "RULERS of CAMELOT (continued)");
        }
    }
    // The newest monarch still reigns, so the days run to today: crowned 01/11/94 and read on
    // 1/31/94 gives 20.
    if (!roll.empty()) roll_line(v, roll.back(), day_number(v.st.today) - day_number(roll.back().date));
    put_text(v, "\n");
    // An empty roll has size 0 and skips this, having paused already.
    if (roll.size() % kRollPage != 0) press_a_key(v);
    set_color(v, 15);
}

} // namespace vd
