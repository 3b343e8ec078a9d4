// Riding into a city: the ruler's sheriff takes tribute in gold or knights
// (or meets the captain of a city that refuses), an owner empties his own
// coffers, and the G command posts guards with the captain's orders. The
// changes are made to the map and `me` in memory; only the pigeons to absent
// owners are written at once.
#include "quest/cities.h"

#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textlib.h"
#include "justice/pigeons.h"
#include "records/wrap.h"

namespace vd {
namespace {

// More guards than this make the sheriff take a tenth rather than a quarter.
constexpr int kManyGuards = 45;

// An owner is taken to exist when the text has two characters or more.
bool has_owner(const CityRecord& city) { return city.owner.size() >= 2; }

// The county the caller stands on when it is a city; null otherwise.
CountyRecord* city_here(Visit& v) {
    // A negative index means the location matches no county. It must be turned away before the
    // cast to size_t, which would turn it into a huge subscript.
    int index = index_of(v.k.me.location);
    if (index < 0) return nullptr;
    CountyRecord& county = v.k.counties[static_cast<std::size_t>(index)];
    // Both the terrain and the optional city record are checked, so a caller that gets a non-null
    // county may dereference county->city without testing it again.
    if (county.terrain != kTerrainCity || !county.city) return nullptr;
    return &county;
}

// The county must hold a city record, which city_here has already checked for visit_city. This
// runs before any gold or knights move, so the guard count shown is the one from before the visit.
void describe_city(Visit& v, const CountyRecord& county) {
    const CityRecord& city = *county.city;
    set_color(v, 14);
    put_text(v, "\n");
    center(v, format_line("This is the city of %s,", county.county_name.c_str()));
    set_color(v, 9);
    center(v, "A Modern Medieval Community which nets up to");
    center(v, format_line("%d in daily taxes for its owner, who is", city.tax_rate));
    if (has_owner(city)) {
        center(v, printable_text(city.owner));
        put_text(v, "\n");
        set_color(v, 140);
        // Exactly one guard reads "knight!", while every other count, zero included, reads
        // "knights!".
        center(v, format_line("It is defended by %d bold knight%s", county.garrison,
                              county.garrison == 1 ? "!" : "s!"));
        put_text(v, "\n");
    } else {
        center(v, "nobody");
    }
}

void ruler_visit(Visit& v, CountyRecord& county) {
    CityRecord& city = *county.city;
    PlayerRecord& me = v.k.me;

    PigeonMessage report;
    report.recipient = city.owner;
    report.date = v.st.today;
    report.lines[0] = v.st.ruler_display;
    report.lines[1] = format_line("visited %s at %s", county.county_name.c_str(), county.location.c_str());
    report.sender = "The Sheriff";

    bool may_take = has_owner(city) && (city.city_flags & (kCityRefusesTribute | kCityTributeTaken)) == 0 &&
                    me.retinue > 0;
    if (may_take && city.tax_on_hand > 0) {
        // The tribute changes hands before the mayor's speech.
        const int treasury = city.tax_on_hand;
        int share = (city.tax_on_hand + 2) / 4;
        city.tax_on_hand = static_cast<std::int16_t>(city.tax_on_hand - share);
        me.purse = add32(me.purse, share);
        city.city_flags |= kCityTributeTaken;
        report.lines[2] = format_line("and took %d gold pieces in tribute.", share);
        post_pigeon(v, report);
        set_color(v, 3);
        put_text(v, "\n\nUpon thy arrival, thou art greeted with a fanfare, and multi-hued petals\n");
        put_text(v, "are strewn in thy path.  The mayor presents you the key to the city, saying,\n");
        set_color(v, 14);
        put_formatted(v, "\"The city treasury containeth %d gold coins, Your Highness.\n", treasury);
        put_formatted(v, "And of course, %d of them belong to thee, as thy just taxes for allowing\n", share);
        put_text(v, "your loyal subjects the blessing of living within thy kingdom.\"\n");
        set_color(v, 3);
        put_text(v, "You accept the meager offering from this disagreeable toady, and shrug off\n");
        put_text(v, "his invitation to dinner, pleading urgent business of state.\n\n");
    } else if (may_take && county.garrison > 0) {
        int guards = county.garrison;
        const bool many = guards > kManyGuards;
        int taken = many ? (guards + 5) / 10 : (guards + 2) / 4;
        county.garrison = static_cast<std::int16_t>(many ? (guards * 9 - 5) / 10 : guards - taken);
        me.retinue = static_cast<std::uint16_t>(me.retinue + taken);
        city.city_flags |= kCityTributeTaken;
        report.lines[2] = format_line("and took %d knights in tribute.", taken);
        post_pigeon(v, report);
        if (many) {
            show_text(v, 0, "MANYKNIGHTS", false);
            put_text(v, "\n");
        } else {
            show_text(v, 1, "CITYKEY", false);
        }
    }

    // Nobody left to govern: the ruler pays for the city's upkeep out of pocket.
    if (city.tax_on_hand == 0 && county.garrison == 0 && (city.city_flags & kCityTributeTaken) == 0) {
        me.purse = sub32(me.purse, add32(me.purse, 2) / 4);
        city.city_flags |= kCityTributeTaken;
        show_text(v, 0, "NOLEADERS", false);
        put_text(v, "\n");
    }
    press_a_key(v);

    if ((city.city_flags & kCityRefusesTribute) != 0 && has_owner(city) && county.garrison != 0) {
        put_formatted(v, "The city coffers contain %d gold pieces, and there are %d guards present.\n",
                      city.tax_on_hand, county.garrison);
        set_color(v, 10);
        put_text(v, "The captain of the guard rides boldly up, and informs you that his master,\n");
        put_text(v, format_line("%s, refuses to pay even a single sou in\n", printable_text(city.owner).c_str()));
        put_text(v, "tribute to thee.  His knights stand prepared for battle if necessary.\n\n");
        set_color(v, 14);
        put_text(v, "His fiery eyes and scarred face assure you that he means business.\n\n");
        press_a_key(v);
    }
}

// A stranger sees the inn and leaves after one key. An owner goes on to collect the whole of the
// coffers, with a second pause at the end.
void noble_visit(Visit& v, CountyRecord& county) {
    CityRecord& city = *county.city;
    PlayerRecord& me = v.k.me;
    // The owner field holds a name with its title, such as "Lord Percival", so it is compared with
    // the caller's display name and not with the bare noble name.
    bool own = city.owner == noble_display_name(me);
    if (!own && (me.flags & kFlagExpert) == 0) show_text(v, 0, "INN", true);
    press_a_key(v);
    if (!own) return;

    put_text(v, "\n\n");
    set_color(v, 3);
    put_formatted(v, "Thy sheriff reports that the coffers containeth %d gold coins.\n", city.tax_on_hand);
    bool gold = city.tax_on_hand > 0;
    if (gold) put_text(v, "He offers them to you, and you place them in your purse.\n");
    // The bit is read and left as it is, so the owner's visit does not open the city to a second
    // tribute.
    if (city.city_flags & kCityTributeTaken) {
        put_formatted(v, "\nThe captain of the guard reports that the %s hast visited thy city\n",
                      v.st.ruler_title.c_str());
        // A ruler's title beginning with K gives "his"; any other title, or an empty one, gives
        // "her". The empty test comes first so that the first character is read only when there is
        // one.
        put_formatted(v, "already this day, and hast collected %s tribute.\n",
                      !v.st.ruler_title.empty() && v.st.ruler_title[0] == 'K' ? "his" : "her");
        put_text(v, "\n");
    }
    if (gold) {
        // The purse must be credited before the coffers are cleared, since the field being cleared
        // is the amount being paid.
        me.purse = add32(me.purse, city.tax_on_hand);
        city.tax_on_hand = 0;
        put_formatted(v, "Thy purse now containest %ld gold coins.\n", static_cast<long>(me.purse));
        put_text(v, "Good luck getting back to Camelot with it!\n");
    }
    press_a_key(v);
}

// Reads a guard count as the 16-bit number the record holds.
std::int16_t read_guard_count(Visit& v) { return static_cast<std::int16_t>(read_amount(v, 6)); }

// Pools the palace guard with the ruler's retinue and splits the total by the answer, asking again
// until the count can be met. No instructions are asked for, unlike in city_guard.
void palace_guard(Visit& v, CountyRecord& camelot) {
    PlayerRecord& me = v.k.me;
    // A negative count would shrink the pool below the ruler's own retinue, so it is raised to
    // zero before it is shown or added.
    if (camelot.garrison < 0) camelot.garrison = 0;
    for (;;) {
        put_formatted(v, "Your Highness, thou hast %d knights defending\n", camelot.garrison);
        put_formatted(v, "the palace, and %u in thy retinue.  How many\n", me.retinue);
        put_text(v, "wouldst thou have defending Camelot? ");
        std::int16_t n = read_guard_count(v);
        int available = me.retinue + camelot.garrison;
        // The answer is compared as unsigned, so -1 stands as 65535 and is refused here unless the
        // pool is that large. The sign test below catches any negative that gets past.
        if (static_cast<std::uint16_t>(n) > available) {
            put_formatted(v, "Thou hast not enough military to meet thy needs, my %s.\n", v.st.caller_title.c_str());
            press_a_key(v);
            continue;
        }
        if (n < 0) {
            put_formatted(v, "My %s, thy dry wit warmeth the soul like a desert sandstorm.\n",
                          v.st.caller_title.c_str());
            press_a_key(v);
            continue;
        }
        // Knights are moved, never made or lost: with 10 in the pool and 7 posted, 3 ride with the
        // ruler.
        me.retinue = static_cast<std::uint16_t>(available - n);
        camelot.garrison = n;
        return;
    }
}

void city_guard(Visit& v, CountyRecord& county) {
    PlayerRecord& me = v.k.me;
    CityRecord& city = *county.city;
    const char* title = v.st.caller_title.c_str();
    std::int16_t n;
    for (;;) {
        clear_screen(v);
        set_color(v, 9);
        center(v, format_line("Thou art in the city of %s", county.county_name.c_str()));
        center(v, format_line("along with %d knights in thy company.", me.retinue));
        center(v, format_line("There are %d knights on guard duty here.", county.garrison));
        set_color(v, 14);
        center(v, "How many guards wouldst thou have protecting thy city?");
        n = read_guard_count(v);
        put_text(v, "\n");
        if (static_cast<std::uint16_t>(n) > me.retinue + county.garrison) {
            put_formatted(v, "\nThou hast not enough military to meet thy needs, my %s.\n", title);
            press_a_key(v);
            continue;
        }
        if (n < 0) {
            put_formatted(v, "My %s, thy dry wit warmeth the soul like a desert sandstorm.\n", title);
            press_a_key(v);
            continue;
        }
        break;
    }
    me.retinue = static_cast<std::uint16_t>(me.retinue + county.garrison - n);
    county.garrison = n;
    put_text(v, "\n");
    put_formatted(v, "Thou hast %d guards attending thy city\n", county.garrison);
    put_formatted(v, "and thy vassals shall provide their wages.  Thou hast %u\n", me.retinue);
    put_formatted(v, "%s to attend thee upon thy journey.\n", me.retinue == 1 ? "knight" : "knights");
    press_a_key(v);

    // New orders replace the old: a city left unguarded pays tribute again.
    city.city_flags &= kCityTributeTaken | kCityLeadersSpared;
    if (n > 0) {
        for (;;) {
            set_color(v, 9);
            put_formatted(v, "\n\"My %s,\" asks thy captain.  What are thy instructions?  Shall we\n", title);
            put_formatted(v, "       1. Pay tribute if the %s should visit\n", v.st.ruler_title.c_str());
            put_text(v, "or     2. Refuse to pay, and defend the city with our lives?  ");
            set_color(v, 14);
            put_text(v, "(Enter 1 or 2) ");
            std::string answer;
            read_field(v, answer, 1);
            put_text(v, "\n");
            if (answer == "2") {
                city.city_flags |= kCityRefusesTribute;
                put_formatted(v, "Very well, my %s.  We will defend thy coffers to the death!\n\n", title);
            } else if (answer == "1") {
                put_formatted(v, "\"As you wish, m'%s.\"  He turns his back on you and walks away.\n\n", title);
            } else {
                continue;
            }
            press_a_key(v);
            break;
        }
    }
    set_color(v, 15);
}

} // namespace

void visit_city(Visit& v) {
    // Reset before the early return, so it is cleared on open country and at Camelot as well.
    v.st.rival_met = false;
    CountyRecord* county = city_here(v);
    if (county == nullptr || index_of(county->location) == kCamelotIndex) return;
    describe_city(v, *county);
    set_color(v, 3);
    if (is_ruler(v.k.me))
        ruler_visit(v, *county);
    else
        noble_visit(v, *county);
}

void set_city_guard(Visit& v) {
    CountyRecord* county = city_here(v);
    if (county == nullptr) return;
    // Camelot passes city_here like any other city, so it needs this separate test. A ruler can
    // post guards there and nowhere else, and gets no message in other cities.
    bool at_camelot = v.k.me.location == "M5";
    if (is_ruler(v.k.me)) {
        if (at_camelot) palace_guard(v, *county);
        return;
    }
    // Only an owner posts guards; Camelot's guard is the crown's.
    if (at_camelot || county->city->owner != noble_display_name(v.k.me)) return;
    city_guard(v, *county);
}

// Changes no record: it shows the scene and hands the choice back, and the caller has to store the
// result. The tax figures are for display.
bool leader_fate(Visit& v, std::int16_t tax_rate) {
    const char* title = v.st.caller_title.c_str();
    show_text(v, 1, "LEADERFATE", false);
    put_text(v, "\n");
    put_formatted(v, "\"Oh, spare them, spare them, merciful %s!\"\n", title);
    show_text(v, 1, "ROTINHELL", false);
    set_color(v, 14);
    put_text(v, "What wilt thou do?     (K)ill them\n");
    put_text(v, "                  or   (S)pare them   ");
    char choice = ask_choice(v, "ks", 0);
    put_text(v, "\n");
    bool spared = choice == 's';
    if (!spared) {
        set_color(v, 12);
        put_text(v, "Their blood runs rivulets in the earth, staining thy boots.\n");
        // Integer division drops the half, so a rate of 25 is announced as 12.
        put_formatted(v, "Thou mayest collect %d GP's in taxes each day thou visit,\n", tax_rate / 2);
        put_text(v, "for as long as thou canst keep this city in thy name.\n");
    } else {
        set_color(v, 11);
        show_text(v, 0, "PIGEONS", false);
        put_formatted(v, "%d GP's in taxes each day you visit, for\n", tax_rate);
        put_text(v, "as long as thou canst keep this city.\n");
    }
    set_color(v, 15);
    return spared;
}

} // namespace vd
