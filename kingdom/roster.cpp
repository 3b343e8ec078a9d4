// The roster file is records back to back with no header; end of file ends
// the list. A file that breaks the kingdom's rules (the sysop checker's: whole
// records, exactly one ruler, room for every noble, sound names and squares)
// is refused rather than played, so that its damage never reaches the backup.
#include "kingdom/roster.h"

#include <algorithm>

#include "door/output.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/record_rules.h"
#include "kingdom/refused_file.h"
#include "records/codec.h"

namespace vd {

namespace {

// A roster that breaks the kingdom's rules is not played: the next save would
// rotate it into users.bak and write its damage on, losing the good backup.
[[noreturn]] void refuse_roster(Visit& v, const std::string& why) {
    log_line(v, "vd2/users.vdl " + why + "; the kingdom is not loaded.");
    log_line(v, "If corrupted, check backup vd2\\users.bak");
    v.st.refusal = "vd2/users.vdl " + why;
    abort_visit(v);
}

} // namespace

// The file is judged whole by the rules the sysop tool checks, before any
// record is taken: the faults of the whole file first, then the nobles'.
bool load_roster(Visit& v, std::string_view caller_name) {
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(vd2_path(v, "users.vdl"), bytes)) {
        failed_to_open(v, "USERS.VDL");
        abort_visit(v);
    }
    std::size_t records = bytes.size() / kPlayerRecordSize;
    if (bytes.size() % kPlayerRecordSize != 0)
        refuse_roster(v, format_line("ends inside a record: %zu stray bytes after record %zu",
                                     bytes.size() % kPlayerRecordSize, records));
    std::vector<PlayerRecord> nobles;
    std::vector<Problem> problems = roster_file_problems(bytes, &nobles);
    if (!problems.empty()) {
        if (std::none_of(nobles.begin(), nobles.end(), [](const PlayerRecord& r) { return (r.flags & kFlagRuler) != 0; }))
            log_line(v, "There is no designated king!");
        refuse_kingdom_file(v, "vd2/users.vdl", std::move(problems), "vd2\\users.bak");
    }

    v.st.roster_count = 0;
    v.st.ruler = nullptr;
    int kept = 0;
    bool found = false;
    for (const PlayerRecord& record : nobles) {
        bool rules = (record.flags & kFlagRuler) != 0;
        if (record.user_name == caller_name && !found) {
            v.k.me = record;
            if (rules) v.st.ruler = &v.k.me;
            found = true;
            continue;
        }
        if (kept == kRosterCapacity)
            refuse_roster(v, format_line("holds more than %d nobles besides the caller", kRosterCapacity));
        v.k.roster[static_cast<std::size_t>(kept)] = record;
        if (rules) v.st.ruler = &v.k.roster[static_cast<std::size_t>(kept)];
        ++kept;
    }
    v.st.roster_count = static_cast<std::uint16_t>(kept + (found ? 1 : 0));
    return found;
}

std::vector<std::uint8_t> roster_image(const Visit& v) {
    std::span<const PlayerRecord> others = other_nobles(v);
    std::vector<std::uint8_t> bytes((others.size() + 1) * kPlayerRecordSize);
    for (std::size_t i = 0; i < others.size(); ++i) encode_player(others[i], bytes.data() + i * kPlayerRecordSize);
    encode_player(v.k.me, bytes.data() + others.size() * kPlayerRecordSize);
    return bytes;
}

std::vector<PlayerRecord*> all_nobles(Visit& v) {
    std::vector<PlayerRecord*> nobles;
    for (PlayerRecord& noble : other_nobles(v)) nobles.push_back(&noble);
    nobles.push_back(&v.k.me);
    return nobles;
}

namespace {

std::size_t others_in_use(const Visit& v) {
    std::size_t others = v.st.roster_count > 0 ? v.st.roster_count - 1u : 0u;
    return others > v.k.roster.size() ? v.k.roster.size() : others;
}

} // namespace

std::span<PlayerRecord> other_nobles(Visit& v) { return {v.k.roster.data(), others_in_use(v)}; }

std::span<const PlayerRecord> other_nobles(const Visit& v) { return {v.k.roster.data(), others_in_use(v)}; }

PlayerRecord* find_other_noble(Visit& v, std::string_view display) {
    for (PlayerRecord& noble : other_nobles(v))
        if (noble_display_name(noble) == display) return &noble;
    return nullptr;
}

PlayerRecord* first_noble_on(Visit& v, std::string_view square, bool pass_over_ruler) {
    for (PlayerRecord& noble : other_nobles(v))
        if (noble.location == square && !(pass_over_ruler && is_ruler(noble))) return &noble;
    return nullptr;
}

} // namespace vd
