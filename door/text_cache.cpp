#include "door/text_cache.h"

#include <sys/stat.h>

namespace vd {
namespace {

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

CachedText fresh(const std::string& path) {
    CachedText text;
    text.path = path;
    return text;
}

bool same_file(const CachedText& text, const struct stat& info) {
    return text.device == static_cast<std::uint64_t>(info.st_dev) && text.inode == static_cast<std::uint64_t>(info.st_ino) &&
           text.size == static_cast<std::uint64_t>(info.st_size) && text.modified_ns == nanoseconds(info.st_mtim) &&
           text.changed_ns == nanoseconds(info.st_ctim);
}

bool read_into(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char buffer[16384];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

} // namespace

CachedText* cached_text(Visit& v, std::string_view relative) {
    CachedText* text = nullptr;
    for (CachedText& t : v.texts)
        if (t.path == relative) text = &t;
    std::filesystem::path path = v.work_dir / std::filesystem::path(std::string(relative));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        // Gone (or never there): whatever was kept is forgotten.
        if (text != nullptr) *text = fresh(text->path);
        return nullptr;
    }
    if (text != nullptr && text->readable && same_file(*text, info)) return text;
    if (text == nullptr) {
        v.texts.push_back(fresh(std::string(relative)));
        text = &v.texts.back();
    }
    *text = fresh(text->path);
    // The identity is taken before the read: a change during it reads again next time.
    text->device = static_cast<std::uint64_t>(info.st_dev);
    text->inode = static_cast<std::uint64_t>(info.st_ino);
    text->size = static_cast<std::uint64_t>(info.st_size);
    text->modified_ns = nanoseconds(info.st_mtim);
    text->changed_ns = nanoseconds(info.st_ctim);
    text->readable = read_into(path, text->bytes);
    if (!text->readable) return nullptr;
    if (text->bytes.size() != text->size) text->size = static_cast<std::uint64_t>(-1);  // grew or shrank meanwhile
    return text;
}

} // namespace vd
