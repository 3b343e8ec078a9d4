// Adding one fixed-size record to a kingdom file of such records (the
// pigeons, the docket, judgments, penalties, thug contracts, the roll of
// rulers) during a visit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/visit.h"

namespace vd {

// Appends `record` to vd2/`file` through the kingdom's one save path. A
// partial record an earlier crash left at the end would put every later
// record out of step: the new one goes over it, on a record boundary, and
// the log says how many bytes were dropped. On failure `why` says what
// failed and the file is as it was.
bool append_kingdom_record(Visit& v, std::string_view file, const std::uint8_t* record, std::size_t size,
                           std::string& why);

} // namespace vd
