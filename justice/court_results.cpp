// The C command: the recent judgments, then the pruning that drops those
// whose case was decided (or voted on) twelve or more days ago, so each is
// shown once more by the listing that removes it. The pruning rewrites
// vd2/judgment.vdl through vd2/tempjudg.vdl; when that fails, the file stays
// as it was.
#include "justice/court_results.h"

#include <cstdlib>

#include "door/output.h"
#include "door/printable.h"
#include "justice/court_files.h"
#include "kingdom/court_file_names.h"
#include "kingdom/kingdom_files.h"

namespace vd {
namespace {

// A judgment stays while its case's stage lies within 11 days of today.
constexpr int kKeepDays = 11;

void show_judgment(Visit& v, const Judgment& j) {
    const CourtCase& c = j.court_case;
    std::string plaintiff = printable_text(c.plaintiff);
    std::string accused = printable_text(c.accused);
    set_color(v, 14);
    center(v, format_line("%s vs %s   %s", plaintiff.c_str(), accused.c_str(), printable_text(j.judged_on).c_str()));
    set_color(v, 10);
    put_formatted(v, "%s alleged the following :\n", plaintiff.c_str());
    set_color(v, 11);
    for (const std::string& line : c.accusation) center(v, shown_line(line));
    put_text(v, "\n");
    set_color(v, 10);
    if (!j.verdict.empty() && j.verdict[0] == '*') {
        put_text(v, printable_text(j.verdict.substr(1)));
        put_text(v, "\n");
        return;
    }
    put_formatted(v, "%s added the following comment :\n", v.st.ruler_display.c_str());
    set_color(v, 11);
    for (const std::string& line : c.statement) center(v, shown_line(line));
    put_text(v, "\n");
    // A whole hearing is taller than the screen: the defence and the verdict
    // make a page of their own.
    press_a_key(v);
    set_color(v, 10);
    put_formatted(v, "%s spake in defense the following :\n", accused.c_str());
    set_color(v, 11);
    for (const std::string& line : c.defence) center(v, shown_line(line));
    set_color(v, 14);
    center(v, format_line("There were %d guilty votes and %d innocent votes cast.\n", c.guilty_votes, c.innocent_votes));
    set_color(v, 13);
    if (j.verdict == "innocent") {
        put_text(v, "The accused was found innocent of all charges.\n");
    } else {
        for (const std::string& line : j.comment) center(v, printable_text(line));
    }
}

} // namespace

void show_court_results(Visit& v) {
    std::filesystem::path path = vd2_path(v, kJudgmentFile);
    RecordFile file = load_records(path, kJudgmentSize);
    if (file.status != RecordFile::Status::ok) {
        if (file.status == RecordFile::Status::unreadable) log_line(v, "vd2/judgment.vdl: cannot read");
        put_text(v, "There are no cases currently in the records.\n");
        press_a_key(v);
        return;
    }
    set_color(v, 9);
    center(v, "Here are the results of the recently completed court cases :");
    put_text(v, "\n");

    int today = day_number(v.st.today);
    std::vector<std::vector<std::uint8_t>> kept;
    for (const auto& record : file.records) {
        Judgment j = decode_judgment(record.data());
        show_judgment(v, j);
        press_a_key(v);
        clear_screen(v);
        if (std::abs(j.court_case.stage - today) <= kKeepDays) kept.push_back(record);
    }

    if (kept.size() == file.records.size() && file.torn == 0 && !kept.empty()) return;
    std::string why;
    bool ok = kept.empty() ? remove_kingdom_file(path, why)
                           : replace_file(path, vd2_path(v, kJudgmentScratch), join_records(kept), why);
    if (!ok) log_line(v, "vd2/judgment.vdl: cannot prune (" + why + "); the judgments are left as they were");
}

} // namespace vd
