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
        log_line(v, "vd2/" + std::string(file) + ": partial record of " + bytes_count(torn) + " dropped");
    return ok;
}

int drop_kingdom_records(Visit& v, std::string_view file, std::string_view scratch, std::size_t record_size,
                         const std::function<bool(const std::uint8_t* record)>& drop, std::string& why) {
    RecordFile read = load_records(vd2_path(v, file), record_size);
    if (read.status == RecordFile::Status::missing) return 0;
    if (read.status == RecordFile::Status::unreadable) {
        why = "vd2/" + std::string(file) + ": cannot be read";
        return -1;
    }
    std::vector<std::vector<std::uint8_t>> kept;
    for (auto& record : read.records)
        if (!drop(record.data())) kept.push_back(std::move(record));
    int dropped = static_cast<int>(read.records.size() - kept.size());
    if (dropped == 0) return 0;
    bool ok = kept.empty() ? remove_kingdom_file(vd2_path(v, file), why)
                           : replace_file(vd2_path(v, file), vd2_path(v, scratch), join_records(kept), why);
    return ok ? dropped : -1;
}

} // namespace vd
