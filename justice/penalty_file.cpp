// Sentences field by field, appended and rewritten through the kingdom's
// one save path.
#include "justice/penalty_file.h"

#include "door/printable.h"
#include "kingdom/court_file_names.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/record_files.h"
#include "records/codec.h"
#include "records/player.h"

namespace vd {

void encode_penalty(const PenaltyRecord& p, std::uint8_t out[kPenaltyRecordSize]) {
    put_fixed_text(out + kPenaltyNameOffset, kPenaltyNameSize, p.name);
    out[kPenaltyKindOffset] = static_cast<std::uint8_t>(p.kind);
    put_fixed_text(out + kPenaltyDateOffset, kPenaltyDateSize, p.date);
    put_i16(out + kPenaltyAmountOffset, p.amount);
}

PenaltyRecord decode_penalty(const std::uint8_t in[kPenaltyRecordSize]) {
    PenaltyRecord p;
    p.name = get_fixed_text(in + kPenaltyNameOffset, kPenaltyNameSize);
    p.kind = static_cast<char>(in[kPenaltyKindOffset]);
    p.date = get_fixed_text(in + kPenaltyDateOffset, kPenaltyDateSize);
    p.amount = get_i16(in + kPenaltyAmountOffset);
    return p;
}

bool penalty_expired(const PenaltyRecord& p, int today) {
    return p.kind != kFine && static_cast<long>(today) - day_number(p.date) >= p.amount;
}

bool append_penalty(Visit& v, const PenaltyRecord& p) {
    std::uint8_t record[kPenaltyRecordSize];
    encode_penalty(p, record);
    std::string why;
    bool ok = append_kingdom_record(v, kPenaltyFile, record, kPenaltyRecordSize, why);
    if (!ok) {
        failed_to_open(v, "VD2\\PENALTYS.VDL");
        log_line(v, "vd2/penaltys.vdl: " + why);
    }
    return ok;
}

bool rewrite_penalties(Visit& v, const std::vector<std::vector<std::uint8_t>>& records) {
    std::string why;
    bool ok = records.empty()
                  ? remove_kingdom_file(vd2_path(v, kPenaltyFile), why)
                  : replace_file(vd2_path(v, kPenaltyFile), vd2_path(v, kPenaltyScratch), join_records(records), why);
    if (!ok) log_line(v, "vd2/penaltys.vdl: cannot rewrite (" + why + "); the penalties are left as they were");
    return ok;
}

int forget_penalties_of(Visit& v, std::string_view display, std::string& why) {
    return drop_kingdom_records(
        v, kPenaltyFile, kPenaltyScratch, kPenaltyRecordSize,
        [&](const std::uint8_t* record) { return same_name(decode_penalty(record).name, display); }, why);
}

} // namespace vd
