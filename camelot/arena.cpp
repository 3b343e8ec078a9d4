// The tilting arena: nine champions to joust for their purses, at 25 gold a
// joust (the ruler rides free), twelve jousts a day and no more after five
// defeats in a row. Each pass of a joust is told by a two-line description
// drawn from vd2/joust.vdl, read afresh at every entry so that the operator's
// edits take effect at once: descriptions 0-2 are victories, 3-7 passes where
// nobody falls and the riders charge again, 8-24 defeats.
#include "camelot/arena.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textfile.h"
#include "door/textlib.h"
#include "records/wrap.h"

namespace vd {
namespace {

constexpr int kDefeatLimit = 5;
constexpr std::int32_t kEntryFee = 25;
constexpr int kDescriptions = 25;
constexpr int kLastVictory = 2;
constexpr int kLastPass = 7;
// A line of the joust file is read as at most 41 characters and its line end,
// as a 43-byte slot holds them; a longer line runs on into the next slot.
constexpr std::size_t kJoustLineChars = 42;

struct Champion {
    const char* name;
    int range;  // the draw is random_below(range): a smaller range wins more often
    std::int32_t purse;
};

constexpr std::array<Champion, 9> kChampions = {{
    {"Sir Galahad", 25, 1000},
    {"Sir Launcelot", 23, 900},
    {"Sir Gawain", 20, 750},
    {"Sir Richard", 18, 500},
    {"Sir Pellinore", 16, 350},
    {"Sir Tristan", 14, 225},
    {"Sir Mordred", 13, 150},
    {"Don Quixote", 11, 100},
    {"Sir Rodney", 10, 75},
}};

using JoustFile = std::array<std::string, 2 * kDescriptions>;

// False when the file cannot be opened. A file shorter than its 50 lines
// leaves the missing lines empty and says so in the BBS log.
bool read_joust_file(Visit& v, JoustFile& lines) {
    std::FILE* file = std::fopen(vd2_path(v, "joust.vdl").c_str(), "rb");
    if (file == nullptr) return false;
    std::size_t read = 0;
    for (std::string& line : lines) {
        line.clear();
        if (read_piece(file, kJoustLineChars, line)) ++read;
        else break;
    }
    std::fclose(file);
    if (read < lines.size())
        log_line(v, "vd2/joust.vdl: " + std::to_string(read) + " of " + std::to_string(lines.size()) +
                        " lines; the rest are told as nothing");
    return true;
}

// The champion the caller picks, 0 to leave; `?` brings back the full list.
int choose_opponent(Visit& v) {
    PlayerRecord& me = v.k.me;
    for (;;) {
        if (v.st.arena_short_listing)
            put_formatted(v, "Your Purse : %ld   Jousts Today : %d   Consecutive Defeats : %d\n",
                          static_cast<long>(me.purse), me.jousts_used, me.joust_losses);
        else
            put_formatted(v, "Thou hast in thine own purse %ld gold coins at present.\n", static_cast<long>(me.purse));
        put_text(v, "\n");
        if (v.st.arena_short_listing) put_text(v, "Choose thy opponent 1-9 (0 to quit, ? for full listing)\n");
        else show_file(v, "vd2/jousters.vdl");
        put_text(v, "\n\n");
        put_text(v, "Enter thy opponent's rank (0 to end) ");
        char key = ask_choice(v, "0123456789?", 0);
        put_text(v, "\n");
        if (key != '?') return key - '0';
        v.st.arena_short_listing = false;
    }
}

// One joust against `champion`: passes until somebody falls. The entry fee,
// the prize, the defeats and the day's jousts are all settled at the pass
// that decides the joust, before it is told, so a joust cut off by a hang-up
// (during the passes that decide nothing) neither costs nor counts.
// Returns false when the caller may joust no more today.
bool ride(Visit& v, const Champion& champion, const JoustFile& lines, std::int32_t fee) {
    PlayerRecord& me = v.k.me;
    std::string caller = printable_text(noble_display_name(me));
    clear_screen(v);
    if (!is_ruler(me)) put_text(v, "Thy purse hast been lightened by 25 Gold Pieces.\n");
    put_formatted(v, "May God be with thee %s!\n", caller.c_str());
    put_text(v, "\n");
    set_color(v, 14);
    center(v, "Thou hast flung the gauntlet!\n");
    set_color(v, 15);
    put_text(v, "\n");
    put_formatted(v, "%s has selected his lance and\n", champion.name);
    put_text(v, "awaits your signal from the other end\n");
    put_text(v, "of the lists.  You give the sign, and\n");
    put_text(v, "spur your charger to the gallop...\n");
    put_text(v, "\n");

    int told = 0;
    for (;;) {
        told = random_below(v, champion.range);
        if (told <= kLastVictory || told > kLastPass) break;
        put_text(v, lines[static_cast<std::size_t>(2 * told)]);
        put_text(v, lines[static_cast<std::size_t>(2 * told + 1)]);
        put_text(v, "\n");
        press_a_key(v);
        set_color(v, 15);
    }
    const bool victory = told <= kLastVictory;
    me.purse = sub32(me.purse, fee);
    if (victory) {
        me.joust_losses = 0;
        me.purse = add32(me.purse, champion.purse);
    } else {
        me.joust_losses = static_cast<std::uint16_t>(me.joust_losses + 1);
    }
    const bool barred = me.joust_losses >= kDefeatLimit;
    me.jousts_used = barred ? kDailyJousts : static_cast<std::uint16_t>(me.jousts_used + 1);

    put_text(v, lines[static_cast<std::size_t>(2 * told)]);
    put_text(v, lines[static_cast<std::size_t>(2 * told + 1)]);
    put_text(v, "\n");
    put_text(v, "\n");
    if (victory) {
        set_color(v, 10);
        center(v, format_line("THOU HAST DEFEATED %s!", champion.name));
        center(v, "Great Honor is Upon Thee");
        center(v, format_line("(Not to mention a purse of %d Gold Coins!)", champion.purse));
    } else {
        set_color(v, 9);
        center(v, format_line("Thou hast been defeated %s!", caller.c_str()));
        center(v, "I hope thine injuries are minor.");
    }
    if (me.joust_losses > 1) center(v, format_line("Thou hast suffered %d losses in succession.", me.joust_losses));
    if (barred) {
        center(v, "and that is all thou art allowed.");
        center(v, format_line("Fare thee well %s.", caller.c_str()));
        press_a_key(v);
        return false;
    }
    press_a_key(v);
    return true;
}

} // namespace

void tilting_arena(Visit& v) {
    PlayerRecord& me = v.k.me;
    clear_screen(v);
    set_color(v, 12);
    center(v, "WELCOME TO THE TILTING ARENA!");
    put_text(v, "\n");
    set_color(v, 10);
    show_text(v, 1, "TILTING", false);
    put_text(v, "\n");
    set_color(v, 140);
    center(v, "WARNING");
    set_color(v, 14);
    center(v, "The Alchemist-General hath determined that jousting");
    center(v, "can be Hazardous to thy Health!");
    press_a_key(v);
    set_color(v, 3);

    if (me.jousts_used >= kDailyJousts) {
        put_text(v, "\n");
        center(v, "Thou hast used all of thy jousts today");
        center(v, "and hast won great honor.  But thy");
        center(v, "opponents are weary and need rest.");
        press_a_key(v);
        return;
    }
    if (me.joust_losses >= kDefeatLimit) {
        put_text(v, "Thou hast suffered five consecutive defeats\n");
        put_text(v, "today, and cannot joust until thy wounds heal.\n");
        press_a_key(v);
        return;
    }
    JoustFile lines;
    if (!read_joust_file(v, lines)) {
        failed_to_open(v, "JOUST.VDL");
        abort_visit(v);
    }

    while (me.jousts_used < kDailyJousts) {
        clear_screen(v);
        put_text(v, "\n");
        set_color(v, 14);
        center(v, "Welcome to the Camelot Tilting Field");
        put_text(v, "\n");
        if (!v.st.arena_short_listing) {
            set_color(v, 3);
            show_text(v, 0, "HEROES", false);
            if (is_ruler(me)) put_text(v, "No charge for you, Your Majesty.  This is an honor!\n");
        }
        int rank = choose_opponent(v);
        if (rank == 0) return;
        v.st.arena_short_listing = true;
        const std::int32_t fee = is_ruler(me) ? 0 : kEntryFee;
        if (fee > 0 && me.purse < fee) {
            rebuke_rogue(v);
            press_a_key(v);
            return;
        }
        if (!ride(v, kChampions[static_cast<std::size_t>(rank - 1)], lines, fee)) return;
    }

    put_text(v, "\n");
    set_color(v, 15);
    center(v, "Thou hast used thy twelve jousts today");
    center(v, "and hast won great honor.  But thy");
    center(v, "opponents grow weary now and need rest.");
    press_a_key(v);
}

} // namespace vd
