// The Camelot menu as a table of letters with what each does for the ruler
// and for any other noble; the refusals that belong to the menu itself (the
// ruler's grievance and war on himself, a war with too few knights, leaving
// while confined) live here beside the table.
#include "visit/camelot_menu.h"

#include "camelot/arena.h"
#include "camelot/beggar.h"
#include "camelot/map.h"
#include "camelot/rankings.h"
#include "camelot/shops.h"
#include "camelot/status.h"
#include "camelot/treasury.h"
#include "door/input.h"
#include "door/output.h"
#include "door/textlib.h"
#include "justice/court_results.h"
#include "justice/grievance.h"
#include "justice/penalties.h"
#include "justice/pigeons.h"
#include "justice/thugs.h"
#include "quest/battle.h"
#include "visit/lifecycle.h"
#include "visit/command.h"
#include "visit/questing_menu.h"

namespace vd {
namespace {

void refuse_royal_grievance(Visit& v) {
    put_text(v, "\nYour Majesty, only thy subjects may bring a grievance before thee.\n");
    press_a_key(v);
}

void refuse_war_on_self(Visit& v) {
    put_text(v, "Art Thou MAD?  Thou canst not make war upon THYSELF!\n");
    press_a_key(v);
}

void war_on_camelot(Visit& v) {
    if (v.k.me.retinue <= 14) {
        put_text(v, "Thou canst not attack the castle with less than 15 knights!\n");
        press_a_key(v);
        return;
    }
    if (fight_battle(v, v.st.ruler_display)) press_a_key(v);
}

void set_out_on_quest(Visit& v) {
    v.st.desert_streak = 0;
    if (v.k.me.flags & kFlagConfined) {
        put_text(v, "\nThou are accosted by the royal guard, and informed that thou art not\n");
        put_text(v, "permitted to leave Camelot until thy sentence of confinement is ended.\n\n");
        press_a_key(v);
        return;
    }
    if (!is_ruler(v.k.me)) taxman(v);
    // The Taxman's work is done; the questing menu's commands hold the
    // kingdom each for themselves.
    end_command(v);
    questing_menu(v);
}

void nothing(Visit&) {}

struct CamelotCommand {
    char key;
    void (*for_ruler)(Visit&);
    void (*for_noble)(Visit&);
};

const CamelotCommand kCommands[] = {
    {'a', [](Visit& v) { topic_menu(v, "vd2/instruct.vdl"); }, [](Visit& v) { topic_menu(v, "vd2/instruct.vdl"); }},
    {'c', show_court_results, show_court_results},
    {'d', send_pigeon, send_pigeon},
    {'e', options_menu, options_menu},
    {'f', pay_fines, pay_fines},
    {'g', refuse_royal_grievance, file_grievance},
    {'h', hire_thugs, hire_thugs},
    {'i', information_broker, information_broker},
    {'j', tilting_arena, tilting_arena},
    {'k', [](Visit& v) { knight_shoppe(v, false); }, [](Visit& v) { knight_shoppe(v, false); }},
    {'l', show_rulers_roll, show_rulers_roll},
    {'m', show_map, show_map},
    {'p', [](Visit& v) { sorceress(v, false); }, [](Visit& v) { sorceress(v, false); }},
    {'q', set_out_on_quest, set_out_on_quest},
    {'r', show_rankings, show_rankings},
    {'s', royal_status, noble_status},
    {'t', set_tax_rate, nothing},
    {'v', visit_vault, visit_vault},
    {'w', refuse_war_on_self, war_on_camelot},
    {'x', [](Visit& v) { leave_door(v); }, [](Visit& v) { leave_door(v); }},
};

constexpr const char* kAllowed = "acdefghijklmpqrstvwx?";

void title_lines(Visit& v) {
    set_color(v, 2);
    center(v, "THOU ART IN CAMELOT");
    set_color(v, 3);
    center(v, format_line("Ruled by the Magnificent %s!", v.st.ruler_display.c_str()));
    check_time_left(v);
}

// The beggar never comes on two passes in a row: the pass after he appears
// skips the roll.
void maybe_beggar(Visit& v) {
    if (v.st.beggar_rest) {
        v.st.beggar_rest = false;
        return;
    }
    if (random_below(v, 12) != 0) return;
    // He keeps away while another caller holds the kingdom: nobody waits
    // for a beggar.
    if (!run_command_if_free(v, [&] { beggar(v); })) return;
    title_lines(v);
}

void command_list(Visit& v) {
    PlayerRecord& me = v.k.me;
    bool ruler = is_ruler(me);
    bool forty = (me.flags & kFlagForty) != 0;
    if (me.flags & kFlagExpert) {
        put_text(v, "\n");
        put_text(v, "Commands: S,F,G,C,R,Q,M,I,K,V,J,P,D,H,X,A,L,E");
        put_text(v, ruler ? ",T" : ",W");
        put_text(v, " (? for help)");
        put_text(v, "\n");
        return;
    }
    show_file(v, forty ? "vd2/mainmenu.vdl" : "vd2/widemenu.vdl");
    if (ruler) put_text(v, forty ? "     (T)  Set the Tax Rate in Camelot\n" : "   (T)  Set the Tax Rate in Camelot\n");
}

// One drawing of the screen and one command; true when the command was `?`,
// which asks for a whole new pass at once.
bool one_pass(Visit& v) {
    clear_screen(v);
    if (hang_up_known(v)) leave_door(v);
    title_lines(v);
    maybe_beggar(v);
    set_color(v, 15);
    center(v, "Which of these wondrous things wouldst thou choose to do?");
    command_list(v);
    put_text(v, "Enter your selection : ");
    char key = ask_choice(v, kAllowed, 0);
    put_text(v, "\n");
    if (key == '?') {
        run_command(v, [&] { v.k.me.flags ^= kFlagExpert; });
        return true;
    }
    for (const CamelotCommand& c : kCommands) {
        if (c.key != key) continue;
        // Ruler or not is decided on the kingdom as it stands once the
        // command holds it.
        run_command(v, [&] { (is_ruler(v.k.me) ? c.for_ruler : c.for_noble)(v); });
        break;
    }
    return false;
}

} // namespace

void camelot_menu(Visit& v) {
    // `?` runs a whole new pass; looping instead of recursing keeps the stack
    // flat however often the caller toggles.
    while (one_pass(v)) {
    }
    if (carrier_lost(v)) leave_door(v);
}

} // namespace vd
