// The Knight Shoppe, the sorceress and the information broker, each reached
// from Camelot or, at black-market prices, from the market at the corners of
// the map. Every trade changes `me` (and, for a sale to the crown, Camelot's
// palace guard) in memory; only the public notice of a large sale is written
// at once.
#include "camelot/shops.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textlib.h"
#include "justice/pigeons.h"
#include "justice/thugs.h"
#include "kingdom/roster.h"
#include "records/wrap.h"

namespace vd {
namespace {

// Runs the trades in knights and potions and the paid enquiries about cities and nobles, as
// prompts on one Visit. The black market passes `from_market` as true to the same stall methods
// that serve Camelot, and that flag picks the prices, the offers and the buyer. A purchase gets
// its maximum from affordable and its count from read_purchase before purse or holdings change. A
// sale to the crown adds to Camelot's garrison, which counts against the limit on the next sale.
// The enquiries charge before they search, and tell information_broker whether a key pause is
// still due.
constexpr long kMaxCount = std::numeric_limits<std::uint16_t>::max();
// What the sorceress pays for a potion in either place. It equals her Camelot price and is 10
// below the market's 35; set higher than 25, it would let a noble buy in Camelot and sell at the
// market for a gain.
constexpr int kPotionValue = 25;
// The replies to a failed search spell out 200 and 500 in their text, so a change to either fee
// must be made there too.
constexpr int kCityFee = 200;
constexpr int kNobleFee = 500;

// How many of an item costing `price` the purse pays for, and the 16-bit
// count still has room for (a count past 65535 would wrap and lose them).
long affordable(std::int32_t purse, int price, std::uint16_t held) {
    // The smaller limit wins: with 1000 gold, a price of 20 and 65530 already held, the purse pays
    // for 50 but the count has room for 5, so the result is 5. Division rounds down, and an empty
    // or negative purse gives 0. `price` must not be zero.
    long by_purse = purse > 0 ? purse / price : 0;
    return std::min(by_purse, kMaxCount - held);
}

// Reads how many the caller buys at `price` apiece, at most `most`: the
// count, or -1 after the rebuke a negative or unaffordable answer earns.
long read_purchase(Visit& v, long most, int price) {
    long wanted = read_amount(v, 4);
    put_text(v, "\n");
    if (wanted < 0) {
        rebuke_jester(v);
        return -1;
    }
    // The product is widened first, since a large answer times the price could overflow a 32-bit
    // long. The test against `most` is needed as well: 6 knights at 20 cost just 120 of 1000 gold,
    // yet do not fit beside 65530 others. An answer of 0 passes both and is returned as a valid
    // count.
    if (static_cast<long long>(wanted) * price > v.k.me.purse || wanted > most) {
        rebuke_rogue(v);
        return -1;
    }
    return wanted;
}

// The ruler's retinue and Camelot's palace guard: the crown's knights.
int crown_knights(const Visit& v) {
    // With no ruler set, the palace guard counts alone.
    int retinue = v.st.ruler != nullptr ? v.st.ruler->retinue : 0;
    return retinue + v.k.counties[kCamelotIndex].garrison;
}

// Writes a menu line in three pieces so that the key to press stands out in its own colour. The
// newline has to come in `after`; the last choice leaves it out so that the answer is typed on the
// same line.
void choice_line(Visit& v, const char* before, char letter, const char* after) {
    set_color(v, 9);
    put_text(v, before);
    set_color(v, 14);
    put_text(v, std::string(1, letter));
    set_color(v, 9);
    put_text(v, after);
}

// The notice is on file before the key pause that precedes showing it.
void post_sale_notice(Visit& v, long sold) {
    PigeonMessage notice;
    notice.recipient = kPublicNotice;
    notice.date = v.st.today;
    notice.lines[0] = format_line("There hast been a sale of %s knights", std::to_string(sold).c_str());
    notice.lines[1] = format_line("to %s", v.st.ruler_display.c_str());
    notice.lines[2] = "at a price of ten gold coins apiece.";
    notice.lines[3] = "The following noble is a regal ally:";
    notice.sender = noble_display_name(v.k.me);
    post_pigeon(v, notice);
    press_a_key(v);
    put_text(v, "The following message hast been posted for all to see:\n");
    show_message(v, notice);
    put_text(v, "\n");
}

// The city enquiry; false when it returns before its closing key pause.
bool city_enquiry(Visit& v) {
    PlayerRecord& me = v.k.me;
    show_text(v, 1, "MAPMAKER", false);
    std::string entry;
    read_field(v, entry, 13);
    entry = upper_case(entry);

    int square = -1;
    if (entry.size() < 3) {
        square = index_of(entry);
        if (square < 0) return false;
    }
    if (!is_ruler(me)) {
        show_text(v, 0, "MAPBRIBE", false);
        if (ask_choice(v, "yn", 0) == 'n') return false;
        if (me.purse < kCityFee) {
            rebuke_rogue(v);
            press_a_key(v);
            return false;
        }
        me.purse -= kCityFee;
    }

    const CountyRecord* found = nullptr;
    if (square >= 0) {
        const CountyRecord& county = v.k.counties[static_cast<std::size_t>(square)];
        if (county.terrain != kTerrainCity || !county.city) {
            put_text(v, "Your Worship, there is no city at that location.\n");
            if (!is_ruler(me)) put_text(v, "but I thank thee for the 200 gold coins!\n");
            return true;
        }
        found = &county;
    } else {
        for (const CountyRecord& county : v.k.counties) {
            if (county.terrain == kTerrainCity && county.city && upper_case(county.county_name) == entry) {
                found = &county;
                break;
            }
        }
        if (found == nullptr) {
            put_text(v, "Your Worship, there is no such city in the kingdom.\n");
            return true;
        }
    }

    const CityRecord& city = *found->city;
    bool camelot = found->location == square_of(kCamelotIndex);
    put_text(v, "\n");
    if (!camelot && city.owner == noble_display_name(me)) show_text(v, 0, "FORFREE", false);
    put_text(v, "\n");
    set_color(v, 9);
    center(v, printable_text(found->county_name));
    center(v, format_line("Location : %s", found->location.c_str()));
    std::string owner = camelot ? v.st.ruler_display : city.owner.size() > 2 ? city.owner : "nobody";
    center(v, "Owner : " + printable_text(owner));
    center(v, format_line("Tax on hand : %d   Daily tax rate : %d", city.tax_on_hand, city.tax_rate));
    center(v, format_line("Guards defending the city : %d", found->garrison));
    return true;
}

bool noble_enquiry(Visit& v) {
    PlayerRecord& me = v.k.me;
    bool lady = v.st.caller_title == "Lady" || v.st.caller_title == "Queen";
    const char* relative = lady ? "little brother" : "mother";
    show_text(v, 0, "DENOFTHIEVES", false);
    put_formatted(v, "%s for a modest fee.  You\n", relative);
    put_text(v, "decline, concealing your disgust as best\n");
    put_text(v, "you can, inquiring for information about\n");
    put_formatted(v, "a person of noble birth.  \"My %s IS\n", relative);
    show_text(v, 0, "NOBLEBIRTH", false);
    if (is_ruler(me)) put_text(v, "No charge for you, your Highness\n");
    put_text(v, "\n");
    if (!is_ruler(me)) {
        put_text(v, "Art thou still interested?  ");
        if (ask_choice(v, "yn", 0) == 'n') return false;
        if (me.purse < kNobleFee) {
            rebuke_rogue(v);
            press_a_key(v);
            return false;
        }
    }

    put_text(v, "\n");
    put_text(v, "Enter the name exactly as it appears in\n");
    put_text(v, "the rankings (Don't forget to use Lord or Lady).\n");
    std::string entry;
    do {
        put_text(v, "Name : ");
        read_field(v, entry, 36);
        entry = upper_case(entry);
        put_text(v, "\n");
    } while (entry.rfind("LORD", 0) != 0 && entry.rfind("LADY", 0) != 0);
    // The fee is paid for the answer: a caller who leaves while still
    // spelling the name keeps it.
    if (!is_ruler(me)) me.purse -= kNobleFee;

    const PlayerRecord* target = nullptr;
    for (const PlayerRecord& noble : other_nobles(v)) {
        if (upper_case(noble_display_name(noble)) == entry) {
            target = &noble;
            break;
        }
    }
    if (target == nullptr) {
        put_text(v, "There is no such player!\n");
        if (!is_ruler(me)) put_text(v, "  But I thank thee for the 500 coins.\n");
    } else {
        bool male = (target->flags & kFlagMale) != 0;
        const char* pronoun = male ? "him" : "her";
        set_color(v, 10);
        put_formatted(v, "%s is at location %s with %u knights.\n", printable_text(noble_display_name(*target)).c_str(),
                      printable_text(target->location).c_str(), static_cast<unsigned>(target->retinue));
        put_formatted(v, "There are %ld gold coins upon %s,\n", static_cast<long>(target->purse), pronoun);
        put_formatted(v, "and %ld in the vault at Camelot.\n", static_cast<long>(target->vault));
        if (target->location == square_of(kCamelotIndex)) {
            put_formatted(v, "In Camelot that person is under the protection of the %s\n", v.st.ruler_title.c_str());
        } else if (!is_ruler(me)) {
            put_text(v, "All of it can be thine if thou canst prevail!\n");
            if (male != ((me.flags & kFlagMale) != 0)) {
                put_text(v, "Or mayhap thou hast a better notion of\n");
                put_formatted(v, "what thou wouldst like to do with %s. <nudge>\n", pronoun);
            }
        }
    }
    put_text(v, "\n");
    return true;
}

} // namespace

// Shows the menu until something other than ? is chosen, runs at most one stall and returns, so
// leaving a stall also leaves the market; r runs none. The flag that ? toggles sits in the player
// record, so it also decides whether the sorceress shows her MORGANA text.
void black_market(Visit& v) {
    PlayerRecord& me = v.k.me;
    for (;;) {
        set_color(v, 14);
        show_text(v, 1, "ATMARKET", false);
        set_color(v, 10);
        center(v, "THE CAPITALIST SHOPKEEPERS!");
        put_text(v, "\n");
        set_color(v, 11);
        if (me.flags & kFlagExpert)
            put_text(v, "\nChoices: h, k, p, r (? for full menu)  ");
        else
            show_text(v, 0, "BLACKMENU", false);
        set_color(v, 14);
        put_text(v, "\nEnter your selection : ");
        char choice = ask_choice(v, "hkpr?", 0);
        put_text(v, "\n");
        if (choice != '?') {
            if (choice == 'h') hire_thugs(v);
            else if (choice == 'k') knight_shoppe(v, true);
            else if (choice == 'p') sorceress(v, true);
            break;
        }
        me.flags ^= kFlagExpert;
    }
    if (carrier_lost(v)) leave_door(v);
}

// Quotes the terms and hands over to hire_knights or sell_knights; no gold changes hands here. The
// quoted prices are literal text, while those two methods work out their own from `from_market`
// and rank, so a price change touches both places. A ruler goes straight to hiring and is not
// offered a sale.
void knight_shoppe(Visit& v, bool from_market) {
    PlayerRecord& me = v.k.me;
    clear_screen(v);
    set_color(v, 12);
    center(v, "This is the Knight Shoppe");
    center(v, "Thy Royal Discount Mall for");
    center(v, "Loyal and Proven Heroes!");
    put_text(v, "\n");
    set_color(v, 9);
    put_formatted(v, "Thou hast %u of thy knights with thee,\n", static_cast<unsigned>(me.retinue));
    put_text(v, "and I see from the bulge in thy purse that\n");
    put_formatted(v, "thou art carrying %ld pieces of gold.\n", static_cast<long>(me.purse));
    put_text(v, "\n");

    if (is_ruler(me)) {
        put_text(v, "Royal Guards may be hired for 50 gold pieces, Your Majesty.\n");
        put_text(v, "\n");
        press_a_key(v);
        hire_knights(v, from_market);
        return;
    }

    put_formatted(v, "Knights may be hired for %s gold pieces up front\n", from_market ? "35" : "20");
    put_text(v, "and 10 gold pieces apiece per day.\n");
    if (from_market && me.retinue > 0) {
        put_text(v, "Or we will purchase knights of thy retinue for 25\n");
        put_text(v, "gold pieces each.  What wouldst thou do today?\n");
    } else {
        put_text(v, "Thy rejects may be sold into thy ruler's service\n");
        put_text(v, "for 10 gold pieces.  What wouldst thou do today?\n");
    }
    choice_line(v, "     (", 'H', ")ire Knights\n");
    choice_line(v, "     (", 'S', ")ell Knights\n");
    choice_line(v, " or e(", 'X', ")it the Shoppe?   ");
    char choice = ask_choice(v, "hsx", 0);
    put_text(v, "\n");
    if (choice == 'h') hire_knights(v, from_market);
    else if (choice == 's') sell_knights(v, from_market);
}

// Gold and retinue change together, and only after read_purchase accepts the answer. Place is
// tested before rank, so a ruler pays 35 at the market and 50 in Camelot. An answer of 0 simply
// reports the totals, and every path ends in the one key pause.
void hire_knights(Visit& v, bool from_market) {
    PlayerRecord& me = v.k.me;
    int price = from_market ? 35 : is_ruler(me) ? 50 : 20;
    put_text(v, "\n");
    long most = affordable(me.purse, price, me.retinue);
    if (most <= 0) {
        rebuke_rogue(v);
    } else {
        put_formatted(v, "How many knights wouldst thou hire?  (Max=%ld)   ", most);
        long wanted = read_purchase(v, most, price);
        if (wanted >= 0) {
            me.retinue = static_cast<std::uint16_t>(me.retinue + wanted);
            me.purse = sub32(me.purse, static_cast<std::int32_t>(wanted * price));
            put_text(v, "\n");
            put_formatted(v, "Thou hast %u %s attending thee\n", static_cast<unsigned>(me.retinue),
                          me.retinue <= 1 ? "knight" : "knights");
            put_formatted(v, "and thy purse containest %ld gold pieces\n", static_cast<long>(me.purse));
        }
    }
    press_a_key(v);
}

// The crown pays 10 and keeps its limits; the market pays 25, takes any number the seller holds
// and leaves the garrison alone. The answer is checked against the retinue before the ceiling
// trims it, so offering more than is held is refused, not cut down.
void sell_knights(Visit& v, bool from_market) {
    PlayerRecord& me = v.k.me;
    put_text(v, "\n");
    int crown = crown_knights(v);
    // The crown is tested before a number is asked for. Past this point it has at most 1999
    // knights, so there is room for at least 151 more.
    if (!from_market && crown >= kCrownSatisfied) {
        put_text(v, "The king hath a surfeit of knights, he is not buying today.\n");
        put_text(v, "\n");
        press_a_key(v);
        return;
    }
    if (from_market)
        put_text(v, "How many knights wouldst thou sell?   ");
    else
        put_formatted(v, "How many knights wouldst thou sell to %s?   ", printable_text(v.st.ruler_display).c_str());
    long sold = read_amount(v, 3);
    put_text(v, "\n");
    if (sold < 0) {
        rebuke_jester(v);
        press_a_key(v);
        return;
    }
    if (sold > me.retinue) {
        rebuke_rogue(v);
        press_a_key(v);
        return;
    }
    // A sale past the ceiling is trimmed, not refused: with 1990 crown knights, an offer of 200
    // becomes 2150 - 1990 = 160. `sold` itself is overwritten because the retinue, garrison,
    // payment and notice below must all use the trimmed number.
    if (!from_market && crown + sold > kCrownCeiling) {
        put_text(v, "\n");
        put_text(v, "The king already owns many knights.  He is only willing to purchase\n");
        sold = kCrownCeiling - crown;
        put_formatted(v, "%u from thee at this time.\n", static_cast<unsigned>(sold));
    }

    me.retinue = static_cast<std::uint16_t>(me.retinue - sold);
    if (!from_market) {
        // The knights join the palace guard, not the ruler's retinue. crown_knights counts both,
        // so repeated sales use up the same room.
        CountyRecord& camelot = v.k.counties[kCamelotIndex];
        camelot.garrison = static_cast<std::int16_t>(camelot.garrison + sold);
    }
    me.purse = add32(me.purse, static_cast<std::int32_t>(sold * (from_market ? 25 : 10)));
    put_formatted(v, "Thou hast %u %s attending thee\n", static_cast<unsigned>(me.retinue),
                  me.retinue == 1 ? "knight" : "knights");
    put_formatted(v, "and thy purse containest %ld gold pieces", static_cast<long>(me.purse));
    put_text(v, "\n");
    if (!from_market && sold >= kPublicSale) post_sale_notice(v, sold);
    press_a_key(v);
}

void sorceress(Visit& v, bool from_market) {
    PlayerRecord& me = v.k.me;
    clear_screen(v);

    if (!is_ruler(me)) {
        int price = from_market ? 35 : 25;
        long most = affordable(me.purse, price, me.potions);
        set_color(v, 12);
        center(v, "Thou art in the Chambers of the Sorceress");
        put_text(v, "\n");
        set_color(v, 9);
        if (!(me.flags & kFlagExpert)) show_text(v, 1, "MORGANA", false);
        if (most <= 0) {
            if (!from_market || me.potions == 0) {
                put_text(v, "Away with thee!  My mistress hast divined that thy purse hath little weight\n");
                put_text(v, "upon it!  Come back when thou wishest to do more than drool!\n");
            }
        } else {
            put_formatted(v, "Thou hast %u potions in thy possession.\n", static_cast<unsigned>(me.potions));
            put_formatted(v, "How many more potions (Max=%ld) dost thou want at %d gold\n", most, price);
            put_text(v, "pieces per potion?  My mistress predicted thou wouldst have\n");
            put_formatted(v, "%ld gold pieces with thee this visit.  ", static_cast<long>(me.purse));
            long wanted = read_purchase(v, most, price);
            if (wanted >= 0) {
                me.potions = static_cast<std::uint16_t>(me.potions + wanted);
                me.purse = sub32(me.purse, static_cast<std::int32_t>(wanted * price));
                set_color(v, 3);
                put_formatted(v, "Thou hast %u %s in thy possession.\n", static_cast<unsigned>(me.potions),
                              me.potions == 1 ? "potion" : "potions");
            }
        }
    }

    if (is_ruler(me) || from_market) {
        set_color(v, 9);
        put_formatted(v, "\n\n\n\"Ah, my %s,\" sayest Morgan la Fey, \"my magic hast told me that\n",
                      v.st.caller_title.c_str());
        put_text(v, "thou wouldst arrive this day.  Mayhaps thou wouldst permit me to purchase\n");
        put_formatted(v, "some potions, if thou hast more than thou shouldst need?  How many of thy %u\n",
                      static_cast<unsigned>(me.potions));
        put_formatted(v, "%s woulds't thou permit me to purchase at 25 gold pieces each?\"  ",
                      me.potions == 1 ? "potion" : "potions");
        long sold = read_amount(v, 4);
        put_text(v, "\n");
        set_color(v, 11);
        if (sold < 0) {
            rebuke_jester(v);
            rebuke_rogue(v);
        } else if (sold > me.potions) {
            rebuke_rogue(v);
        } else {
            me.potions = static_cast<std::uint16_t>(me.potions - sold);
            me.purse = add32(me.purse, static_cast<std::int32_t>(sold * kPotionValue));
            put_formatted(v, "\"Thou hast %u %s in thy possession.\n", static_cast<unsigned>(me.potions),
                          me.potions == 1 ? "potion" : "potions");
            put_formatted(v, "Thy purse containest %ld pieces of gold.\nFare thee well!\"\n", static_cast<long>(me.purse));
            set_color(v, 9);
            put_text(v, "Morgana dissipates into a fine, sparkling mist, which soon vanishes.\n");
            set_color(v, 15);
        }
    }
    press_a_key(v);
}

void information_broker(Visit& v) {
    clear_screen(v);
    put_text(v, "\n\n\n");
    center(v, format_line("Of what dost thou seek information, m'%s", v.st.caller_title.c_str()));
    center(v, " a (C)ity         ");
    center(v, " a (L)ord or Lady ");
    center(v, "or (Q)uit to menu?");
    char choice = ask_choice(v, "clq", 0);
    if (choice == 'q') return;
    // False means the caller backed out, gave a malformed square or has already had a pause, so
    // none is added.
    bool finished = choice == 'c' ? city_enquiry(v) : noble_enquiry(v);
    if (finished) press_a_key(v);
}

} // namespace vd
