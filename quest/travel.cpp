// Marching, potion trips and the events of each terrain. Every way onto a
// square ends in enter_square, which charges the move and charts the square,
// so the menu's gating always sees the square the noble really stands on.
#include "quest/travel.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textlib.h"
#include "kingdom/roster.h"
#include "quest/cities.h"
#include "quest/scouting.h"
#include "records/wrap.h"

namespace vd {
namespace {

// Two ways of travel, march and quaff_potion, settle the noble's location and then hand over to
// enter_square, which sends him to the dragon's lair, a city or open country. cross_open_country
// runs the terrain's chances, then bandits, then a meeting with a rival, in that order. A `moving`
// flag separates arriving from staying put and holds back most of the gains and dangers when he
// rests. The visit state carries the desert streak, the rival and duel flags and the old man's
// warning from one step to the next.
const char* terrain_word(uint16_t terrain) {
    static const char* const kWords[] = {"city", "desert", "swamp", "forest", "plain", "mountains"};
    return terrain < 6 ? kWords[terrain] : "wilderness";
}

CountyRecord& county_at(Visit& v, const Coordinate& square) { return v.k.counties[index_of(square)]; }

// The square must be valid, since its characters index the array directly: C3 sets bit 2 of
// map_known[3].
void chart_square(PlayerRecord& me, const Coordinate& square) {
    me.map_known[square[1] - '0'] |= 1u << (square[0] - 'A');
}

// Column and row are drawn separately, giving each of the 260 squares a place in the draw, cities
// and the noble's own square included. Swapping the two draws would change where a given seed
// lands.
Coordinate random_square(Visit& v) {
    Coordinate square = "A0";
    square[0] = static_cast<char>('A' + random_below(v, 26));
    square[1] = static_cast<char>('0' + random_below(v, 10));
    return square;
}

// Knights left behind or strayed onto a square stay there as its garrison.
// A negative garrison is a mark, not a count (the dragon's lair, a royal
// patrol): the mark is kept and the knights join nobody. Counts stop at the
// largest garrison the record can hold, so they never wrap into a mark.
void add_to_garrison(CountyRecord& county, long knights) {
    if (knights <= 0 || county.garrison < 0) return;
    // The sum is made in a wider type before it is cut: 32760 and 20 more knights give 32767,
    // where a 16-bit sum would have turned negative.
    county.garrison = static_cast<int16_t>(std::min<long>(INT16_MAX, county.garrison + knights));
}

void patrol_notice(Visit& v) {
    put_text(v, v.st.ruler_display);
    put_text(v, " has placed a patrol upon these roads, and\n");
    put_text(v, "they are safe from bandits for the duration of this reign.\n");
}

void robin_hood(Visit& v) {
    PlayerRecord& me = v.k.me;
    put_text(v, "\n");
    show_text(v, 1, "ROBINHOOD", true);
    // Up to 50 good deeds the band either takes the whole purse or, if it is empty, puts in 100.
    // Above 50 nothing is taken: a purse of 500 grows to 800, while one of 501 is left as it was.
    if (me.good_deeds <= 50) {
        if (me.purse > 0) {
            center(v, "that your gold is gone, as are the merry men.");
            me.purse = 0;
        } else {
            center(v, "that they have filled it with 100 gold pieces!");
            me.purse = 100;
        }
        return;
    }
    if (me.purse <= 500) {
        show_text(v, 0, "300GP", true);
        me.purse = add32(me.purse, 300);
    } else {
        show_text(v, 0, "KEEPYOURPURSE", true);
    }
    // Both outcomes for a well-regarded noble use up 30 good deeds, even when no gold changes
    // hands.
    me.good_deeds = static_cast<int16_t>(me.good_deeds - 30);
}

// Bandits take a sixth to a tenth of the retinue, several times that on a
// run of desert squares.
void bandits(Visit& v) {
    PlayerRecord& me = v.k.me;
    long divisor = random_below(v, 5) + 6;
    // The streak already counts the current square when it is desert. With 60 knights and a
    // divisor of 6, ordinary ground costs 10, the first desert square 20 and the second 30.
    // Division rounds down, so five knights outside the desert lose nobody.
    long long loss = static_cast<long long>(me.retinue) * (static_cast<long long>(v.st.desert_streak) + 1) / divisor;
    // On a long desert run the share can exceed the whole retinue, and the cap keeps the unsigned
    // count from wrapping.
    if (loss > me.retinue) loss = me.retinue;
    if (loss > 0) {
        me.retinue = static_cast<uint16_t>(me.retinue - loss);
        put_formatted(v, "Alas! %lld of thy knights were slain this move.\n", loss);
        put_formatted(v, "Thou hast but %u of thy retinue left.\n", static_cast<unsigned>(me.retinue));
    } else {
        put_text(v, "Happily, no knights were lost this move.\n");
    }
}

// The question is asked again until the answer lies between 0 and the garrison. Zero declines, and
// whoever is not hired stays on the square.
void offer_abandoned_knights(Visit& v, CountyRecord& county) {
    long hired = 0;
    do {
        set_color(v, 10);
        center(v, format_line("There are %d knights who hath been", county.garrison));
        show_text(v, 0, "ABANDONED", true);
        set_color(v, 14);
        center(v, "How many wilt thou employ?");
        set_color(v, 15);
        hired = read_amount(v, 6);
    } while (hired < 0 || hired > county.garrison);
    if (hired > 0) {
        v.k.me.retinue = static_cast<uint16_t>(v.k.me.retinue + hired);
        county.garrison = static_cast<int16_t>(county.garrison - hired);
    }
}

// The first other noble on the square, in roster order, is met; true if one
// was. On a plain the meeting is a banner and the offer of a duel, so the
// noble met there is the one a duel would fight: the ruler is passed over.
bool meet_first_rival(Visit& v, const CountyRecord& county) {
    PlayerRecord* rival = first_noble_on(v, v.k.me.location, county.terrain == kTerrainPlain);
    if (rival == nullptr) return false;
    meet_rival(v, static_cast<int>(rival - v.k.roster.data()));
    return true;
}

// What open country does to the noble: knights for hire, the terrain's own
// chances, bandits where the road is unsafe, and rivals met there.
// Returns true when a rival was met (the meeting ends with its own pause).
bool cross_open_country(Visit& v, CountyRecord& county, bool moving) {
    PlayerRecord& me = v.k.me;
    if (county.garrison > 0) offer_abandoned_knights(v, county);
    put_text(v, "\n");
    bool safe = true;
    switch (county.terrain) {
    case kTerrainDesert:
        if (moving) safe = false;
        show_text(v, 1, "DESERT", false);
        break;
    case kTerrainForest:
        show_text(v, 1, "FOREST", false);
        if (county.garrison < 0) {
            patrol_notice(v);
        } else {
            int chance = random_below(v, 10);
            if (chance <= 1 && me.retinue <= 10 && moving) robin_hood(v);
        }
        break;
    case kTerrainMountains:
        if (moving) safe = false;
        if (county.garrison < 0) {
            safe = true;
            patrol_notice(v);
        } else {
            show_text(v, 1, "MOUNTAINS", false);
            int found = random_below(v, 30) + 1;
            if (found <= 10 && moving) {
                put_formatted(v, "Lucky you!  %d of them are unbroken!\n", found);
                me.potions = static_cast<uint16_t>(me.potions + found);
                put_formatted(v, "Your potion inventory is now %u\n", static_cast<unsigned>(me.potions));
            }
        }
        break;
    case kTerrainPlain: {
        show_text(v, 1, "PLAINS", false);
        int chance = random_below(v, 10);
        if (chance <= 2 && moving) {
            put_text(v, "\n");
            put_text(v, "And today is no exception!  You move so\n");
            put_text(v, "quickly that this move is not counted.\n");
            me.moves_used = static_cast<uint16_t>(me.moves_used - 1);
        }
        break;
    }
    case kTerrainSwamp:
        if (moving) safe = false;
        show_text(v, 1, "SWAMP", false);
        if (moving) me.moves_used = static_cast<uint16_t>(me.moves_used + 1);
        me.moves_used = static_cast<uint16_t>(std::min<int>(me.moves_used, move_budget(me)));
        break;
    default:
        break;
    }
    if (me.retinue == 0) safe = true;
    if (!safe) bandits(v);
    return meet_first_rival(v, county);
}

} // namespace

bool valid_direction(const std::string& entry) {
    // The comparison is exact and in upper case, so callers fold the entry first. "+" is accepted
    // here too, and callers must handle it before treating the entry as a step.
    static const char* const kDirections[] = {"N", "NW", "NE", "W", "E", "SW", "SE", "S", "+"};
    for (const char* d : kDirections)
        if (entry == d) return true;
    return false;
}

void enter_square(Visit& v, bool stay) {
    PlayerRecord& me = v.k.me;
    bool moving = !stay;
    if (moving) me.moves_used = static_cast<uint16_t>(me.moves_used + 1);
    v.st.rival_met = false;
    // This looks for a count of exactly one, before a swamp adds its extra move. A free move on a
    // plain can bring the count back to one later, and old_man_told then keeps the warning from
    // being repeated.
    if (me.moves_used == 1 && (me.flags & (kFlagHighwaymenOut | kFlagCutpurseOut)) && me.good_deeds > 3)
        old_man_warning(v);

    int index = index_of(me.location);
    CountyRecord& county = v.k.counties[index];
    const char* word = terrain_word(county.terrain);
    // The streak is updated before any terrain event because bandits multiplies by it. Staying on
    // a desert square lengthens it as well, and arriving on other ground resets it.
    if (county.terrain == kTerrainDesert) v.st.desert_streak += 1;
    else v.st.desert_streak = 0;
    chart_square(me, me.location);
    // Camelot is charted and charged like other squares but is neither announced nor entered as a
    // city from here.
    if (index != kCamelotIndex)
        center(v, format_line("Thou art at %s which is %s.", me.location.c_str(), county.county_name.c_str()));

    // The lair ends the visit before terrain or rivals are considered. The move is already
    // charged, the square charted, and the noble's location is not changed.
    if (county.garrison == kDragonLairGarrison) {
        set_color(v, 12);
        put_text(v, "\n");
        put_text(v, "A gargantuan, horn-scaled dragon belching fire and spewing noxious liquids\n");
        put_formatted(v, "comes racing toward you from the %s.  Your agile steed carries you\n", word);
        show_text(v, 0, "BONEYARD", false);
        put_text(v, "\n");
        press_a_key(v);
        set_color(v, 15);
        return;
    }
    if (county.terrain == kTerrainCity) {
        if (index != kCamelotIndex) visit_city(v);
        return;
    }
    // A meeting has already paused for a key, so a second pause is made only when nobody was met.
    if (!cross_open_country(v, county, moving)) press_a_key(v);
}

void lost_in_the_realm(Visit& v, Coordinate& working) {
    PlayerRecord& me = v.k.me;
    put_text(v, "Thou hast wandered into the realm of wizards and dragons.\n");
    put_text(v, "Heaven only knows if or where thou shalt show up again!\n");
    unsigned lost = me.retinue / static_cast<unsigned>(random_below(v, 9) + 1);
    if (lost == 0) {
        put_text(v, "By the grace of God, nobody has been lost.\n");
    } else {
        me.retinue = static_cast<uint16_t>(me.retinue - lost);
        put_formatted(v, "Sadly, %u of thy knights were lost.\n", lost);
        put_formatted(v, "Thou hast but %u of thy retinue left.\n", static_cast<unsigned>(me.retinue));
    }
    put_text(v, "\n");
    Coordinate square = random_square(v);
    working = square;
    me.location = square;
    chart_square(me, square);
}

void march(Visit& v) {
    PlayerRecord& me = v.k.me;
    int remaining = move_budget(me) - static_cast<int>(me.moves_used);
    v.st.duel_fought = false;
    Coordinate working = me.location;
    std::string entry;
    for (;;) {
        put_formatted(v, "Thou art at location %s\n", working.c_str());
        if (remaining <= 0) {
            if (carrier_lost(v)) leave_door(v);
            put_text(v, "Since thou hast run away and all thy moves were used, thou shalt be\n");
            put_text(v, "logged off for today...Fare thee well!\n");
            press_a_key(v);
            leave_door(v);
        }
        if (!(me.flags & kFlagExpert)) {
            put_text(v, "\n");
            set_color(v, 14);
            show_text(v, 0, "COMPASS", false);
        }
        set_color(v, 9);
        put_text(v, "Direction? (+ to remain)  ");
        set_color(v, 15);
        read_field(v, entry, 3);
        put_text(v, "\n");
        entry = upper_case(entry);
        if (valid_direction(entry)) break;
    }
    if (entry == "+") {
        set_color(v, 15);
        enter_square(v, true);
        return;
    }
    // Off an edge the noble is lost and reappears elsewhere; the rest of the
    // step is then taken from the new square. The vertical part comes first.
    // The noble is told where the whole step ends, not where a jump landed on
    // the way.
    bool thrown = false;
    auto throw_off_the_edge = [&] {
        lost_in_the_realm(v, working);
        thrown = true;
    };
    auto step_column = [&](char toward) {
        bool west = toward == 'W';
        if (working[0] == (west ? 'A' : 'Z')) throw_off_the_edge();
        else working[0] = static_cast<char>(working[0] + (west ? -1 : 1));
    };
    if (entry[0] == 'N' || entry[0] == 'S') {
        bool north = entry[0] == 'N';
        if (working[1] == (north ? '0' : '9')) throw_off_the_edge();
        else working[1] = static_cast<char>(working[1] + (north ? -1 : 1));
        if (entry.size() == 2) step_column(entry[1]);
    } else {
        step_column(entry[0]);
    }
    if (thrown) {
        center(v, "Thou and thy retinue hath magically");
        center(v, format_line("reappeared in the kingdom at %s.", working.c_str()));
        put_text(v, "\n");
        press_a_key(v);
    }
    me.location = working;
    enter_square(v, false);
}

void quaff_potion(Visit& v) {
    PlayerRecord& me = v.k.me;
    CountyRecord& here = county_at(v, me.location);
    if (here.terrain == kTerrainCity || here.garrison == kPatrolGarrison) {
        put_text(v, "\n");
        center(v, "A burly looking fellow wearing a wooden star approaches saying,");
        if (here.terrain == kTerrainCity) {
            center(v, "\"Thou mayest not quaff potions within city limits!");
        } else {
            center(v, "Thou mayest not quaff potions in regions under the protection of");
            center(v, v.st.ruler_display);
        }
        put_text(v, "\n");
        press_a_key(v);
        return;
    }
    clear_screen(v);
    put_formatted(v, "Thou hast %d potions and ", static_cast<int>(me.potions));
    put_formatted(v, "%u of thy guards are with thee.\n", static_cast<unsigned>(me.retinue));
    put_formatted(v, "Thou art located at %s\n", me.location.c_str());
    put_text(v, "\n");

    // The count is taken as a 16-bit unsigned number, so "-1" asks for more
    // knights than anyone has and is refused below.
    uint16_t escort = 0;
    if (me.retinue > 0) {
        put_text(v, "How many knights shall accompany thee? ");
        escort = static_cast<uint16_t>(read_amount(v, 6));
    }
    if (static_cast<int>(me.potions) - 1 < static_cast<int>(escort)) {
        put_text(v, "Thou hast not enough potions.\n");
        press_a_key(v);
        return;
    }
    if (me.retinue < escort) {
        put_text(v, "There are not that many warriors with thee!");
        press_a_key(v);
        return;
    }
    if (escort != me.retinue) {
        put_formatted(v, "Thou art leaving behind %u knights\n", static_cast<unsigned>(me.retinue - escort));
        put_text(v, "which could have been guarding thy fiefs!  They\n");
        put_text(v, "will likely seek employ elsewhere.\n");
    }

    Coordinate destination;
    for (;;) {
        put_text(v, "\n");
        center(v, "Where dost thou wish to go?");
        center(v, "Enter coordinate, A0-Z9");
        center(v, "(XX for menu, M5 for Camelot)");
        std::string entry;
        read_field(v, entry, 2);
        entry = upper_case(entry);
        if (entry == "XX") return;
        if (index_of(entry) >= 0) {
            destination = entry;
            break;
        }
    }
    put_text(v, "\n");
    put_formatted(v, "Thou hast chosen to travel to %s\n", destination.c_str());
    put_formatted(v, "along with %d of thy knights.\n", static_cast<int>(escort));
    put_formatted(v, "The trip will cost thee %d potions.\n", escort + 1);
    put_text(v, "Is this correct?    (Y)es\n");
    put_text(v, "                    (N)o\n");
    put_text(v, "                    (Q)uit to Menu  ");
    char answer = ask_choice(v, "ynq", 'n');
    put_text(v, "\n");
    if (answer != 'y') return;

    if (escort < me.retinue) add_to_garrison(here, me.retinue - escort);
    v.st.duel_fought = false;
    me.potions = static_cast<uint16_t>(me.potions - (escort + 1));
    me.retinue = escort;

    // A heavy purse turns the brew: the noble lands at random and some of the
    // knights arrive where they were meant to go.
    int spoil = 5 + random_below(v, 26);
    if (spoil < me.purse / 100) {
        Coordinate landed = random_square(v);
        center(v, format_line("My %s, the potion hath gone BAD!", v.st.caller_title.c_str()));
        center(v, format_line("Thou hast arrived at %s", landed.c_str()));
        unsigned lost = me.retinue / static_cast<unsigned>(random_below(v, 8) + 3);
        add_to_garrison(county_at(v, destination), lost);
        me.retinue = static_cast<uint16_t>(me.retinue - lost);
        if (lost > 0) {
            center(v, format_line("%u of thy knights went where they should have", lost));
            center(v, format_line("and only %u came with thee!", static_cast<unsigned>(me.retinue)));
        }
        press_a_key(v);
        set_color(v, 15);
        destination = landed;
    }
    me.location = destination;
    enter_square(v, false);
}

void old_man_warning(Visit& v) {
    // The flag is set at the end of the speech, so the warning is given at most once while this
    // visit state lasts.
    if (v.st.old_man_told) return;
    put_text(v, "\n");
    put_text(v, "\n");
    set_color(v, 15);
    center(v, "You come upon a familiar-looking old man squatting beside the road.  He");
    center(v, "beckons, and you stride over to him.  He speaks softly, so you bend to hear.");
    set_color(v, 2);
    center(v, "\"Thou art beset by dangers which thy enemies have placed upon thee,");
    center(v, "and before this day is done, misfortune may be thy doom.  It may be");
    center(v, format_line("too late already, but if thou shouldst travel to %s and type", v.st.wizard_square.c_str()));
    center(v, "W   (for (W)arlock), and if thy heart be strong and thy mind quick, thou");
    center(v, "mayest win a charm which might be of some comfort to thee in time of need.\"");
    set_color(v, 15);
    center(v, "You thank the old man and offer your purse.  He refuses it and hobbles away.");
    put_text(v, "\n");
    put_text(v, "\n");
    press_a_key(v);
    v.st.old_man_told = true;
}

} // namespace vd
