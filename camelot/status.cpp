// The status reports that close every arrival and answer the S command. The
// first report of a noble's day also settles the day's money (stipend against
// the retinue's wages) and keeps the map's fiefs in order; the ruler's report
// pays the royal army for every day turned over since the last payment and
// offers the abdication. Knights whose wages cannot be met desert.
#include "camelot/status.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "camelot/abdication.h"
#include "camelot/treasury.h"
#include "door/input.h"
#include "door/output.h"
#include "justice/penalties.h"
#include "quest/cities.h"
#include "records/wrap.h"

namespace vd {
namespace {

constexpr int kKnightPay = 10;      // gold per knight per day
constexpr int kDailyStipend = 200;  // gold a noble receives each day
constexpr int kLoyalGuards = 20;    // the palace guard never falls below this for want of pay

// The county a noble stands on, or none for a location that names no square.
CountyRecord* county_at(Visit& v, const std::string& square) {
    int index = index_of(square);
    return index < 0 ? nullptr : &v.k.counties[static_cast<std::size_t>(index)];
}

bool in_city_outside_camelot(Visit& v, const std::string& square) {
    CountyRecord* county = county_at(v, square);
    return county != nullptr && county->city && square != "M5";
}

// (shortfall + 9) / 10: one knight leaves for every ten gold, or part of it,
// unpaid. This counts unpaid knight-days, so it can be more than the knights
// there are; the message tells the knights that actually left.
int deserters_for(std::int32_t purse) { return static_cast<int>((-static_cast<std::int64_t>(purse) + 9) / 10); }

void put_desertion(Visit& v, int deserters) {
    put_text(v, "\n");
    put_text(v, "Thou hast not enough gold to pay all thy knights!\n");
    put_text(v, "The royal vaults are empty, thy purse is empty,\n");
    put_formatted(v, "and %d of thy knights walked out in disgust!\n", deserters);
}

void put_dragon(Visit& v, const char* found_format, const char* slain_text) {
    set_color(v, 140);
    if (v.st.dragon_hoard == 0) put_text(v, slain_text);
    else put_formatted(v, found_format, v.st.dragon_square.c_str());
}

// Every city's upkeep on the fiefs page, whoever holds it: a free city holds
// neither treasury nor guard, an unguarded city falls free, and a fief still
// held under the ruler's former Lord or Lady title is freed. Camelot and the
// dragon's lair are left alone, and so is a city the slain dragon left behind:
// it stays "The Dragon"'s, unguarded and filling its coffers, until a noble
// walks in and takes half of them.
void tidy_city(Visit& v, int index, CountyRecord& county) {
    if (index == kCamelotIndex) return;
    CityRecord& city = *county.city;
    bool lair = county.garrison == kDragonLairGarrison;
    if (city.owner.size() < 6 && !lair) {
        city.tax_on_hand = 0;
        county.garrison = 0;
    }
    if (county.garrison == 0 && city.owner.size() > 5 && city.owner != kDragonOwner) {
        city.owner.clear();
        city.tax_on_hand = 0;
    }
    if (!lair && v.st.ruler != nullptr) {
        const std::string& name = v.st.ruler->noble_name;
        if (city.owner == "Lord " + name || city.owner == "Lady " + name) {
            city.owner.clear();
            county.garrison = 0;
            city.tax_on_hand = 0;
        }
    }
}

// One of the noble's own fiefs: on the first report of the day a content city
// (its leaders spared) may lose a knight or two, and a fief left unguarded is
// retaken by its peasants. The line shows the rate as the daily accrual uses it.
void show_fief(Visit& v, CountyRecord& county) {
    CityRecord& city = *county.city;
    bool spared = (city.city_flags & kCityLeadersSpared) != 0;
    if (v.st.first_visit_today && spared) {
        int lost = random_below(v, 10) + 1;
        if (lost == 1 || lost == 2) {
            lost = std::min(lost, static_cast<int>(county.garrison));
            county.garrison = static_cast<std::int16_t>(county.garrison - lost);
            center(v, format_line("%d of thy knights in %s hath disappeared!", lost, county.county_name.c_str()));
        }
    }
    if (county.garrison == 0) {
        city.owner.clear();
        city.tax_on_hand = 0;
        center(v, format_line("** The peasants hath retaken %s!", county.county_name.c_str()));
    }
    int rate = spared ? city.tax_rate : city.tax_rate / 2;
    put_formatted(v, "%-16.16s %3.3s    Tax accrued: %4d    Knights: %5d    Tax rate: %3d\n",
                  county.county_name.c_str(), county.location.c_str(), city.tax_on_hand, county.garrison, rate);
}

void fiefs_page(Visit& v, const std::string& display) {
    set_color(v, 9);
    clear_screen(v);
    center(v, format_line("Here be the fiefs of %s", display.c_str()));
    center(v, "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");
    set_color(v, 15);
    bool any = false;
    for (int i = 0; i < kCountyCount; ++i) {
        CountyRecord& county = v.k.counties[static_cast<std::size_t>(i)];
        if (!county.city) continue;
        tidy_city(v, i, county);
        if (county.city->owner != display) continue;
        any = true;
        show_fief(v, county);
    }
    if (!any) {
        put_text(v, "\n");
        center(v, format_line("Thou hast no fiefs of thy own, m'%s.\n", v.st.caller_title.c_str()));
        put_text(v, "\n");
    }
    press_a_key(v);
    set_color(v, 15);
}

// The first report of a noble's day: the stipend in, the retinue's wages out of
// the vault, a deficit out of the purse, and knights for what is still owed.
// Returns true when knights deserted.
bool settle_noble_day(Visit& v) {
    PlayerRecord& me = v.k.me;
    int guard = v.k.counties[kCamelotIndex].garrison;
    put_text(v, "\n");
    put_formatted(v, "Gold pieces in the vault   :  %5ld\n", static_cast<long>(me.vault));
    put_text(v, "Thy daily stipend is       :    200\n");
    put_formatted(v, "Wages for thy retinue      :- %5ld\n", static_cast<long>(kKnightPay * me.retinue));
    me.vault = sub32(add32(me.vault, kDailyStipend), kKnightPay * me.retinue);
    int army = (v.st.ruler != nullptr ? v.st.ruler->retinue : 0) + guard;
    put_formatted(v, "The royal army numbers     :  %5u\n", static_cast<unsigned>(army));
    put_formatted(v, "The palace guard numbers   :  %5u\n", static_cast<unsigned>(guard));
    put_formatted(v, "The crown's tax rate is    :  %5d%%\n", crown_tax_rate(v));
    put_text(v, "\n");
    put_formatted(v, "Final balance in the Vault :  %5ld\n", static_cast<long>(me.vault));
    if (me.vault < 0) {
        me.purse = add32(me.purse, me.vault);
        put_text(v, "Thou hast a deficit, therefore thou must settle from thy purse.\n");
        me.vault = 0;
    }
    if (me.purse >= 0) return false;
    // A debt carried in from before can exceed the whole retinue; the retinue
    // empties rather than wrapping round to a host of knights.
    int deserters = std::min<int>(deserters_for(me.purse), me.retinue);
    me.purse = 0;
    put_desertion(v, deserters);
    me.retinue = static_cast<std::uint16_t>(me.retinue - deserters);
    put_text(v, "\n");
    return true;
}

// The royal army's pay for `days` unpaid days: out of the vault, then the
// purse; unpaid knights leave the retinue first, then the palace guard, which
// keeps its twenty loyal men whatever happens.
void pay_royal_army(Visit& v, int days) {
    PlayerRecord& me = v.k.me;
    CountyRecord& camelot = v.k.counties[kCamelotIndex];
    std::int32_t wages = mul32(mul32(kKnightPay, days), me.retinue + camelot.garrison);
    put_text(v, "The Palace Guard and the Royal Retinue are paid ten gold pieces per day.\n");
    put_formatted(v, "Wages for thy knights for %d days is :- %5ld\n", days, static_cast<long>(wages));
    me.vault = sub32(me.vault, wages);
    if (me.vault < 0) {
        me.purse = add32(me.purse, me.vault);
        put_text(v, "Thou hast a deficit in the vaults, therefore thou must settle from thy purse.\n");
        me.vault = 0;
    } else {
        put_formatted(v, "Final balance in the Vault :  %5ld\n", static_cast<long>(me.vault));
    }
    if (me.purse < 0) {
        int unpaid = deserters_for(me.purse);
        me.purse = 0;
        int retinue = me.retinue;
        int guard = camelot.garrison;
        bool loyal = false;
        if (unpaid <= retinue) {
            retinue -= unpaid;
        } else {
            guard -= unpaid - retinue;
            retinue = 0;
            if (guard < kLoyalGuards) {
                guard = kLoyalGuards;
                loyal = true;
            }
        }
        // The knights that left: never more than were there, and none of the
        // twenty loyal guards.
        int deserters = me.retinue - retinue + std::max(0, camelot.garrison - guard);
        put_desertion(v, deserters);
        if (loyal) {
            put_text(v, "Despite the lack of wages, twenty loyal guards have remained to defend Camelot\n");
            put_text(v, "from the forces of anarchy, urging you to act lest the city be forfeit.\n");
        }
        me.retinue = static_cast<std::uint16_t>(retinue);
        camelot.garrison = static_cast<std::int16_t>(guard);
        put_formatted(v, "Thy retinue is now %u and thy palace guard is %d\n", static_cast<unsigned>(me.retinue),
                      camelot.garrison);
        put_text(v, "\n");
    }
}

const char* knights_word(int count) { return count == 1 ? "knight" : "knights"; }

} // namespace

void noble_status(Visit& v) {
    PlayerRecord& me = v.k.me;
    // The review does its work once a visit; later reports go straight on.
    review_penalties(v);

    std::string display = noble_display_name(me);
    clear_screen(v);
    put_text(v, "\n\n");
    set_color(v, 12);
    center(v, "Status of " + display);
    put_text(v, "\n");
    set_color(v, 14);
    if (me.flags & kFlagAmuletHighwaymen) put_text(v, "You have an amulet to protect you from highwaymen.\n");
    if (me.flags & kFlagAmuletCutpurse) put_text(v, "You have an amulet to protect you from cutpurses.\n");
    put_text(v, "\n");

    int guarding = 0;
    for (const CountyRecord& county : v.k.counties)
        if (county.city && county.city->owner == display) guarding += county.garrison;
    set_color(v, 10);
    put_formatted(v, "Thy army consists of       : %u\n", static_cast<unsigned>(me.retinue + guarding));
    put_formatted(v, "Thy retinue consists of    : %u\n", static_cast<unsigned>(me.retinue));
    put_formatted(v, "Knights guarding thy fiefs : %u\n", static_cast<unsigned>(guarding));
    put_formatted(v, "Royal Guards in Camelot    : %d\n", v.k.counties[kCamelotIndex].garrison);
    put_formatted(v, "Thy potion inventory is    : %u\n", static_cast<unsigned>(me.potions));
    if (me.moves_used > kNobleMoves) me.moves_used = kNobleMoves;
    put_formatted(v, "Moves remaining today      : %u\n", static_cast<unsigned>(kNobleMoves - me.moves_used));
    put_formatted(v, "Jousts remaining today     : %u\n", static_cast<unsigned>(kDailyJousts - me.jousts_used));
    put_text(v, "\n");
    set_color(v, 13);
    center(v, format_line("Our Ruler is the Magnificent %s!", v.st.ruler_display.c_str()));
    put_text(v, "\n");
    press_a_key(v);

    fiefs_page(v, display);

    bool deserted = me.last_visit != v.st.today && settle_noble_day(v);
    if (!deserted) {
        if (me.vault < 0) me.vault = 0;
        put_text(v, "\n");
        put_formatted(v, "Thou hast in the vaults : %ld pieces of gold.\n", static_cast<long>(me.vault));
        put_formatted(v, "Thou hast in thy purse  : %ld pieces of gold.\n", static_cast<long>(me.purse));
        put_text(v, "\n");
    }

    put_dragon(v, "The DRAGON is at %s\n\n", "The DRAGON hast been SLAIN!\n\n");
    set_color(v, 15);

    if ((me.flags & kFlagConfined) && in_city_outside_camelot(v, me.location)) {
        me.location = "M5";
        put_text(v, "\n");
        put_text(v, "By Royal Decree, thou art confined to Camelot!\n");
    }
    CountyRecord* here = county_at(v, me.location);
    std::string where = format_line("Thou art at %s which is ", me.location.c_str());
    if (here != nullptr && here->city) where += "the city of ";
    if (here != nullptr) where += here->county_name;
    center(v, where);
    put_text(v, "\n");
    press_a_key(v);
    set_color(v, 15);

    if ((me.flags & kFlagBanished) && me.location == "M5") {
        put_text(v, "By Royal Decree, thou mayest not remain in Camelot!\n");
        press_a_key(v);
        set_color(v, 15);
    }

    if (in_city_outside_camelot(v, me.location)) visit_city(v);

    me.last_visit = v.st.today;
    v.st.hearings_done = !v.st.first_visit_today;
    v.st.first_visit_today = false;
}

void royal_status(Visit& v) {
    PlayerRecord& me = v.k.me;
    CountyRecord& camelot = v.k.counties[kCamelotIndex];
    CityRecord* crown = crown_city(v);

    if (me.purse < 0) me.purse = 0;
    me.flags &= static_cast<std::uint16_t>(~(kFlagHighwaymenOut | kFlagCutpurseOut));

    clear_screen(v);
    put_text(v, "\n\n");
    set_color(v, 9);
    center(v, "Status of the Royal Guard of");
    center(v, v.st.ruler_display);
    put_text(v, "\n");

    set_color(v, 10);
    put_formatted(v, "There are %u %s in thy retinue.\n", static_cast<unsigned>(me.retinue), knights_word(me.retinue));
    put_formatted(v, "Thou hast %d %s defending Camelot.\n", camelot.garrison, knights_word(camelot.garrison));
    put_formatted(v, "Thou hast set the tax rate at %d percent.\n", crown_tax_rate(v));
    put_formatted(v, "Thou hast a purse of %ld gold coins.\n", static_cast<long>(me.purse));
    put_formatted(v, "Thou hast %ld gold coins in the vault.\n", static_cast<long>(me.vault));
    put_formatted(v, "Thou hast collected %u presently useless potions.\n", static_cast<unsigned>(me.potions));
    put_formatted(v, "Thou hast %d moves and %d jousts remaining this day.\n", kRulerMoves - me.moves_used,
                  kDailyJousts - me.jousts_used);
    put_text(v, "\n");

    put_dragon(v, "\nThe DRAGON is at %s\n", "\nThe DRAGON hast been SLAIN!\n");
    press_a_key(v);
    set_color(v, 11);

    if (crown != nullptr && crown->tax_on_hand != 0) {
        pay_royal_army(v, crown->tax_on_hand);
        crown->tax_on_hand = 0;
    }

    me.flags &= static_cast<std::uint16_t>(~kFlagDayMark);
    v.dev.console->discard_keys();

    // With nobody else on the roster there is no one to take the crown, so
    // the abdication is not offered.
    if (v.st.roster_count > 1) {
        set_color(v, 15);
        put_text(v, "Dost thou wish to abdicate the throne?  (Y/N)  ");
        char first = ask_choice(v, "yn", 'n');
        put_text(v, "\n");
        if (first == 'y') {
            put_text(v, "\n");
            set_color(v, 14);
            put_text(v, "Are you SURE you want to abdicate? (Y/N) ");
            set_color(v, 15);
            if (ask_choice(v, "yn", 'n') == 'y') abdicate(v);
        }
    }

    put_text(v, "\n");
    put_formatted(v, "Thou art in %s\n", me.location.c_str());
    CountyRecord* here = county_at(v, me.location);
    std::string name = here != nullptr ? here->county_name : std::string();
    if (here != nullptr && here->city) put_formatted(v, "Which is the city of %s\n", name.c_str());
    else put_formatted(v, "Which is %s.\n", name.c_str());
    put_text(v, "\n");
    press_a_key(v);
    set_color(v, 15);
    v.st.first_visit_today = false;
}

} // namespace vd
