// "The League of Kingdoms": this kingdom as it stands now, then each other
// kingdom as its last report told it. Every name came from another BBS and
// passes the printable-text rule before it is shown.
#include "camelot/league_page.h"

#include "door/output.h"
#include "door/printable.h"
#include "kingdom/league.h"
#include "kingdom/roster.h"

namespace vd {
namespace {

constexpr int kLeaguePage = 16;
#define kLeagueColumns "%-16.16s  %-25.25s %-25.25s  %8.8s\n"

void league_heading(Visit& v) {
    clear_screen(v);
    put_text(v, "\n\n");
    set_color(v, 12);
    center(v, "The League of Kingdoms");
    put_text(v, "\n");
    set_color(v, 9);
    put_text(v, format_line(kLeagueColumns, "KINGDOM", "RULER", "RICHEST NOBLE", "REPORT"));
    set_color(v, 1);
    std::string k(16, '~'), n(25, '~'), d(8, '~');
    put_text(v, format_line(kLeagueColumns, k.c_str(), n.c_str(), n.c_str(), d.c_str()));
    set_color(v, 14);
}

std::string league_line(const KingdomStanding& s) {
    std::string kingdom = printable_text(s.kingdom), ruler = printable_text(s.ruler);
    std::string richest = printable_text(s.top[0].name), date = printable_text(s.reported);
    if (ruler.empty()) ruler = "(none)";
    return format_line(kLeagueColumns, kingdom.c_str(), ruler.c_str(), richest.c_str(),
                       date.c_str());
}

} // namespace

void show_league_standings(Visit& v) {
    std::optional<LeagueSettings> league = load_league_settings(vd2_path(v, ""));
    if (!league) return;
    std::vector<KingdomStanding> rows{standing_of(all_nobles(v), v.k.counties, *league, v.st.today)};
    for (KingdomStanding& s : load_league_kingdoms(vd2_path(v, "")))
        if (!(s.address == league->address)) rows.push_back(std::move(s));
    league_heading(v);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        put_text(v, league_line(rows[i]));
        if ((i + 1) % kLeaguePage == 0 && i + 1 < rows.size()) {
            press_a_key(v);
            league_heading(v);
        }
    }
    press_a_key(v);
    set_color(v, 15);
}

} // namespace vd
