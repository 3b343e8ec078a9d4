// Arrival in its fixed order, and the dialogue that makes a newcomer a noble.
// Until arrival completes (`saving_off` cleared) no way out writes a kingdom
// file, so a caller who refuses citizenship or hangs up leaves no trace.
#include "visit/arrival.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "camelot/status.h"
#include "door/input.h"
#include "door/output.h"
#include "door/textfile.h"
#include "door/textlib.h"
#include "justice/pigeons.h"
#include "kingdom/county_map.h"
#include "kingdom/crown.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/names.h"
#include "kingdom/roster.h"
#include "kingdom/transaction.h"
#include "visit/command.h"
#include "visit/turnover.h"

namespace vd {
namespace {

constexpr double kBusyNoticeSeconds = 5.0;

std::string printable_only(std::string_view text) {
    std::string out;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 32 && c <= 126) out.push_back(ch);
    }
    return out;
}

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

void take_kingdom_lock(Visit& v) {
    bool elsewhere = false;
    std::error_code ec;
    if (!std::filesystem::is_directory(v.work_dir / "vd2", ec)) return;  // the loaders report it
    v.kingdom_lock_fd = lock_kingdom(v.work_dir / "vd2", elsewhere);
    if (elsewhere) {
        log_line(v, format_line("%s found the kingdom busy with another visit.", v.st.caller_name.c_str()));
        note_ending(v, "kingdom busy");
        // The way out has begun: nothing here may start it again.
        v.st.leaving = true;
        put_text(v, "\nAnother noble is abroad in the kingdom at this very hour.\n");
        put_text(v, "Pray return in a few minutes, when the realm is free.\n\n");
        // Long enough to be read before the BBS redraws its own screen.
        key_within(v, kBusyNoticeSeconds);
        exit_door(v);
    }
}

std::string choose_noble_name(Visit& v) {
    for (;;) {
        bool rejected = false;
        bool too_brief = false;
        bool wants_alias = false;
        std::string name = trim_both(v.st.caller_name);
        if (name.size() < 3) {
            too_brief = true;
            put_text(v, "Thy name is too brief, we must have at least three characters!\n");
        } else {
            put_text(v, "Wouldst thou prefer an alias in our kingdom? (y/N) ");
            wants_alias = ask_choice(v, "YyNn", 'n') == 'y';
        }
        put_text(v, "\n");
        if (too_brief || wants_alias) {
            std::string entry;
            for (;;) {
                show_text(v, 0, "ENTERNAME", false);
                read_field(v, entry, 30);
                if (entry.size() < 3) rejected = true;
                entry = trim_both(printable_only(entry));
                put_text(v, "\n");
                char answer = 0;
                if (!blank(entry) && entry.size() > 2) {
                    center(v, "Very well, in this kingdom thou shalt be known as");
                    set_color(v, 14);
                    put_text(v, "\n");
                    center(v, v.st.caller_title + " " + entry);
                    put_text(v, "\n");
                    set_color(v, 15);
                    put_text(v, "Art thou satisfied with this name, thy Grace? (Y/N) ");
                    answer = ask_choice(v, "YyNn", 'y');
                    put_text(v, "\n");
                }
                if (answer == 'y' && !blank(entry)) break;
            }
            name = entry;
        } else {
            // The BBS's own name for the caller may carry what a terminal
            // would act on; other callers will read this name.
            name = trim_both(printable_only(name));
        }
        if (!rejected) {
            int others = v.st.roster_count;
            for (int i = 0; i < others; ++i)
                if (v.k.roster[static_cast<std::size_t>(i)].noble_name == name) rejected = true;
        }
        if (rejected) put_text(v, "\n\nSorry, that name is unacceptable.  Try again!\n");
        if (too_brief) put_text(v, "This time use more than two characters!\n");
        put_text(v, "\n");
        if (!rejected) return name;
    }
}

} // namespace

