// The web page of the kingdom. Built as one string from the kingdom in
// memory; rankings.cpp writes it with the bulletins. The map shows every
// square, not only what one noble has charted: the page is the sysop's
// picture of the whole kingdom. A city's cell carries its holder's place in
// the ranking (the full name is in the cell's title and in the list of
// cities below), so the 26 columns stay narrow.
#include "camelot/kingdom_page.h"

#include <algorithm>
#include <cstddef>

#include "door/printable.h"
#include "records/counties.h"
#include "records/player.h"

namespace vd {
namespace {

constexpr std::size_t kNoblesShown = 10;
constexpr std::size_t kRulersShown = 10;

constexpr const char* kStyle = R"(body { font-family: Georgia, "DejaVu Serif", serif; background: #f4efe1; color: #2b2118; margin: 1.5em auto; max-width: 72em; padding: 0 1em; }
h1 { font-size: 2em; margin: 0; color: #6b1010; }
h2 { font-size: 1.3em; border-bottom: 1px solid #b59b6a; color: #6b1010; margin-top: 1.6em; }
.as-of { margin: 0.2em 0 0; font-style: italic; }
table { border-collapse: collapse; }
.list th, .list td { padding: 0.2em 0.8em; text-align: left; border-bottom: 1px solid #d8c9a5; }
.list td.number { text-align: right; font-variant-numeric: tabular-nums; }
table.map { table-layout: fixed; font-family: "DejaVu Sans Mono", monospace; font-size: 0.85em; }
table.map th { width: 2.1em; color: #6b5a3a; font-weight: normal; }
table.map td { width: 2.1em; height: 1.9em; text-align: center; border: 1px solid #8a7a5a; font-weight: bold; }
.plains { background: #cfe3a0; } .forest { background: #6f9a55; } .swamp { background: #8fa88f; }
.desert { background: #ead38c; } .mountains { background: #a9a29a; } .unknown { background: #ffffff; }
.city { background: #f8f8f0; color: #2b2118; } .city.held { background: #f1c6a0; }
.city.camelot { background: #e8b923; color: #6b1010; }
.dragon { background: #c0392b !important; color: #ffffff; }
.legend { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 0.4em 1.4em; }
.legend .swatch { display: inline-block; width: 1.6em; text-align: center; border: 1px solid #8a7a5a; font-weight: bold; margin-right: 0.3em; }
footer { margin-top: 2em; font-size: 0.85em; color: #6b5a3a; }
)";

const char* terrain_class(std::uint16_t terrain) {
    switch (terrain) {
    case kTerrainCity: return "city";
    case kTerrainDesert: return "desert";
    case kTerrainSwamp: return "swamp";
    case kTerrainForest: return "forest";
    case kTerrainPlain: return "plains";
    case kTerrainMountains: return "mountains";
    default: return "unknown";
    }
}

// The place in the ranking (from 1) of the noble whose display name is
// `owner`; 0 when no noble of the roster has it.
std::size_t holder_place(const std::vector<RankEntry>& ranking, const std::string& owner) {
    for (std::size_t i = 0; i < ranking.size(); ++i)
        if (noble_display_name(*ranking[i].noble) == owner) return i + 1;
    return 0;
}

void throne(std::string& out, const Visit& v, const std::vector<RankEntry>& ranking,
            const std::vector<RulerEntry>& roll) {
    out += "<section id=\"throne\">\n<h2>The Throne</h2>\n<p>";
    auto ruler = std::find_if(ranking.begin(), ranking.end(), [](const RankEntry& e) { return is_ruler(*e.noble); });
    if (ruler == ranking.end()) {
        out += "The throne of Camelot stands empty.</p>\n</section>\n";
        return;
    }
    std::string name = noble_display_name(*ruler->noble);
    out += "<strong id=\"ruler\">" + html_text(name) + "</strong> rules from Camelot";
    // The reign is the roll's last entry when it crowned this ruler; a roll
    // that ends with someone else (or is empty) does not tell it.
    if (!roll.empty() && printable_text(roll.back().name) == printable_text(name)) {
        int days = day_number(v.st.today) - day_number(roll.back().date);
        out += ", crowned " + html_text(roll.back().date) + ": <span id=\"reign\">" + std::to_string(days) +
               (days == 1 ? " day" : " days") + "</span> of reign.";
    } else if (roll.empty()) {
        out += ", awaiting the first true king or queen: the roll of rulers is empty.";
    } else {
        out += "; the roll of rulers does not tell this reign.";
    }
    out += "</p>\n</section>\n";
}

void nobles(std::string& out, const std::vector<RankEntry>& ranking) {
    out += "<section id=\"nobles\">\n<h2>The Leading Nobles</h2>\n<table class=\"list\">\n"
           "<thead><tr><th>Place</th><th>Noble</th><th>Wealth</th><th>Fiefs</th><th>Where</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < ranking.size() && i < kNoblesShown; ++i) {
        const RankEntry& e = ranking[i];
        out += "<tr><td class=\"number\">" + std::to_string(i + 1) + "</td><td class=\"noble\">" +
               html_text(noble_display_name(*e.noble)) + "</td><td class=\"number wealth\">" +
               std::to_string(e.worth) + "</td><td class=\"number fiefs\">" + std::to_string(e.fiefs) + "</td><td>" +
               (e.noble->location == "M5" ? "In Camelot" : "Questing") + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n</section>\n";
}

void map(std::string& out, const Visit& v, const std::vector<RankEntry>& ranking) {
    out += "<section id=\"kingdom-map\">\n<h2>The Map of the Kingdom</h2>\n<table class=\"map\" id=\"map\">\n"
           "<thead><tr><th></th>";
    for (int column = 0; column < kColumnCount; ++column) out += "<th>" + std::string(1, static_cast<char>('A' + column)) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    std::string cities;
    bool dragon_alive = v.st.dragon_hoard != 0;
    for (int row = 0; row < kRowCount; ++row) {
        out += "<tr><th>" + std::to_string(row) + "</th>";
        for (int column = 0; column < kColumnCount; ++column) {
            int index = column * kRowCount + row;
            const CountyRecord& county = v.k.counties[static_cast<std::size_t>(index)];
            std::string square = square_of(index);
            std::string county_name = html_text(county.county_name);
            std::string cls = terrain_class(county.terrain);
            std::string title = square + " " + county_name + ", " + terrain_class(county.terrain);
            std::string mark;
            std::string holder_attribute;
            if (county.terrain == kTerrainCity) {
                const std::string owner = county.city ? county.city->owner : std::string();
                std::string holder = html_text(owner);
                if (index == kCamelotIndex) {
                    cls += " camelot";
                    mark = "C";
                } else if (!holder.empty()) {
                    std::size_t place = holder_place(ranking, owner);
                    cls += " held";
                    mark = place != 0 ? std::to_string(place) : "?";
                } else {
                    cls += " free";
                    mark = "C";
                }
                if (!holder.empty()) {
                    title += ", held by " + holder;
                    holder_attribute = " data-holder=\"" + holder + "\"";
                }
                cities += "<tr><td>" + square + "</td><td>" + county_name + "</td><td class=\"holder\">" +
                          (holder.empty() ? std::string("<em>free</em>") : holder) + "</td></tr>\n";
            }
            if (dragon_alive && county.garrison == kDragonLairGarrison) {
                cls += " dragon";
                mark = "D";
                title += ", the dragon's lair";
            }
            out += "<td class=\"" + cls + "\" data-square=\"" + square + "\"" + holder_attribute + " title=\"" + title +
                   "\">" + mark + "</td>";
        }
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n";
    out += "<ul class=\"legend\">\n"
           "<li><span class=\"swatch city camelot\">C</span>Camelot</li>\n"
           "<li><span class=\"swatch city held\">3</span>a city held by the noble in that place</li>\n"
           "<li><span class=\"swatch city free\">C</span>a free city</li>\n"
           "<li><span class=\"swatch dragon\">D</span>the dragon's lair</li>\n"
           "<li><span class=\"swatch plains\">&nbsp;</span>plains</li>\n"
           "<li><span class=\"swatch forest\">&nbsp;</span>forest</li>\n"
           "<li><span class=\"swatch swamp\">&nbsp;</span>swamp</li>\n"
           "<li><span class=\"swatch desert\">&nbsp;</span>desert</li>\n"
           "<li><span class=\"swatch mountains\">&nbsp;</span>mountains</li>\n"
           "</ul>\n";
    out += std::string("<p id=\"dragon\">") +
           (dragon_alive ? "The dragon lies in its lair, guarding a hoard of " + std::to_string(v.st.dragon_hoard) +
                               " gold."
                         : std::string("The dragon is slain.")) +
           "</p>\n";
    out += "<h2>The Cities</h2>\n<table class=\"list\" id=\"cities\">\n"
           "<thead><tr><th>Square</th><th>City</th><th>Held by</th></tr></thead>\n<tbody>\n" +
           cities + "</tbody>\n</table>\n</section>\n";
}

void rulers(std::string& out, const Visit& v, const std::vector<RulerEntry>& roll) {
    out += "<section id=\"rulers\">\n<h2>The Last Rulers of Camelot</h2>\n";
    if (roll.empty()) {
        out += "<p>No true king or queen has yet ascended the throne!</p>\n</section>\n";
        return;
    }
    out += "<table class=\"list\">\n<thead><tr><th>Monarch</th><th>Crowned</th><th>Reign (days)</th></tr></thead>\n<tbody>\n";
    // Newest first; each reign ends where the next one began, the last one today.
    std::size_t shown = 0;
    for (std::size_t i = roll.size(); i-- > 0 && shown < kRulersShown; ++shown) {
        int until = i + 1 < roll.size() ? day_number(roll[i + 1].date) : day_number(v.st.today);
        int days = until - day_number(roll[i].date);
        out += "<tr><td class=\"monarch\">" + html_text(roll[i].name) + "</td><td>" + html_text(roll[i].date) +
               "</td><td class=\"number\">" + std::to_string(days) + (i + 1 == roll.size() ? " so far" : "") +
               "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n</section>\n";
}

} // namespace

std::string kingdom_page(const Visit& v, const std::vector<RankEntry>& ranking, const std::vector<RulerEntry>& roll) {
    std::string out;
    out.reserve(64 * 1024);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>The Kingdom of Valdremor</title>\n<style>\n";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<header>\n<h1>The Kingdom of Valdremor</h1>\n<p class=\"as-of\">As the kingdom stood on " +
           html_text(v.st.today) + "</p>\n</header>\n";
    throne(out, v, ranking, roll);
    nobles(out, ranking);
    map(out, v, ranking);
    rulers(out, v, roll);
    out += "<footer>Written by Valdremor " + html_text(v.st.version) + " on " + html_text(v.st.today) +
           ".</footer>\n</body>\n</html>\n";
    return out;
}

} // namespace vd
