// The G command: a noble accuses another before the royal court. The case is
// appended to the docket whole, or not at all; every refusal leaves the
// docket as it was. What the caller types is kept only in its printable
// form, since the accused, the voters and the ruler all read it.
#include "justice/grievance.h"

#include <cctype>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textlib.h"
#include "justice/court_files.h"
#include "kingdom/court_file_names.h"
#include "kingdom/record_files.h"
#include "kingdom/roster.h"
#include "records/wrap.h"

namespace vd {
namespace {

// A whole day's allowance, which accusing oneself forfeits.

bool is_lady(std::string_view display) { return display.substr(0, 5) == "Lady "; }

// Fines the caller by changing the records in memory, then ends the visit. It never returns, and
// file_grievance relies on that by placing no return after the call.
[[noreturn]] void accuse_oneself(Visit& v) {
    PlayerRecord& me = v.k.me;
    bool lady = is_lady(noble_display_name(me));
    const char* object = lady ? "her" : "him";
    const char* possessive = lady ? "her" : "his";
    put_text(v, "\n\n\n");
    set_color(v, 13);
    center(v, "WHAT!!!  Thou accuseth THYSELF of a CRIME?  GUARDS!  Remove this");
    center(v, format_line("imbecile from the court and relieve %s of %s purse!", object, possessive));
    center(v, format_line("Then remove %s from my kingdom for the rest of the day!", object));
    set_color(v, 15);
    put_text(v, "\n");
    // Both counters are set to the full daily allowance, so nothing is left to spend today.
    me.moves_used = kNobleMoves;
    me.jousts_used = kDailyJousts;
    // The ruler must be credited before the purse is cleared: with 300 in it, the ruler gains 300
    // and the caller drops to 0. With no ruler the gold is simply lost.
    if (v.st.ruler != nullptr) v.st.ruler->purse = add32(v.st.ruler->purse, me.purse);
    me.purse = 0;
    // The penalties are already in the caller's record here, so they do not depend on the key
    // being pressed.
    press_a_key(v);
    leave_door(v);
}

// Compares the full display name, title included, so "Lady Bors" does not find Lord Bors. The
// caller is not among the nobles searched; null means nobody matched.
const PlayerRecord* other_noble_named(const Visit& v, std::string_view name) {
    for (const PlayerRecord& noble : other_nobles(v))
        if (same_name(noble_display_name(noble), name)) return &noble;
    return nullptr;
}

// The four lines of the grievance, reviewed until the caller accepts them;
// false when the caller lost courage.
bool state_grievance(Visit& v, CaseText& accusation) {
    // Refusing the review starts again from the first line, and each line typed overwrites the
    // earlier one.
    for (;;) {
        put_text(v, "\n\n");
        center(v, "Now state thy grievance.  Remember, no more than 4 lines of 75 characters!");
        center(v, "Type EXIT in capitals at the beginning of the line if thou losest courage!");
        put_text(v, "\n");
        for (std::size_t n = 0; n < kCaseLineCount; ++n) {
            accusation[n] = read_case_line(v, n);
            put_text(v, "\n");
            // The whole line must be EXIT, in capitals or not: "exit" leaves, while "EXIT now" is
            // kept as part of the grievance. Lines already stored do no harm, because the caller
            // drops the case on false.
            if (upper_case(accusation[n]) == "EXIT") {
                put_text(v, "\n\n");
                show_text(v, 0, "SHAMED", false);
                press_a_key(v);
                return false;
            }
        }
        put_text(v, "\n");
        put_text(v, "Here is thy accusation to review :\n");
        for (const std::string& line : accusation) center(v, line);
        put_text(v, "              Is this okay? ");
        if (ask_choice(v, "yn", 0) == 'y') return true;
    }
}

} // namespace

void file_grievance(Visit& v) {
    PlayerRecord& me = v.k.me;
    std::string display = noble_display_name(me);
    clear_screen(v);
    put_text(v, "\n");
    center(v, format_line("You attend the court of %s clad in finery", v.st.ruler_display.c_str()));
    center(v, format_line("and looking quite resplendent!  You demand an audience with the %s.",
                          v.st.ruler_title.c_str()));
    put_text(v, "\n");

    RecordFile docket = load_records(vd2_path(v, kDocketFile), kCourtCaseSize);
    if (docket.status == RecordFile::Status::unreadable) {
        failed_to_open(v, kDocketFile);
        exit_door(v);
    }

    if (docket.records.size() >= kDocketLimit) {
        show_text(v, 0, "OLDGUARD", false);
        set_color(v, 13);
        put_text(v, "\n");
        put_formatted(v, "Alas, m'%s, there are too many wrongdoers awaiting judgement.\n", v.st.caller_title.c_str());
        put_formatted(v, "%s cannot grant thee an audience today.\n", v.st.ruler_display.c_str());
        put_text(v, "Perhaps thou wouldst have better luck upon the morrow.\n");
        set_color(v, 15);
        press_a_key(v);
        return;
    }
    for (const auto& record : docket.records) {
        if (decode_case(record.data()).plaintiff != display) continue;
        put_text(v, "\n");
        show_text(v, 0, "OLDGUARD", false);
        set_color(v, 14);
        put_text(v, "\n");
        show_text(v, 0, "WHINER", false);
        press_a_key(v);
        set_color(v, 15);
        return;
    }

    set_color(v, 10);
    show_text(v, 1, "HALL", false);
    set_color(v, 13);
    show_text(v, 1, "GRIPE", true);
    set_color(v, 15);

    std::string accused;
    for (;;) {
        std::string typed;
        read_field(v, typed, kCaseNameSize - 1);
        accused = printable_text(typed);
        if (accused.empty()) return;
        std::string title = upper_case(accused.substr(0, 5));
        if (title == "LORD " || title == "LADY ") break;
        set_color(v, 13);
        put_text(v, "Only a LORD or LADY can be tried in this court!  Try again!");
        put_text(v, "\n");
        set_color(v, 15);
    }

    if (same_name(accused, display)) accuse_oneself(v);

    if (other_noble_named(v, accused) == nullptr) {
        set_color(v, 13);
        show_text(v, 0, "NOSUCH", false);
        set_color(v, 15);
        put_text(v, "\n");
        center(v, "You are dragged out of the hall, your fine cloak becoming soiled and worn.\n");
        press_a_key(v);
        return;
    }

    CourtCase c;
    c.accused = accused;
    c.plaintiff = display;
    c.stage = -1;
    if (!state_grievance(v, c.accusation)) return;

    put_text(v, "\n");
    c.statement[0] = kPending;
    c.defence[0] = kPending;
    c.guilty_votes = 0;
    c.innocent_votes = 0;
    c.case_day = day16(day_number(v.st.today));
    std::uint8_t record[kCourtCaseSize];
    encode_case(c, record);
    std::string why;
    if (!append_kingdom_record(v, kDocketFile, record, kCourtCaseSize, why)) {
        log_line(v, "vd2/docket.vdl: grievance not filed: " + why);
        put_text(v, "\n");
        put_text(v, "The court's scribe cannot record thy grievance this day.\n");
        put_text(v, "Pray return upon the morrow.\n");
        press_a_key(v);
        return;
    }

    put_text(v, "\n");
    set_color(v, 13);
    center(v, "I will consider thy grievance during my next visit!  Now away with thee!");
    put_text(v, "\n");
    set_color(v, 15);
    put_formatted(v, "You %s deeply and are escorted courteously but promptly from the\n",
                  display.rfind("Lord ", 0) == 0 ? "bow" : "curtsy");
    show_text(v, 0, "MUTTERING", false);
    put_text(v, "\n");
    press_a_key(v);
}

} // namespace vd