void create_noble(Visit& v) {
    v.st.saving_off = true;
    if (v.st.roster_count > 54) {
        show_text(v, 0, "SORRY", false);
        log_line(v, "Valdremor! full, new player turned away.");
        note_ending(v, "turned away: the kingdom is full");
        press_a_key(v);
        exit_door(v);
    }
    log_line(v, "New player in Valdremor!");
    clear_screen(v);
    v.dev.console->clear();
    put_text(v, "\n");
    put_text(v, "\n");
    show_text(v, 1, "SCRIBENER", false);
    int answer = get_key_echo(v);
    if (answer != 'Y' && answer != 'y') {
        log_line(v, "Refused citizenship.");
        note_ending(v, "refused citizenship");
        exit_door(v);
    }
    put_text(v, "\n");
    set_color(v, 10);
    put_text(v, "Taking you by the elbow, he escorts you out of earshot from the guards.\n");
    put_text(v, "'Prithee, your Grace,' he blurts softly in embarrassment,  'excuse\n");
    put_text(v, "my failing sight, 'but which art thou, a ");
    set_color(v, 14);
    put_text(v, "Lord ");
    set_color(v, 10);
    put_text(v, "or a ");
    set_color(v, 14);
    put_text(v, "Lady");
    set_color(v, 10);
    put_text(v, "?'\n                  ");
    std::string title;
    for (;;) {
        read_field(v, title, 4);
        std::string upper = title;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper == "LORD" || upper == "LADY") {
            title = upper == "LORD" ? "Lord" : "Lady";
            break;
        }
        put_text(v, "Eh?  My ears must be going bad as well.  Pray tell me again.\n");
        put_text(v, "\n");
    }
    bool male = title == "Lord";
    v.st.caller_title = title;
    put_text(v, "\n");
    put_text(v, "Very well, in the scrolls of our kingdom thou shalt be known as\n");
    set_color(v, 14);
    put_text(v, "\n");
    center(v, v.st.caller_title + " " + v.st.caller_name);
    set_color(v, 15);
    put_text(v, "\n");

    std::string name = choose_noble_name(v);
    log_line(v, name);

    put_text(v, "\nCanst thou interpret the cryptic writings of ANSI?  (Y/N) ");
    v.st.ansi = ask_choice(v, "YyNn", 'y') == 'y';
    put_text(v, "\n");
    put_text(v, "And canst thy crystal ball display 80 characters per line?  (Y/N) ");
    bool forty = ask_choice(v, "YyNn", 'y') != 'y';
    init_player(v.k.me, v.st.caller_name, name, v.st.ansi, forty, male, v.st.today);
    put_text(v, "\n");
    v.st.hearings_done = true;
    v.st.roster_count = static_cast<std::uint16_t>(v.st.roster_count + 1);
    v.st.saving_off = false;
}

// Side by side with other callers, the same noble may not be played from two
// nodes at once: the second is refused before anything is read.
void claim_callers_noble(Visit& v) {
    bool elsewhere = false;
    if (claim_noble(v, elsewhere) || !elsewhere) return;
    log_line(v, format_line("%s is already playing on another node; this visit was refused.", v.st.caller_name.c_str()));
    note_ending(v, "refused: the noble is playing on another node");
    v.st.leaving = true;
    put_text(v, "\nThy noble is abroad in the kingdom from another node at this very hour.\n");
    put_text(v, "Pray return when that visit is done.\n\n");
    key_within(v, kBusyNoticeSeconds);
    exit_door(v);
}

void arrive(Visit& v) {
    if (v.hold == KingdomHold::per_command) {
        claim_callers_noble(v);
        begin_command(v);
    } else {
        take_kingdom_lock(v);
    }
    settle_interrupted_save(v);
    load_counties(v);
    note_map_read(v);
    // The introduction holds nothing; the guest list is read under the lock.
    release_kingdom(v);
    log_line(v, format_line("%s played Valdremor!", v.st.caller_name.c_str()));

    clear_screen(v);
    v.dev.console->clear();
    set_color(v, 14);
    show_file(v, "vd2/intro.vdl");
    put_text(v, "\n");
    press_a_key(v);

    set_color(v, 9);
    std::error_code ec;
    if (std::filesystem::exists(vd2_path(v, "vd2note.vdl"), ec)) {
        show_file(v, "vd2/vd2note.vdl");
        put_text(v, "\n");
        press_a_key(v);
    }

    clear_screen(v);
    v.dev.console->clear();
    set_color(v, 2);
    v.st.beggar_rest = false;
    v.st.desert_streak = 0;
    center(v, "Welcome to Valdremor!");
    center(v, format_line("Version %s", v.st.version.c_str()));
    put_text(v, "\n");
    set_color(v, 14);
    center(v, v.st.caller_name);
    put_text(v, "\n");
    set_color(v, 15);
    press_a_key(v);
    center(v, "Prithee be patient whilst I examine the guest list");

    begin_command(v);
    bool known = load_roster(v, v.st.caller_name);
    note_roster_read(v);
    if (!known) create_noble(v);

    PlayerRecord& me = v.k.me;
    v.st.ansi = (me.flags & kFlagAnsi) != 0;
    v.st.caller_title = noble_title(me);
    v.st.current_square = me.location;
    name_ruler(v);

    daily_turnover_check(v);
    if (me.flags & kFlagForty) v.st.line_width = 40;
    clear_screen(v);

    if (name_matches(me.noble_name, v.st.caller_name) == 0) {
        put_text(v, "\n");
        set_color(v, 14);
        put_formatted(v, "AHA! sayeth a gregarious traveler. %s,\n", me.noble_name.c_str());
        put_text(v, "I see thou playest incognito!\nFear not, thy secret is safe with me!\n");
        put_text(v, "\n");
        set_color(v, 12);
        put_text(v, "Just to feel MORE certain, you whip out your dagger\n");
        put_text(v, "and amputate the babbler's tongue.");
        set_color(v, 15);
        put_text(v, "\n");
        press_a_key(v);
        put_text(v, "\n");
    }

    renew_allowance(v);

    if (me.flags & kFlagRuler) {
        set_color(v, 13);
        center(v, "WELCOME, YOUR MAJESTY!");
        put_text(v, "\n");
        show_text(v, 0, "MAJESTY", false);
        put_text(v, "\n");
        press_a_key(v);
    }

    read_pigeons(v);
    v.st.saving_off = false;

    // The noble's report opens with the penalty review itself.
    if (me.flags & kFlagRuler) royal_status(v);
    else noble_status(v);
    end_command(v);
}

} // namespace vd
