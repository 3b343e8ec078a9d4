// Kingdom files of fixed-size records (the pigeons, the docket, judgments,
// penalties, thug contracts, the roll of rulers): read into records, joined
// back into bytes, and added to one record at a time during a visit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door/visit.h"

namespace vd {

// "1 byte", "12 bytes": a count of bytes for the log.
inline std::string bytes_count(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The records of a file of fixed-size records, as read. A piece too short for
// a record at the end is not a record (`torn` bytes of it).
struct RecordFile {
    enum class Status { missing, unreadable, ok } status = Status::missing;
    std::vector<std::vector<std::uint8_t>> records;
    std::size_t torn = 0;
};
RecordFile load_records(const std::filesystem::path& path, std::size_t record_size);
// Joins records back into a file's bytes.
std::vector<std::uint8_t> join_records(const std::vector<std::vector<std::uint8_t>>& records);

// Appends `record` to vd2/`file` through the kingdom's one save path. A
// partial record an earlier crash left at the end would put every later
// record out of step: the new one goes over it, on a record boundary, and
// the log says how many bytes were dropped. On failure `why` says what
// failed and the file is as it was.
bool append_kingdom_record(Visit& v, std::string_view file, const std::uint8_t* record, std::size_t size,
                           std::string& why);

// Rewrites vd2/`file` without the whole records `drop` picks, through
// vd2/`scratch` as the file's own rewrites go (a file left without records is
// deleted); a torn piece at the end goes too. Returns how many records were
// dropped: 0 leaves the file untouched, and a missing file drops nothing. -1,
// with `why`, when the file could not be read or rewritten: it is then as it was.
int drop_kingdom_records(Visit& v, std::string_view file, std::string_view scratch, std::size_t record_size,
                         const std::function<bool(const std::uint8_t* record)>& drop, std::string& why);

} // namespace vd
