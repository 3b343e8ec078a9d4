// The coronation after an overthrow. The old ruler is another noble of the
// roster; he plays on as a Lord or Lady in Camelot with purse, potions and
// retinue. The whole change of throne is made before a word of it is shown,
// so a hang-up while it is told leaves the kingdom crowned, never half so. The steps shared with abdication (the crown moved, the old fiefs
// given up, the pardon) are kingdom/crown.h's.
#include "quest/coronation.h"

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "justice/pigeons.h"
#include "kingdom/crown.h"
#include "kingdom/roster.h"
#include "kingdom/rulers_roll.h"
#include "quest/cities.h"
#include "records/wrap.h"

namespace vd {
namespace {

// Takes the placeholder King's record out of the roster; the records behind
// it move up one place. Only `me` may be pointed at meanwhile (the ruler).
void remove_placeholder(Visit& v) {
    int others = static_cast<int>(other_nobles(v).size());
    auto& roster = v.k.roster;
    for (int i = 0; i < others; ++i) {
        if (roster[static_cast<std::size_t>(i)].noble_name != kPlaceholderNobleName) continue;
        for (int j = i; j + 1 < others; ++j) roster[static_cast<std::size_t>(j)] = roster[static_cast<std::size_t>(j + 1)];
        roster[static_cast<std::size_t>(others - 1)] = PlayerRecord{};
        v.st.roster_count = static_cast<std::uint16_t>(v.st.roster_count - 1);
        return;
    }
}

} // namespace

CoronationNews settle_coronation(Visit& v) {
    PlayerRecord& me = v.k.me;
    PlayerRecord* old_ruler = v.st.ruler;
    CoronationNews news;
    news.old_display = v.st.ruler_display;

    CountyRecord& camelot = v.k.counties[kCamelotIndex];
    camelot.garrison = 0;
    if (old_ruler != nullptr) old_ruler->location = "M5";
    std::string former = move_crown(v, me);
    // The caller is addressed as the ruler from now on (the palace-guard
    // question speaks to the King or Queen).
    v.st.caller_title = v.st.ruler_title;
    me.purse = add32(me.purse, mul32(me.potions, 25));
    news.whisked = me.location != "M5";
    me.location = "M5";
    if (old_ruler != nullptr && old_ruler != &me && old_ruler->vault != 0) {
        news.vault_won = old_ruler->vault;
        me.vault = add32(me.vault, old_ruler->vault);
        old_ruler->vault = 0;
    }
    if (camelot.city) {
        camelot.city->owner = v.st.ruler_display;
        camelot.city->tax_rate = 10;
        camelot.city->tax_on_hand = 0;
    }
    news.rally = release_fiefs(v, former);
    for (CountyRecord& county : v.k.counties)
        if (!county.city && county.garrison == kPatrolGarrison) county.garrison = kPatrolKnights;
    if (news.rally > 0) camelot.garrison = static_cast<std::int16_t>(news.rally);

    if (news.old_display == kPlaceholderRuler) {
        remove_placeholder(v);
    } else {
        PigeonMessage notice;
        notice.recipient = news.old_display;
        notice.date = v.st.today;
        notice.lines = {"Your Grace, thou wast overthrown!", "But thou hast managed to escape with",
                        "thy purse and thy potions and thy", "retinue.  The new ruler's name is"};
        notice.sender = v.st.ruler_display;
        post_pigeon(v, notice);
    }

    general_pardon(v);
    append_ruler(v);

    PigeonMessage crier;
    crier.recipient = kPublicNotice;
    crier.date = v.st.today;
    std::size_t blank = news.old_display.find(' ');
    std::string untitled = blank == std::string::npos ? news.old_display : news.old_display.substr(blank + 1);
    crier.lines[0] = format_line("%s is ousted", untitled.c_str());
    crier.lines[1] = format_line("VIVA %s", v.st.ruler_display.c_str());
    crier.lines[2] = "All court cases pending, fines and other";
    crier.lines[3] = "punishments have been forgiven!";
    crier.sender = "The Town Crier";
    post_pigeon(v, crier);
    return news;
}

void tell_coronation(Visit& v, const CoronationNews& news) {
    clear_screen(v);
    put_text(v, "\n\n\n");
    set_color(v, 14);
    center(v, "THOU ART VICTORIOUS!");
    center(v, printable_text(news.old_display) + " is OVERTHROWN!");
    put_text(v, "\n");
    center(v, format_line("LONG LIVE %s!", printable_text(v.st.ruler_display).c_str()));
    put_text(v, "\n");
    center(v, "Thy former ruler hast escaped with purse, potions, and retinue intact!");
    put_text(v, "\n");
    if (news.whisked) center(v, "Thou art whisked back to Camelot for the coronation.");
    if (news.vault_won != 0) {
        center(v, format_line("Thou hast won %ld gold pieces which", static_cast<long>(news.vault_won)));
        center(v, "the former ruler foolishly left in the vault!");
        put_text(v, "\n");
    }
    if (news.rally > 0) center(v, "Thy guards abandon their former cities and rally in defense of Camelot.");
    press_a_key(v);
    set_city_guard(v);
}

void crown_new_ruler(Visit& v) { tell_coronation(v, settle_coronation(v)); }

} // namespace vd
