// Scouts, hunts, rivals and patrols: the smaller errands of the road. A scout
// is one knight sent one square away (lost off the edge of the world, flayed
// in a city, or back with a report); a hunt pays 100 gold and 5 moves to
// search a city; a rival met on a plain only shows his banner (and opens the
// gauntlet), anywhere else it is battle; the ruler's patrol costs 100 knights.
#include "quest/scouting.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textlib.h"
#include "kingdom/roster.h"
#include "quest/battle.h"
#include "quest/travel.h"
#include "records/wrap.h"

namespace vd {
namespace {

// Each errand here reads the noble on the visit, asks for a decision or direction, and writes the
// result straight into the player record and county table. send_scout works out the target square,
// charts it, and passes control to one of three outcome helpers, which charge the moves and tell
// the story. hunt_noble hands a found noble to meet_rival by roster index, and meet_rival decides
// between a banner and a battle from the terrain under the caller. Refusals and declined offers
// return before anything is charged.
constexpr int kHuntCost = 100;
constexpr int kHuntMoves = 5;

// A noble's name as anyone may be shown it.
std::string shown_name(const PlayerRecord& noble) { return printable_text(noble_display_name(noble)); }

void add_moves(PlayerRecord& me, int moves) {
    me.moves_used = static_cast<std::uint16_t>(me.moves_used + moves);
}

void scout_lost(Visit& v) {
    PlayerRecord& me = v.k.me;
    put_text(v, "Your scout dropped off the edge of the\n");
    put_text(v, "world and is lost forever!");
    // The subtraction relies on send_scout having refused an empty retinue; from zero the 16-bit
    // count would wrap to 65535.
    me.retinue = static_cast<std::uint16_t>(me.retinue - 1);
    add_moves(me, 1);
    press_a_key(v);
    set_color(v, 15);
}

void scout_city(Visit& v, const CountyRecord& county, const Coordinate& square) {
    PlayerRecord& me = v.k.me;
    set_color(v, 9);
    // Scouting a city costs two moves, capped at the budget: with 19 of 20 used, 21 is cut back to
    // 20.
    me.moves_used = static_cast<std::uint16_t>(std::min(static_cast<int>(me.moves_used) + 2, move_budget(me)));
    show_text(v, 0, "SCOUTLATE", false);
    put_text(v, county.county_name + " located at " + square + ".\n");
    // A city square without a city record is reported from a default CityRecord, so the optional
    // is not read while empty.
    const CityRecord city = county.city.value_or(CityRecord{});
    // An owner name shorter than two characters counts as no owner, and then the garrison and
    // coins are left out as well.
    if (city.owner.size() >= 2) {
        put_text(v, "which is owned by " + printable_text(city.owner) + "\n");
        put_formatted(v, "and defended by %d warrior", county.garrison);
        put_text(v, county.garrison >= 2 ? "s.\n" : ".\n");
        put_formatted(v, "They have collected %d coins for their owner\n", city.tax_on_hand);
        // The lookup may find nobody, and then neither line about the owner's whereabouts is
        // printed.
        if (const PlayerRecord* owner = find_other_noble(v, city.owner))
            put_text(v, owner->location == square ? "who is in the city at this time.\n"
                                                  : "Who is not there at present.\n");
    }
    put_formatted(v, "Their daily tax rate is %d gold pieces.\n", city.tax_rate);
    put_text(v, "\n");
    show_text(v, 0, "FLAYED", false);
    me.retinue = static_cast<std::uint16_t>(me.retinue - 1);  // he does not come back
    press_a_key(v);
    set_color(v, 15);
}

void scout_country(Visit& v, const CountyRecord& county, const Coordinate& square) {
    PlayerRecord& me = v.k.me;
    put_text(v, "\n");
    put_text(v, "Your scout comes riding back hard,\n");
    put_text(v, "dismounts, salutes, and says \"My " + v.st.caller_title + ",\n");
    put_text(v, "I went to " + square + " and found " + county.county_name + "!\n");
    for (const PlayerRecord& noble : other_nobles(v)) {
        if (noble.location != square) continue;
        put_text(v, "I saw also the herald of " + shown_name(noble) + "\n");
        put_text(v, "who must be somewhere in the vicinity.\n");
        put_text(v, "\n");
    }
    put_text(v, "You award him a medal and a pat on the back.\n");
    put_text(v, "His excursion cost you only one move.\n");
    add_moves(me, 1);
    press_a_key(v);
}

} // namespace

void send_scout(Visit& v) {
    PlayerRecord& me = v.k.me;
    clear_screen(v);
    put_text(v, "\n\n\n");
    if (me.retinue == 0) {
        put_text(v, "Thou hast no knights to send scouting!\n");
        press_a_key(v);
        return;
    }
    put_text(v, "Your chief scout salutes and asks which\n");
    put_text(v, "direction you wish him to reconnoiter.\n");
    std::string direction;
    do {
        if (!(me.flags & kFlagExpert)) {
            set_color(v, 14);
            put_text(v, "\n");
            show_text(v, 0, "COMPASS", false);
        }
        put_text(v, "Direction? (+ to quit)  ");
        read_field(v, direction, 2);
        direction = upper_case(direction);
    } while (!valid_direction(direction));
    if (direction == "+") return;

    int column = me.location[0] - 'A';
    int row = me.location[1] - '0';
    std::size_t at = 0;
    if (direction[0] == 'N' || direction[0] == 'S') row += direction[at++] == 'N' ? -1 : 1;
    if (at < direction.size()) column += direction[at] == 'W' ? -1 : 1;
    if (row < 0 || row >= kRowCount || column < 0 || column >= kColumnCount) return scout_lost(v);

    Coordinate square = square_of(column * kRowCount + row);
    me.map_known[static_cast<std::size_t>(row)] |= 1u << column;
    const CountyRecord& county = v.k.counties[static_cast<std::size_t>(index_of(square))];
    if (county.terrain == kTerrainCity) scout_city(v, county, square);
    else scout_country(v, county, square);
}

void hunt_noble(Visit& v) {
    PlayerRecord& me = v.k.me;
    show_text(v, 0, "HUNT", false);
    if (ask_choice(v, "yn", 0) != 'y') return;
    me.purse = sub32(me.purse, kHuntCost);
    add_moves(me, kHuntMoves);
    // The index runs over the roster array itself, because meet_rival takes a roster position. The
    // draw is made just for nobles on the caller's square, and the first success ends the search.
    for (int i = 0; i < static_cast<int>(other_nobles(v).size()); ++i) {
        if (v.k.roster[static_cast<std::size_t>(i)].location != me.location) continue;
        if (random_below(v, 2) == 0) {
            meet_rival(v, i);
            return;
        }
    }
    put_text(v, "Sorry, your Grace, we were unable to uncover any noble in hiding.\n");
    press_a_key(v);
}

void meet_rival(Visit& v, int index) {
    std::string name = shown_name(v.k.roster[static_cast<std::size_t>(index)]);
    const CountyRecord& county = v.k.counties[static_cast<std::size_t>(index_of(v.k.me.location))];
    // On a plain the meeting ends with rival_met set and no fight; enter_square clears that flag
    // on the next arrival.
    if (county.terrain == kTerrainPlain) {
        center(v, "Off across the plain you see a fluttering banner");
        center(v, "bearing the coat of arms of " + name + ".");
        put_text(v, "\n");
        v.st.rival_met = true;
        press_a_key(v);
        return;
    }
    put_text(v, "\n");
    put_text(v, "\n");
    center(v, "You have encountered one of your rivals!");
    center(v, "It is " + name + "!");
    center(v, format_line("Your guard is made up of %d knights.", v.k.me.retinue));
    put_text(v, "\n");
    press_a_key(v);
    set_color(v, 15);
    // The battle gets the name as the roster gives it, while the screen text above uses the
    // printable form.
    fight_battle(v, noble_display_name(v.k.roster[static_cast<std::size_t>(index)]));
    set_color(v, 15);
}

void post_patrol(Visit& v) {
    PlayerRecord& me = v.k.me;
    show_text(v, 0, "COST100", false);
    if (ask_choice(v, "yn", 0) != 'y') return;
    if (me.retinue >= kPatrolKnights) {
        me.retinue = static_cast<std::uint16_t>(me.retinue - kPatrolKnights);
        // The patrol mark replaces whatever garrison was there, so knights counted on the square
        // are not added to the retinue.
        v.k.counties[static_cast<std::size_t>(index_of(me.location))].garrison = kPatrolGarrison;
        put_text(v, "\n");
        put_text(v, "Thy vassals thank thee for thy gallant sacrifices\n");
        put_text(v, "in the interest of crime reduction.\n");
        put_formatted(v, "Thou hast %u knights remaining with thee.\n", static_cast<unsigned>(me.retinue));
        put_text(v, "\n");
    } else {
        put_text(v, "Thou hast insufficient knights for thy decree!\n");
    }
    press_a_key(v);
    set_color(v, 15);
}

} // namespace vd
