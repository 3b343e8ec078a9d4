// One visit from start to end: start-up in its fixed order, the main loop
// between the Camelot and questing menus, and the save on the way out. The
// three ways out (door/visit.cpp) unwind to run_visit() by throwing VisitEnd,
// so destructors run and the terminal is restored whichever way the visit ends.
#include "visit/lifecycle.h"

#include <cmath>
#include <cstdio>

#include "camelot/rankings.h"
#include "door/dropfile.h"
#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "justice/court.h"
#include "justice/court_files.h"
#include "justice/thugs.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/save.h"
#include "kingdom/transaction.h"
#include "records/player.h"
#include "visit/arrival.h"
#include "visit/camelot_menu.h"
#include "visit/command.h"
#include "visit/questing_menu.h"

namespace vd {

void save_at_leaving(Visit& v) {
    if (v.hold != KingdomHold::per_command) {
        write_stats_files(v);
        save_kingdom(v);
        prune_thugs(v);
        return;
    }
    // Left between commands (a hang-up at a menu, the time run out): the
    // leaving takes the kingdom itself. A caller who hangs up while waiting
    // for it leaves at once; every command before was saved when it ended.
    if (!kingdom_held(v)) {
        KingdomTaken taken = take_kingdom(v);
        if (taken == KingdomTaken::hung_up) return;
        if (taken == KingdomTaken::noble_gone) {
            release_kingdom(v);
            return;
        }
    }
    write_stats_files(v);
    prune_thugs(v);
    // The visit's last save leaves the caller's record at the end of the roster.
    commit_kingdom(v, true);
}

void options_menu(Visit& v) {
    PlayerRecord& me = v.k.me;
    for (;;) {
        clear_screen(v);
        put_text(v, "\n\n\n");
        set_color(v, 10);
        center(v, "Enter the Option to Change");
        put_text(v, "\n");
        set_color(v, 15);
        center(v, (me.flags & kFlagExpert) ? "X   Expert mode, currently set to ON      "
                                           : "X   Expert mode, currently set to OFF     ");
        center(v, format_line("L   Length of a line, currently set to %s ",
                              (me.flags & kFlagForty) ? "40" : "80"));
        center(v, (me.flags & kFlagAnsi) ? "A   ANSI mode, currently set to ON        "
                                         : "A   ANSI mode, currently set to OFF       ");
        center(v, "Q   Quit                                  ");
        set_color(v, 14);
        put_text(v, "\n");
        put_text(v, "Enter selection : ");
        char choice = ask_choice(v, "xlaq", 0);
        put_text(v, "\n");
        switch (choice) {
        case 'x': me.flags ^= kFlagExpert; break;
        case 'l': me.flags ^= kFlagForty; break;
        case 'a':
            me.flags ^= kFlagAnsi;
            v.st.ansi = !v.st.ansi;
            break;
        default: return;
        }
    }
}

namespace {

void take_today(Visit& v) {
    int year = 0, month = 0, day = 0;
    v.dev.clock->date(year, month, day);
    v.st.today = mdyy(year, month, day);
}

[[noreturn]] void main_loop(Visit& v) {
    for (;;) {
        set_color(v, 15);
        if (v.st.remote && carrier_lost(v)) leave_door(v);
        refresh_kingdom(v);
        v.st.current_square = v.k.me.location;
        if (!v.st.hearings_done && !(v.k.me.flags & kFlagRuler) && v.st.current_square == "M5")
            run_command(v, [&] {
                // Taken afresh: another caller may have crowned this noble meanwhile.
                if (!v.st.hearings_done && !(v.k.me.flags & kFlagRuler) && v.k.me.location == "M5") hold_hearings(v);
            });
        clear_screen(v);
        if (v.st.current_square != "M5" || (v.k.me.flags & kFlagBanished) || v.st.quest_at_camelot)
            questing_menu(v);
        else
            camelot_menu(v);
    }
}

void start_up(Visit& v, int argc, const char* const* argv) {
    v.st.log_file = "NULL";
    if (!v.seed_fixed) seed_random(v, v.dev.clock->epoch_seconds());
    v.st.carrier_gone = false;
    v.st.rival_met = false;
    v.st.desert_streak = 0;
    v.st.version = kVersionText;
    v.st.drop_kind = "RBBS";

    parse_command_line(v, argc, argv);

    if (v.st.remote && !v.st.fossil) {
        bool opened = v.dev.serial != nullptr &&
                      v.dev.serial->open_port(v.st.com_port, v.st.baud_rate, v.st.parity_code,
                                              v.st.word_length_code, v.st.stop_bit_code, 128, 2048,
                                              true) >= 0;
        if (!opened) {
            if (!v.line_problem.empty()) log_line(v, v.line_problem);
            log_line(v, format_line("Error opening port %d\n", v.st.com_port));
            note_ending(v, "the caller's port could not be opened");
            end_program(v, 1);
        }
        v.port_open = true;
        while (v.dev.serial->port_set_flow(true) != 0) {
        }
    }
    if (v.st.remote && carrier_lost(v)) {
        // The BBS started a visit for a caller already gone: say so where the
        // sysop looks, since the caller's screen is no longer there.
        log_line(v, "No caller on the line: the connection was already closed when the visit began");
        note_ending(v, "hung up before the visit began");
        put_local(v, "\nERROR!  No Carrier!\n");
        exit_door(v);
    }
    take_today(v);
}

} // namespace

int run_visit(Visit& v, int argc, const char* const* argv) {
    v.save_at_leaving = save_at_leaving;
    v.hold = v.one_at_a_time ? KingdomHold::whole_visit : KingdomHold::per_command;
    try {
        start_up(v, argc, argv);
        arrive(v);
        PlayerRecord& me = v.k.me;
        v.st.caller_title = noble_title(me);
        if (me.flags & kFlagRuler) {
            put_text(v, "\n");
            run_command(v, [&] {
                if (is_ruler(v.k.me) && docket_waiting(v)) hold_court(v);
            });
        }
        main_loop(v);
    } catch (const VisitEnd& end) {
        v.dev.console->flush();
        unlock_kingdom(v.kingdom_lock_fd);
        v.kingdom_lock_fd = -1;
        v.copy.held = false;
        unlock_kingdom(v.noble_lock_fd);
        v.noble_lock_fd = -1;
        return end.exit_code;
    }
}

} // namespace vd
