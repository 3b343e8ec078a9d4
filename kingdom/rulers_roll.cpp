// Encoding, reading and appending the roll of rulers.
#include "kingdom/rulers_roll.h"

#include "kingdom/kingdom_files.h"
#include "kingdom/record_files.h"
#include "records/codec.h"

namespace vd {

void encode_ruler(const RulerEntry& entry, std::uint8_t out[kRulerEntrySize]) {
    put_fixed_text(out + kRulerNameOffset, kRulerNameSize, entry.name);
    put_fixed_text(out + kRulerDateOffset, kRulerDateSize, entry.date);
}

RulerEntry decode_ruler(const std::uint8_t in[kRulerEntrySize]) {
    return {get_fixed_text(in + kRulerNameOffset, kRulerNameSize),
            get_fixed_text(in + kRulerDateOffset, kRulerDateSize)};
}

bool read_rulers_roll(const Visit& v, std::vector<RulerEntry>& out) {
    out.clear();
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(vd2_path(v, kRulersRollFile), bytes)) return false;
    ByteReader reader(bytes);
    const std::uint8_t* entry = nullptr;
    while (reader.take(kRulerEntrySize, entry)) out.push_back(decode_ruler(entry));
    return true;
}

bool append_ruler(Visit& v) {
    std::uint8_t record[kRulerEntrySize];
    encode_ruler({v.st.ruler_display, v.st.today}, record);
    std::string error;
    if (append_kingdom_record(v, kRulersRollFile, record, sizeof record, error)) return true;
    log_line(v, "The roll of rulers was not written: " + error);
    return false;
}

} // namespace vd
