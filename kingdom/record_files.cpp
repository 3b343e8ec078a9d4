/*
 * Turns a file of equal-sized records into a list of byte vectors and back, and adds single
 * records to such a file during a visit. Reading counts a short tail but keeps it out of the list,
 * so joining the records again writes whole records only.
 */
#include "kingdom/record_files.h"

#include <cerrno>

#include "kingdom/kingdom_files.h"

namespace vd {

// The record size must not be 0, as it divides the file's length.
RecordFile load_records(const std::filesystem::path& path, std::size_t record_size) {
    RecordFile file;
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(path, bytes)) {
        // errno has to be read before any other call can change it.
        file.status = errno == ENOENT ? RecordFile::Status::missing : RecordFile::Status::unreadable;
        return file;
    }
    file.status = RecordFile::Status::ok;
    std::size_t count = bytes.size() / record_size;
    for (std::size_t i = 0; i < count; ++i) {
        auto first = bytes.begin() + static_cast<std::ptrdiff_t>(i * record_size);
        file.records.emplace_back(first, first + static_cast<std::ptrdiff_t>(record_size));
    }
    file.torn = bytes.size() - count * record_size;
    return file;
}

std::vector<std::uint8_t> join_records(const std::vector<std::vector<std::uint8_t>>& records) {
    std::vector<std::uint8_t> bytes;
    for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
    return bytes;
}

bool append_kingdom_record(Visit& v, std::string_view file, const std::uint8_t* record, std::size_t size,
                           std::string& why) {
    std::size_t torn = 0;
    bool ok = append_record(vd2_path(v, file), record, size, why, &torn);
    if (torn != 0)
        log_line(v, "vd2/" + std::string(file) + ": partial record of " + std::to_string(torn) + " bytes dropped");
    return ok;
}

} // namespace vd
