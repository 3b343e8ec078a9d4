#include "kingdom/record_files.h"

#include "kingdom/kingdom_files.h"

namespace vd {

bool append_kingdom_record(Visit& v, std::string_view file, const std::uint8_t* record, std::size_t size,
                           std::string& why) {
    std::size_t torn = 0;
    bool ok = append_record(vd2_path(v, file), record, size, why, &torn);
    if (torn != 0)
        log_line(v, "vd2/" + std::string(file) + ": partial record of " + std::to_string(torn) + " bytes dropped");
    return ok;
}

} // namespace vd
