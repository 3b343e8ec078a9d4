// The hearings at Camelot: each pending case is proclaimed to the noble who
// arrives, the accused may plead, the other nobles vote on the voting day,
// and a case the ruler has left unseen for more than a week is dismissed.
// Each case is written back to the docket as soon as it is handled, so a
// plea or a vote is kept even when the visit ends at the next case.
#include "justice/court.h"

#include <cctype>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "justice/court_files.h"
#include "justice/pigeons.h"

namespace vd {
namespace {

bool starts_with_lord(std::string_view name) {
    return name.size() >= 4 && same_name(name.substr(0, 4), "lord");
}

void proclaim(Visit& v, const CourtCase& c) {
    clear_screen(v);
    set_color(v, 14);
    center(v, "HEAR YE!  HEAR YE!!  HEAR YE!");
    set_color(v, 10);
    center(v, "The following case is under consideration by the Royal Court of Camelot:");
    put_text(v, "\n\n");
    set_color(v, 11);
    center(v, printable_text(c.accused));
    put_text(v, "\n");
    set_color(v, 15);
    center(v, format_line("hast been charged with crimes against the State!  %s accuser :",
                          starts_with_lord(c.accused) ? "His" : "Her"));
    put_text(v, "\n");
    set_color(v, 12);
    center(v, printable_text(c.plaintiff));
    put_text(v, "\n");
    set_color(v, 15);
    center(v, "hast filed the following statement :");
    set_color(v, 3);
    for (const std::string& line : c.accusation) center(v, shown_line(line));
    put_text(v, "\n");
    set_color(v, 15);
}

void list_lines(Visit& v, const CaseText& lines) {
    for (const std::string& line : lines) put_formatted(v, "%s\n", shown_line(line).c_str());
}

// The ruler never looked at the case: it leaves the docket as a judgment
// (when that can be recorded) and the plaintiff is told by pigeon, once the
// docket no longer holds it.
bool dismiss_for_lack_of_action(Visit& v, DocketWalk& walk, const CourtCase& c) {
    set_color(v, 15);
    Judgment j;
    j.court_case = c;
    j.judged_on = v.st.today;
    j.comment = {"Our ruler hast not responded to this case,", "therefore the accused hast been acquitted."};
    j.verdict = format_line("*Case dismissed for lack of action by the %s.", v.st.ruler_title.c_str());
    bool settled = settle_case(v, walk, nullptr);
    if (settled && append_judgment(v, j)) {
        PigeonMessage m;
        m.recipient = c.plaintiff;
        m.date = v.st.today;
        m.lines = {"We dismissed the charges thou hast made", format_line("against %s", c.accused.c_str()),
                   "Our ruler hath serious matters of state to", "consider and cannot be bothered with trifles!"};
        m.sender = v.st.ruler_display;
        post_pigeon(v, m);
    }
    press_a_key(v);
    return settled;
}

void enter_plea(Visit& v, CourtCase& c) {
    put_text(v, "Before thou art judged, thou mayest issue a brief plea in thine own defense.\n");
    put_text(v, "It must be brief!  Four lines of no more than 75 characters each are allowed.\n");
    do {
        put_text(v, "\n");
        for (std::size_t n = 0; n < kCaseLineCount; ++n) {
            c.defence[n] = read_case_line(v, n);
        }
        put_text(v, "\n");
        put_text(v, "Here is thy statement for review :\n");
        put_text(v, "\n");
        list_lines(v, c.defence);
        put_text(v, "\n");
        put_text(v, "Is this acceptable? (Y/n)   ");
    } while (ask_choice(v, "yn", 'y') != 'y');
}

// One case; false when the docket could not be rewritten and the hearings
// must stop.
bool hear_case(Visit& v, DocketWalk& walk, CourtCase c) {
    int today = day_number(v.st.today);
    bool accused = same_name(c.accused, noble_display_name(v.k.me));
    proclaim(v, c);

    if (!is_prosecuted(c)) {
        if (c.case_day < today - 7) {
            put_text(v, "We have waited over a week, so we assume our monarch hast no interest\n");
            put_text(v, "in pursuing this case further.  The charges hath been dropped.\n");
            press_a_key(v);
            return dismiss_for_lack_of_action(v, walk, c);
        }
        put_formatted(v, "We await the decision of the %s on whether to prosecute.\n", v.st.ruler_title.c_str());
        press_a_key(v);
        set_color(v, 15);
        return settle_case(v, walk, &c);
    }

    center(v, format_line("%s hast chosen to prosecute, and sayeth:", v.st.ruler_display.c_str()));
    set_color(v, 13);
    list_lines(v, c.statement);
    put_text(v, "\n");
    press_a_key(v);
    set_color(v, 15);

    if (!is_defended(c)) {
        if (!accused) {
            put_text(v, "We await a statement from the accused in\nthis matter before seeking a verdict.\n");
            press_a_key(v);
            return settle_case(v, walk, &c);
        }
        enter_plea(v, c);
        c.stage = day16(today + 1);
        if (!settle_case(v, walk, &c)) return false;
        put_text(v, "\n");
        put_formatted(v, "It hast been thus recorded, m'%s", v.st.caller_title.c_str());
        put_text(v, "\n");
        press_a_key(v);
        return true;
    }

    center(v, "Here is the defense of the accused :");
    set_color(v, 14);
    list_lines(v, c.defence);
    put_text(v, "\n");
    press_a_key(v);
    set_color(v, 15);

    if (today == c.stage && !accused) {
        put_text(v, "The determination of guilt is the responsibility of the Lords and Ladies\n");
        put_text(v, "of the realm!  You must choose!  And remember the words of a wise old sage:\n");
        center(v, "`What cometh around, goeth around.'");
        put_text(v, "\n");
        put_formatted(v, " Is %s (G)uilty or (I)nnocent?  ", printable_text(c.accused).c_str());
        char vote = ask_choice(v, "gi", 0);
        put_text(v, "\n");
        std::int16_t& count = vote == 'g' ? c.guilty_votes : c.innocent_votes;
        count = static_cast<std::int16_t>(static_cast<std::uint16_t>(count) + 1u);
        if (!settle_case(v, walk, &c)) return false;
        center(v, format_line("Thy vote hast been recorded, M'%s", v.st.caller_title.c_str()));
        press_a_key(v);
        return true;
    }
    if (today == c.stage) {
        put_text(v, "Thy peers are passing judgement upon thee this very day!.\n");
    } else if (today > c.stage) {
        put_formatted(v, "The results of this case are being reviewed by the %s\n", v.st.ruler_title.c_str());
        put_text(v, "and will be announced very soon.\n");
        put_text(v, "\n");
    } else {
        put_text(v, "Nobles will vote their decisions in this case on the morrow.\n");
        put_text(v, "\n");
    }
    press_a_key(v);
    return settle_case(v, walk, &c);
}

} // namespace

void hold_hearings(Visit& v) {
    v.st.hearings_done = true;
    DocketWalk walk;
    if (!open_docket(v, walk)) return;
    while (walk.handled < walk.read.size()) {
        if (hear_case(v, walk, decode_case(walk.read[walk.handled].data()))) continue;
        // The docket could not be rewritten: what this case gained is not kept,
        // and the caller is told so before the screen is cleared.
        put_text(v, "\nThe court's scribe cannot record the proceedings this day; the court rises.\n");
        press_a_key(v);
        break;
    }
    clear_screen(v);
}

} // namespace vd
