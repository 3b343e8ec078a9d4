// The royal treasury: the Regent's tax rate, the vault where every noble keeps
// savings, and the Taxman at the gate. The Taxman values a departing noble's
// holdings (the vault at half, knights at 10 gold, declared potions at 25),
// then collects from the vault, the purse, the retinue and the potions, in
// that order; gold and potions go to the ruler, knights to the palace guard.
// Every sum is kept in the widths of the stored fields and wraps as they do.
#include "camelot/treasury.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textlib.h"
#include "records/wrap.h"

namespace vd {
namespace {

constexpr int kTopRate = 50;
constexpr int kStartledBelow = 10;   // the Regent fears for his purse below this rate
constexpr int kKnightValue = 10;     // gold a knight counts for, and pays off
constexpr int kPotionValue = 25;     // gold a declared potion counts for, and pays off
constexpr int kLabelWidth = 65;      // valuation lines: label padded, then the amount
constexpr int kTaxLabelWidth = 64;

const char* crown_word(const PlayerRecord* ruler) {
    return ruler != nullptr && (ruler->flags & kFlagMale) == 0 ? "Queen" : "King";
}

// The share of the noble's fiefs, in whole percent, that refuse the crown its
// tribute; 0 for a noble without fiefs.
int tribute_surcharge(Visit& v, const std::string& display) {
    int fiefs = 0, refusing = 0;
    for (const CountyRecord& county : v.k.counties) {
        if (!county.city || county.city->owner != display) continue;
        ++fiefs;
        if (county.city->city_flags & kCityRefusesTribute) ++refusing;
    }
    return refusing == 0 ? 0 : refusing * 100 / fiefs;
}

void put_valuation(Visit& v, const std::string& label, std::int64_t amount) {
    put_formatted(v, "%-*s%6ld\n", kLabelWidth, label.c_str(), static_cast<long>(amount));
}

} // namespace

CityRecord* crown_city(Visit& v) {
    CountyRecord& camelot = v.k.counties[kCamelotIndex];
    return camelot.city ? &*camelot.city : nullptr;
}

int crown_tax_rate(Visit& v) {
    CityRecord* crown = crown_city(v);
    return crown != nullptr ? crown->tax_rate : 0;
}

void set_tax_rate(Visit& v) {
    clear_screen(v);
    set_color(v, 14);
    put_text(v, "\n");
    long rate = 0;
    for (;;) {
        put_text(v, "\"Your Highness,\" saith thy Regent, \"Prithee enter the rate of taxation,\n");
        put_text(v, "between 0 and 50 percent\" ");
        rate = read_amount(v, 2);
        if (rate > kTopRate) {
            set_color(v, 9);
            show_text(v, 0, "TOOMUCH", false);
            set_color(v, 14);
        } else if (rate < 0) {
            set_color(v, 9);
            put_text(v, "Be serious, your highness!  We haven't enough coins to GIVE AWAY!\n\n");
            set_color(v, 14);
        } else {
            break;
        }
    }
    if (CityRecord* crown = crown_city(v)) crown->tax_rate = static_cast<std::int16_t>(rate);
    if (rate < kStartledBelow) put_text(v, "Your Regent is startled, fearing his purse will never be full again.\n");
    put_formatted(v, "\"Very well, Your Majesty, the tax rate is now %d percent.\"\n\n", static_cast<int>(rate));
    press_a_key(v);
}

void visit_vault(Visit& v) {
    PlayerRecord& me = v.k.me;
    clear_screen(v);
    put_text(v, "\n\n\n");
    set_color(v, 14);
    show_text(v, 0, "VAULT", true);
    set_color(v, 9);
    put_text(v, "A scribe approaches and presents thee\n");
    put_text(v, "a tally sheet which reads as follows:\n");
    put_text(v, "\n");
    set_color(v, 3);
    put_text(v, printable_text(noble_display_name(me)));
    put_text(v, "\n");
    put_formatted(v, "Thou hast %ld gold coins here\n", static_cast<long>(me.vault));
    put_formatted(v, "Thou hast %ld gold coins in thy purse\n", static_cast<long>(me.purse));
    set_color(v, 14);
    put_text(v, "How many gold coins dost thou wish to have\n");
    put_text(v, "in thy purse when thou dost depart?  ");
    long amount = read_amount(v, 5);
    put_text(v, "\n");

    std::int64_t total = std::int64_t{me.vault} + me.purse;
    if (amount < 0 || amount > total) {
        put_text(v, "\n");
        set_color(v, 12);
        show_text(v, 0, "STUNNED", false);
        put_text(v, "\n");
        press_a_key(v);
        return;
    }
    me.vault = wrap32(total - amount);
    me.purse = static_cast<std::int32_t>(amount);
    put_text(v, "\n");
    put_formatted(v, "Thou hast %ld gold coins in thy purse\n", amount);
    put_formatted(v, "and we shall faithfully guard the remaining %ld\n", static_cast<long>(me.vault));
    put_text(v, "in thy best interests.\n");
    put_text(v, "\n");
    press_a_key(v);
}

void taxman(Visit& v) {
    PlayerRecord& me = v.k.me;
    // A kingdom always has a ruler once arrival is done; should the pointer be
    // missing all the same, what is collected goes nowhere rather than astray.
    PlayerRecord nobody;
    PlayerRecord& ruler = v.st.ruler != nullptr ? *v.st.ruler : nobody;
    const char* crown = crown_word(v.st.ruler);
    int rate = crown_tax_rate(v);
    CountyRecord& camelot = v.k.counties[kCamelotIndex];

    set_color(v, 10);
    put_text(v, "As you attempt to leave Camelot, you are accosted by a platoon of the\n");
    put_formatted(v, "%s's guard led by a ruthless scoundrel known only as The Taxman, who saith\n", crown);
    set_color(v, 11);
    put_text(v, "\"Camelot is pleased to offer you its hospitality, but now you must assist in\n");
    put_formatted(v, "paying for its maintenance and protection.  The %s hath set a tax rate of\n", crown);
    put_formatted(v, "%d%%, so let us now make an inventory of thy holdings.\"\n\n", rate);

    int surcharge = tribute_surcharge(v, noble_display_name(me));
    if (surcharge > 0) {
        set_color(v, 14);
        put_text(v, "One of The Taxman's guards seems to recognize you and walks over to whisper\n");
        put_formatted(v, "in his ear.  \"AHA!\" The Taxman shouts, \"I hear that %d%% of thy holdings\n", surcharge);
        put_text(v, "doth not pay tribute!  Thine own tax is now increased by a like percent!\"\n\n");
    }

    // Potions are declared unless two or more knights are there to hide them;
    // now and then one of those knights fumbles a potion under the Taxman's nose.
    set_color(v, 7);
    bool declared = me.retinue < 2;
    const bool potion_story = !declared && me.potions > 0;
    if (potion_story) {
        if (random_below(v, 12) != 0) {
            show_text(v, 0, "ALERTGUARDS", false);
        } else {
            show_text(v, 0, "KLUTZ", false);
            set_color(v, 11);
            put_text(v, "\"At least that's one potion you won't have to declare!\" he laughs.\n\n");
            me.potions = static_cast<std::uint16_t>(me.potions - 1);
            declared = true;
        }
    }

    // With a surcharge or a story of potions, the speech and the reckoning
    // that follows are taller than the screen: the reckoning starts a page.
    if (surcharge > 0 || potion_story) press_a_key(v);
    set_color(v, 14);
    std::int64_t potion_worth = declared ? std::int64_t{kPotionValue} * me.potions : 0;
    std::int32_t total = wrap32(me.vault / 2 + std::int64_t{me.purse} + std::int64_t{kKnightValue} * me.retinue +
                                potion_worth);
    put_text(v, "Thou hast the following wealth:\n");
    put_valuation(v, format_line("In the vault, %ld gold pieces taxed at half rate make ", static_cast<long>(me.vault)),
                  me.vault / 2);
    if (declared && me.potions > 0)
        put_valuation(v, format_line("Thy potions number %u and at 25 GPs each have worth of ",
                                     static_cast<unsigned>(me.potions)),
                      potion_worth);
    put_valuation(v, format_line("Thy retinue of %u knights measured at 10 GPs each is worth ",
                                 static_cast<unsigned>(me.retinue)),
                  std::int64_t{kKnightValue} * me.retinue);
    put_formatted(v, "The contents of thy purse amount to                              %6s\n",
                  std::to_string(me.purse).c_str());
    put_text(v, "                                                               ~~~~~~~~~\n");

    std::int32_t tax = wrap32(std::int64_t{total} * rate) / 100;
    put_formatted(v, "%-*s%7ld\n\n", kTaxLabelWidth,
                  format_line("Thy tax is %ld gold pieces, based on a total of          ", static_cast<long>(tax)).c_str(),
                  static_cast<long>(total));

    if (surcharge > 0 && tax != 0) {
        set_color(v, 12);
        tax = wrap32(std::int64_t{tax} * (100 + surcharge)) / 100;
        put_formatted(v, "Increased by %d%%, that cometh to %ld gold pieces!\n", surcharge, static_cast<long>(tax));
        set_color(v, 15);
    }

    // What the noble owes is taken from the vault even when it is nothing, so
    // the noble always hears where the tax went. The whole tax is collected
    // before a word of it is told: a hang-up while it is told never leaves
    // part of it unpaid.
    std::vector<std::string> told;
    std::int64_t owed = tax;
    if (me.vault >= owed) {
        told.push_back(format_line("The tax will be deducted from thy account in the %s's vaults.\n", crown));
        me.vault = wrap32(me.vault - owed);
        ruler.vault = wrap32(ruler.vault + owed);
        owed = 0;
    } else {
        told.push_back(format_line("You haven't enough money in the %s's vault to pay thy taxes.\n", crown));
        owed -= me.vault;
        ruler.vault = wrap32(std::int64_t{ruler.vault} + me.vault);
        me.vault = 0;
    }

    if (me.purse < owed) {
        told.push_back("There is not enough cash in thy purse to pay what thou still owest!\n");
        told.push_back(format_line("So we must impress some of your knights into the service of the %s!\n", crown));
        owed -= me.purse;
        ruler.purse = wrap32(std::int64_t{ruler.purse} + me.purse);
        me.purse = 0;
    } else if (owed != 0) {
        me.purse = wrap32(me.purse - owed);
        told.push_back(format_line("Thou hast now no money in the vault, and %ld gold pieces in thy purse.\n",
                                   static_cast<long>(me.purse)));
        ruler.purse = wrap32(ruler.purse + owed);
        owed = 0;
    }

    std::int64_t retinue_worth = std::int64_t{kKnightValue} * me.retinue;
    if (retinue_worth < owed) {
        told.push_back("Thou hast not enough knights in thy retinue to pay what thou still owest!\n");
        told.push_back("So we must confiscate some of thy potions as well!\n");
        owed -= retinue_worth;
        camelot.garrison = wrap16(camelot.garrison + me.retinue);
        me.retinue = 0;
    } else if (owed != 0) {
        int knights = static_cast<int>((owed + kKnightValue - 1) / kKnightValue);
        camelot.garrison = wrap16(camelot.garrison + knights);
        me.retinue = static_cast<std::uint16_t>(me.retinue - knights);
        owed = 0;
        told.push_back(format_line("Thou hast now no money, and %d knights in thy retinue.\n", me.retinue));
    }

    if (owed != 0) {
        // Never more than the noble carries: an unsigned count taken below
        // zero would hand the noble a chest of potions instead.
        std::int64_t wanted = (owed + kPotionValue - 1) / kPotionValue;
        std::uint16_t taken = static_cast<std::uint16_t>(std::min<std::int64_t>(wanted, me.potions));
        me.potions = static_cast<std::uint16_t>(me.potions - taken);
        ruler.potions = static_cast<std::uint16_t>(ruler.potions + taken);
        told.push_back(format_line("Thou now hast no money, no retinue, and %d potions.\n", me.potions));
    }
    for (const std::string& line : told) put_text(v, line);

    put_text(v, "Have a pleasant journey!\n\n");
    press_a_key(v);
}

} // namespace vd
