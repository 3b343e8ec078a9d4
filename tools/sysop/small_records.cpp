// Field-by-field encoding of the roll-of-rulers record.
#include "tools/sysop/small_records.h"

#include "records/codec.h"

namespace vd::sysop {

void encode_monarch(const MonarchEntry& r, uint8_t out[kMonarchRecordSize]) {
  put_fixed_text(out + kMonarchNameOffset, kMonarchNameSize, r.ruler_display);
  put_fixed_text(out + kMonarchDateOffset, kMonarchDateSize, r.crowned);
}

MonarchEntry decode_monarch(const uint8_t in[kMonarchRecordSize]) {
  return {get_fixed_text(in + kMonarchNameOffset, kMonarchNameSize),
          get_fixed_text(in + kMonarchDateOffset, kMonarchDateSize)};
}

}  // namespace vd::sysop
