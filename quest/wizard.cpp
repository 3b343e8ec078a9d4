// The wizard: a riddle from the first pool judged, one from the second only
// asked, an amulet of the noble's choice, and a maze of four turns with ten
// guesses shared between them. Failing the riddle costs every potion and
// amulet; failing the maze costs the amulets. The amulet asked for is the
// noble's only once the maze is walked, and a maze failed takes the amulets at
// the guess that fails it: a visit cut off inside the maze gains nothing and
// loses nothing.
#include "quest/wizard.h"

#include <cctype>
#include <vector>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textlib.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/riddles.h"

namespace vd {
namespace {

constexpr int kMazeSteps = 4;
constexpr int kMazeTries = 10;
constexpr std::uint16_t kAmulets = kFlagAmuletHighwaymen | kFlagAmuletCutpurse;

// A typed answer is judged against the record's; one longer than an answer
// can be never matches, whatever a damaged record holds.
bool answered(const std::string& typed, const QuestionRecord& riddle) {
    return typed.size() <= kAnswerLength && upper_case(typed) == riddle.answer;
}

// The way on from a turn: never straight back the way the last turn went.
char next_direction(Visit& v, int step, char previous) {
    if (step == 0) return "udlr"[random_below(v, 4)];
    int pick = random_below(v, 3);
    switch (previous) {
    case 'd': return "dlr"[pick];
    case 'u': return "lru"[pick];
    case 'r': return "rud"[pick];
    default: return "udl"[pick];
    }
}

// Returns true when all four turns were found. The outcome is settled at the
// guess that decides it, before anything more is shown: the amulet joins the
// noble's flags at the last right turn; the last try wasted takes every amulet.
bool walk_maze(Visit& v, std::uint16_t amulet) {
    PlayerRecord& me = v.k.me;
    put_text(v, "\n");
    show_text(v, 0, "WAYOUT", false);
    int tries = kMazeTries;
    int guess = 0;
    int found = 0;
    char correct = 0;
    for (int step = 0; step < kMazeSteps && tries > 0; ++step) {
        correct = next_direction(v, step, correct);
        put_text(v, "\n");
        for (;;) {
            put_formatted(v, "Enter guess # %d :", ++guess);
            --tries;
            if (ask_choice(v, "udlr", 0) == correct) {
                if (++found == kMazeSteps) me.flags |= amulet;
                break;
            }
            if (tries == 0) me.flags &= static_cast<std::uint16_t>(~kAmulets);
            put_text(v, "That way led to a dead end.  You have retraced your steps.\n");
            put_formatted(v, "You have %d tries left.\n", tries);
            if (tries == 0) break;
        }
    }
    return found == kMazeSteps;
}

// The amulet the noble asks for; it is his only once the maze is walked.
std::uint16_t choose_amulet(Visit& v) {
    const PlayerRecord& me = v.k.me;
    put_text(v, "Do you wish an amulet to protect against (H)ighwaymen or (C)utpurses? ");
    std::uint16_t amulet = ask_choice(v, "hc", 0) == 'c' ? kFlagAmuletCutpurse : kFlagAmuletHighwaymen;
    put_text(v, "\n");
    if (me.flags & amulet) put_text(v, "You can't have more than one of each kind!  Begone!\n");
    else put_text(v, "It is thine!\n...so long as thou findest thy way out of my maze.\n");
    return amulet;
}

// A riddle file too short for the draw: the sysop's data is at fault, not
// the noble, so nothing is lost and he may come back.
void riddles_forgotten(Visit& v, std::size_t index) {
    log_line(v, format_line("vd2/question.vdl: riddle %d is missing", static_cast<int>(index)));
    v.k.me.flags &= static_cast<std::uint16_t>(~kFlagDayMark);
    put_text(v, "The wizard leafs through his book of riddles in vain,\n");
    put_text(v, "and bids thee come back another day.\n");
    press_a_key(v);
}

} // namespace

void meet_wizard(Visit& v) {
    PlayerRecord& me = v.k.me;
    clear_screen(v);
    put_text(v, "\n");
    put_text(v, "\n");
    me.flags |= kFlagDayMark;
    show_text(v, 1, "WIZARD", false);
    put_text(v, "\n");
    show_text(v, 0, "HOWTOWIN", true);
    set_color(v, 142);
    show_text(v, 0, "DONTFAIL", true);
    set_color(v, 10);
    put_text(v, "(Y)es or (N)o? : ");
    if (ask_choice(v, "yn", 0) != 'y') {
        me.flags &= static_cast<std::uint16_t>(~kFlagDayMark);  // he may come back today
        press_a_key(v);
        return;
    }
    put_text(v, "\n");
    put_text(v, "All answers are four characters or less.  Use digits for numerical answers.\n");
    put_text(v, "\n");
    std::vector<std::uint8_t> file;
    if (!read_whole_file(vd2_path(v, kRiddleFile), file)) {
        failed_to_open(v, "QUESTION.VDL");
        abort_visit(v);
    }

    std::size_t first_index = static_cast<std::size_t>(random_below(v, static_cast<int>(kFirstRiddlePool)));
    QuestionRecord first;
    if (!riddle_at(file, first_index, first)) return riddles_forgotten(v, first_index);
    center(v, first.question);
    std::string typed;
    read_field(v, typed, 5);
    if (!answered(typed, first)) {
        me.potions = 0;
        me.flags &= static_cast<std::uint16_t>(~kAmulets);
        put_text(v, "\n");
        put_text(v, "\n");
        set_color(v, 12);
        show_text(v, 0, "BLEWIT", false);
        set_color(v, 14);
        press_a_key(v);
        press_a_key(v);
        return;
    }
    put_text(v, "\nThat is correct.\n");
    std::size_t second_index = static_cast<std::size_t>(random_below(v, static_cast<int>(kSecondRiddlePool))) +
                               kFirstRiddlePool;
    QuestionRecord second;
    if (!riddle_at(file, second_index, second)) return riddles_forgotten(v, second_index);
    put_text(v, "\n");
    put_text(v, "\n");
    center(v, second.question);
    read_field(v, typed, 4);  // asked, never judged
    put_text(v, "\n");
    put_text(v, "\n");

    std::uint16_t amulet = choose_amulet(v);
    if (walk_maze(v, amulet)) {
        center(v, "Congratulations, you made it!\n");
    } else {
        put_text(v, "\n");
        show_text(v, 0, "GNOME", true);
    }
    press_a_key(v);
}

} // namespace vd
