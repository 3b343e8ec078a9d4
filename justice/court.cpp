// The monarch's court, held at the ruler's login while cases wait: a new
// case is dismissed (with or without costs) or prosecuted, an undefended one
// is forfeited after a week, and one whose voting day is past gets its
// verdict and, when guilty, a sentence.
//
// Each case's consequences are gathered while the ruler decides and carried
// out together, with nothing shown in between, once the decision is whole:
// the sentence, the judgment, the pigeons, the changes to other nobles, and
// the docket rewritten without the case. A visit that ends while the ruler is
// still deciding therefore changes nothing for that case, and one that ends
// after it never decides it twice.
#include "justice/court.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textlib.h"
#include "justice/court_files.h"
#include "justice/penalty_file.h"
#include "justice/pigeons.h"
#include "kingdom/roster.h"
#include "kingdom/transaction.h"
#include "records/wrap.h"

namespace vd {
namespace {

constexpr int kMaxFine = 5000;
constexpr int kCourtCosts = 500;
// The heaviest sentence needs at least this guilty share of the votes.
constexpr int kBeginnerShare = 80;

// What one decision does once it is carried out.
struct Decision {
    CourtCase c;
    bool decided = false;
    Judgment judgment;
    std::optional<PenaltyRecord> sentence;
    std::vector<PigeonMessage> pigeons;
    std::vector<std::function<void(Visit&)>> changes;  // to nobles and cities in memory
};

enum class Carried { done, stop };

// Carries a decision out. Stops the court (leaving the case as it was) when
// the sentence cannot be written, or when the docket cannot be rewritten; the
// ruler is told so and the words wait for a key, since the court's screen is
// cleared next. The docket is settled before the judgment, the pigeons and
// the changes, so a case still on the docket has had none of them and a
// later court cannot carry it out twice. Callers add their own closing words
// and pause only when the decision was carried out.
Carried carry_out(Visit& v, DocketWalk& walk, Decision& d) {
    if (d.sentence && !append_penalty(v, *d.sentence)) {
        put_text(v, "\nThe court's scribe cannot record thy sentence; the case awaits thy next court.\n");
        press_a_key(v);
        return Carried::stop;
    }
    if (!settle_case(v, walk, d.decided ? nullptr : &d.c)) {
        put_text(v, "\nThe court's scribe cannot record thy decision; the case awaits thy next court.\n");
        press_a_key(v);
        return Carried::stop;
    }
    if (d.decided) {
        d.judgment.court_case = d.c;
        d.judgment.judged_on = v.st.today;
        append_judgment(v, d.judgment);  // a judgment that cannot be written is logged; the court goes on
    }
    for (const PigeonMessage& m : d.pigeons) post_pigeon(v, m);
    for (const auto& change : d.changes) change(v);
    // The nobles and cities follow the settled case at once, before the
    // ruler's next question (a failed save is logged, and the command's own
    // save at its end tries again).
    save_command_so_far(v);
    return Carried::done;
}

PigeonMessage pigeon_to(const Visit& v, const std::string& recipient, std::array<std::string, 4> lines) {
    PigeonMessage m;
    m.recipient = recipient;
    m.date = v.st.today;
    m.lines = std::move(lines);
    m.sender = v.st.ruler_display;
    return m;
}

// Index in the roster of the first other noble whose display name matches.
std::optional<std::size_t> find_noble(const Visit& v, const std::string& name, bool exact) {
    std::span<const PlayerRecord> others = other_nobles(v);
    for (std::size_t i = 0; i < others.size(); ++i) {
        std::string display = noble_display_name(others[i]);
        if (exact ? display == name : same_name(display, name)) return i;
    }
    return std::nullopt;
}

void show_lines(Visit& v, const CaseText& lines, bool centred) {
    for (const std::string& line : lines) {
        if (centred)
            center(v, shown_line(line));
        else
            put_formatted(v, "%s\n", shown_line(line).c_str());
    }
}

void report_deceased(Visit& v, const std::string& accused) {
    put_formatted(v, "Your Majesty, it would appear that %s\n", printable_text(accused).c_str());
    put_text(v, "is deceased, for that person is no longer among the nobles of thy kingdom.\n");
}

long ask_number(Visit& v, const char* prompt, std::size_t width, long low, long high) {
    for (;;) {
        put_text(v, "\n");
        put_text(v, prompt);
        std::string typed;
        read_line(v, typed, width);
        long n = std::strtol(typed.c_str(), nullptr, 10);
        if (n >= low && n <= high) return n;
    }
}

// The fine and the advance the ruler pays the plaintiff from his own gold.
void sentence_fine(Visit& v, Decision& d) {
    const CourtCase& c = d.c;
    int fine = static_cast<int>(ask_number(v, "Please input the amount of the fine, Your Majesty (0-5000) : ", 4, 0, kMaxFine));
    int share = 100;
    if (fine > 0)
        share = static_cast<int>(ask_number(v, "What percentage will be paid to the plaintiff? (0-100) : ", 3, 0, 100));
    put_text(v, "\n");
    int advance = fine * share / 100;
    put_formatted(v, "Very well, your Majesty.  The knave %s\n", printable_text(c.accused).c_str());
    put_formatted(v, "shall be notified to pay the Crown %u pieces of gold.  To demonstrate\n", static_cast<unsigned>(fine));
    put_formatted(v, "your generosity, you advance %d gold pieces from your own pocket to the\n", advance);
    put_formatted(v, "account of %s.", printable_text(c.plaintiff).c_str());
    put_text(v, "\n");

    std::optional<std::size_t> plaintiff = find_noble(v, c.plaintiff, true);
    if (!plaintiff) {
        put_text(v, "\n");
        put_text(v, "The guttersnipe deserted Valdremor! after wasting thy time!  The fine\n");
        put_text(v, "is levied, but thou keepest thy offering to thyself.\n");
    } else {
        // Worked out now, shown now, carried out with the rest of the decision.
        PlayerRecord ruler = v.k.me;
        long long purse = static_cast<long long>(ruler.purse) - advance;
        long long vault = ruler.vault;
        if (purse < 0) {
            vault += purse;
            purse = 0;
        }
        long long retinue = ruler.retinue;
        long long guard_loss = 0;
        if (vault < 0) {
            put_formatted(v, "Thou hadst but %ld gold pieces in thy purse and in the vault, combined,\n",
                          static_cast<long>(static_cast<long long>(ruler.purse) + ruler.vault));
            put_text(v, "so you make up the difference by giving up a few of thy knights.\n");
            retinue += vault / 20;
            if (retinue < 0) {
                guard_loss = -retinue;
                retinue = 0;
            }
            vault = 0;
        }
        std::size_t who = *plaintiff;
        d.changes.push_back([who, advance, purse, vault, retinue, guard_loss](Visit& w) {
            PlayerRecord& p = w.k.roster[who];
            p.vault = add32(p.vault, advance);
            w.k.me.purse = static_cast<std::int32_t>(purse);
            w.k.me.vault = static_cast<std::int32_t>(vault);
            w.k.me.retinue = static_cast<std::uint16_t>(retinue);
            if (guard_loss > 0) {
                std::int16_t& guard = w.k.counties[kCamelotIndex].garrison;
                guard = static_cast<std::int16_t>(std::max<long long>(0, guard - guard_loss));
            }
        });
    }
    d.pigeons.push_back(pigeon_to(v, c.accused,
                                  {"Thou art guilty of crimes in Valdremor!",
                                   format_line("On %s, the %s levied a fine of", v.st.today.c_str(),
                                               v.st.ruler_title.c_str()),
                                   format_line("%d gold pieces upon thee.  Failure to", fine),
                                   "pay promptly may result in stern action!"}));
    d.sentence = PenaltyRecord{c.accused, kFine, v.st.today, static_cast<std::int16_t>(fine)};
    d.judgment.comment = {format_line("On %s the %s levied a fine of %d gold pieces.", v.st.today.c_str(),
                                      v.st.ruler_display.c_str(), fine),
                          format_line("%d percent goeth to the plaintiff, and the remainder to the Crown.", share)};
}

// Banishment from Camelot (2), confinement to it (3), banishment from the
// kingdom (4).
void sentence_days(Visit& v, Decision& d, char choice, int guilty_share) {
    const CourtCase& c = d.c;
    long days = ask_number(v, "For how many days (including today) ? ", 2, 1, choice == '4' ? 5 : 10);
    const char* comment = "The knave hast been banished from Camelot for %d days!";
    const char* notice = "banishment from Camelot for %d days!";
    char kind = kBanishedFromCamelot;
    if (choice == '3') {
        comment = "The rascal hast been confined to Camelot for %d days!";
        notice = "confinement to Camelot for %d days!";
        kind = kConfinedToCamelot;
    } else if (choice == '4') {
        comment = "The scoundrel hast been banished from the kingdom for %d days!";
        notice = "banishment from the game for %d days!";
        kind = kBanishedFromKingdom;
    }
    int n = static_cast<int>(days);
    d.judgment.comment = {format_line(comment, n), ""};
    d.sentence = PenaltyRecord{c.accused, kind, v.st.today, static_cast<std::int16_t>(n)};
    put_text(v, "\n");
    if (choice == '3') {
        // The confined noble is brought to Camelot at once, wherever he is.
        if (std::optional<std::size_t> who = find_noble(v, c.accused, false))
            d.changes.push_back([i = *who](Visit& w) { w.k.roster[i].location = "M5"; });
        else
            report_deceased(v, c.accused);
    }
    d.pigeons.push_back(pigeon_to(v, c.accused,
                                  {"I have found thee guilty of serious",
                                   format_line("crimes in Valdremor!  %d%% of your peers", guilty_share),
                                   "agree.  I therefore sentence thee to", format_line(notice, n)}));
}

void reduce_to_beginner(Visit& v, Decision& d, int guilty_share) {
    const CourtCase& c = d.c;
    put_text(v, "\n");
    put_text(v, "Thy wrath is terrible, Your Highness.  May God have mercy on thy victim!\n");
    put_text(v, "Please be patient whilst the deed is done.\n");
    if (std::optional<std::size_t> who = find_noble(v, c.accused, false)) {
        std::string accused = c.accused;
        d.changes.push_back([i = *who, accused](Visit& w) {
            PlayerRecord& p = w.k.roster[i];
            p.retinue = 20;
            p.vault = 100;
            p.purse = 200;
            p.potions = 0;
            for (CountyRecord& county : w.k.counties) {
                if (!county.city || !same_name(county.city->owner, accused)) continue;
                county.city->owner.clear();
                county.city->tax_on_hand = 0;
            }
        });
        d.pigeons.push_back(pigeon_to(v, c.accused,
                                      {"I have found thee guilty of serious",
                                       format_line("crimes in Valdremor!  %d%% of your peers", guilty_share),
                                       "agree.  I therefore sentence thee to", "begin anew.  Thou mayest keep thy map."}));
    } else {
        report_deceased(v, c.accused);
    }
    d.judgment.comment = {"The wretch hast lost all assets and hast been reduced to a beginner!", ""};
}

// The votes decide; a guilty verdict asks the ruler for a sentence.
Carried pronounce_verdict(Visit& v, DocketWalk& walk, Decision& d) {
    CourtCase& c = d.c;
    put_text(v, "This is the will of thy people on this case, Your Highness : \n");
    put_text(v, "\n");
    int guilty = c.guilty_votes, innocent = c.innocent_votes;
    int total = guilty + innocent;
    int others = static_cast<int>(v.st.roster_count) - 1;
    put_formatted(v, "                Total Votes : %d%%  of all players   (%d of %d)\n",
                  others > 0 ? total * 100 / others : 0, total, others);
    int innocent_share = 0, guilty_share = 0;
    if (total > 0) {
        innocent_share = innocent * 100 / total;
        guilty_share = guilty * 100 / total;
        put_formatted(v, "                        Innocent : %d%%   = ", innocent_share);
        put_formatted(v, "%s \n", std::to_string(innocent).c_str());
        put_formatted(v, "                          Guilty : %d%%   = ", guilty_share);
        put_formatted(v, "%s \n", std::to_string(guilty).c_str());
        put_text(v, "\n");
    }
    // With no votes the tally alone is the outcome: it stays until a key.
    press_a_key(v);
    d.decided = true;
    if (innocent_share >= guilty_share) {
        d.judgment.verdict = "innocent";
        d.judgment.comment = {"The case hast been dismissed.", "The accused is absolved of all blame."};
        return carry_out(v, walk, d);
    }
    d.judgment.verdict = "guilty";
    show_text(v, 1, "GUILTY", false);
    put_text(v, "\n");
    char choice;
    for (;;) {
        put_text(v, "Make thy selection, Highness.  1,2,3,4, or 5? ");
        choice = ask_choice(v, "12345", 0);
        if (choice != '5' || guilty_share >= kBeginnerShare) break;
        put_text(v, "Not enough guilty votes were cast to justify this verdict.\n");
        put_text(v, "Try again, and this time be more humane!\n");
    }
    if (choice == '1') {
        sentence_fine(v, d);
    } else if (choice == '5') {
        reduce_to_beginner(v, d, guilty_share);
    } else {
        sentence_days(v, d, choice, guilty_share);
    }
    if (carry_out(v, walk, d) == Carried::stop) return Carried::stop;
    if (choice == '5') put_text(v, "It is done!\n");
    press_a_key(v);
    return Carried::done;
}

// A case the ruler has not seen before.
Carried first_review(Visit& v, DocketWalk& walk, Decision& d) {
    CourtCase& c = d.c;
    int today = day_number(v.st.today);
    c.case_day = day16(today);
    c.stage = 0;
    show_text(v, 0, "SENTENCE", false);
    char choice = ask_choice(v, "dfi", 0);
    if (choice == 'd') {
        d.pigeons.push_back(pigeon_to(v, c.plaintiff,
                                      {"We dismissed the charges thou hast made",
                                       format_line("against %s", c.accused.c_str()),
                                       "We shall not fine thee this time, but be", "wary lest we loseth the royal temper!"}));
        c.stage = day16(today);
        d.judgment.verdict = "*Case dismissed";
        d.decided = true;
        return carry_out(v, walk, d);
    }
    if (choice == 'f') {
        put_text(v, "\n");
        d.pigeons.push_back(pigeon_to(v, c.plaintiff,
                                      {"Thy accusations have been dismissed",
                                       format_line("by %s", v.st.ruler_display.c_str()),
                                       "Thou art assessed 500 gp's court costs.", "Pay promptly to avoid my wrath!"}));
        d.sentence = PenaltyRecord{c.plaintiff, kFine, v.st.today, kCourtCosts};
        put_formatted(v, "The scurrilous rogue %s shalt be apprised\n", printable_text(c.plaintiff).c_str());
        put_text(v, "of thy decision upon next arriving in thy kingdom, my Liege.\n");
        c.stage = day16(today);
        d.judgment.comment = {"", ""};
        d.judgment.verdict = "*Case dismissed, accuser fined 500 gold pieces.";
        d.decided = true;
        if (carry_out(v, walk, d) == Carried::stop) return Carried::stop;
        press_a_key(v);
        return Carried::done;
    }
    show_text(v, 0, "KINGSTATES", false);
    set_color(v, 15);
    do {
        for (std::size_t n = 0; n < kCaseLineCount; ++n) {
            c.statement[n] = read_case_line(v, n);
        }
        put_text(v, "\n\n");
        center(v, format_line("Here is thy statement to review, %s", v.st.caller_title.c_str()));
        put_text(v, "\n");
        set_color(v, 13);
        show_lines(v, c.statement, false);
        put_text(v, "\n");
        set_color(v, 14);
        center(v, "Is this alright, my Liege?");
    } while (ask_choice(v, "yn", 0) != 'y');
    c.case_day = day16(today);
    if (carry_out(v, walk, d) == Carried::stop) return Carried::stop;
    put_text(v, "\n");
    center(v, "So shall it be, your Highness.");
    press_a_key(v);
    return Carried::done;
}

// A prosecuted case: the forfeit of a defence not given in a week, the
// voting day's wait, or the verdict once it is past.
Carried later_review(Visit& v, DocketWalk& walk, Decision& d, int stage_read) {
    CourtCase& c = d.c;
    int today = day_number(v.st.today);
    center(v, format_line("Here is thy statement to review, my %s", v.st.caller_title.c_str()));
    set_color(v, 13);
    show_lines(v, c.statement, false);
    set_color(v, 14);
    put_text(v, "\n");
    if (!is_defended(c)) {
        put_text(v, "We are still awaiting the defendant to plead a defense, Majesty.\n");
        if (c.case_day < today - 7) {
            put_text(v, "It hast been a week with no defense from the accused, therefore\n");
            put_text(v, "the right to a defense is forfeit!  The case shall continue.\n");
            c.defence = {"The accused spaketh naught in defense.\n", "", "", ""};
            c.stage = day16(today + 1);
            put_text(v, "\n");
        }
        if (stage_read <= 0) {
            if (carry_out(v, walk, d) == Carried::stop) return Carried::stop;
            press_a_key(v);
            return Carried::done;
        }
        press_a_key(v);
    } else {
        put_formatted(v, "Here is the varlet's defense, my %s\n", v.st.caller_title.c_str());
        set_color(v, 9);
        show_lines(v, c.defence, false);
        set_color(v, 14);
        put_text(v, "\n");
        press_a_key(v);
        if (stage_read <= 0) return carry_out(v, walk, d);
    }
    if (today < c.stage) {
        put_text(v, "The citizens will vote upon this case on the morrow.\n");
    } else if (today == c.stage) {
        put_text(v, "We are still polling thy nobles for a verdict in this case, Your Grace.\n");
    } else {
        return pronounce_verdict(v, walk, d);
    }
    if (carry_out(v, walk, d) == Carried::stop) return Carried::stop;
    press_a_key(v);
    return Carried::done;
}

} // namespace

void hold_court(Visit& v) {
    clear_screen(v);
    set_color(v, 14);
    center(v, "Welcome your Majesty!");
    set_color(v, 13);
    center(v, format_line("All Hail %s", v.st.ruler_display.c_str()));
    set_color(v, 14);
    put_text(v, "\n");

    DocketWalk walk;
    if (open_docket(v, walk)) {
        center(v, "Your Highness, there are petitioners awaiting thy judgement at court.");
        std::size_t n = walk.read.size();
        if (n >= 1)
            center(v, format_line("Thou hast %d case%s", static_cast<int>(n), n == 1 ? " to consider." : "s to consider."));
        else
            center(v, "The docket is empty today, Your Highness.");
        press_a_key(v);
        put_text(v, "\n\n");

        for (int number = 1; walk.handled < walk.read.size(); ++number) {
            Decision d;
            d.c = decode_case(walk.read[walk.handled].data());
            const CourtCase& c = d.c;
            put_formatted(v, "Case #%d : %s vs. %s\n", number, printable_text(c.plaintiff).c_str(),
                          printable_text(c.accused).c_str());
            put_text(v, "\n");
            put_text(v, "Here is the testimony of the plaintiff:\n");
            put_text(v, "\n");
            set_color(v, 9);
            show_lines(v, c.accusation, true);
            set_color(v, 14);
            put_text(v, "\n");
            int stage_read = c.stage;
            Carried carried =
                stage_read < 0 ? first_review(v, walk, d) : later_review(v, walk, d, stage_read);
            clear_screen(v);
            if (carried == Carried::stop) break;
        }
    }
    clear_screen(v);
}

} // namespace vd
