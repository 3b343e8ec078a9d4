#include "platform/login.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace vd {

std::string passwd_name_for(std::string_view text, unsigned long uid) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        std::size_t first = line.find(':');
        if (first == 0 || first == std::string_view::npos) continue;
        std::size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        std::size_t third = line.find(':', second + 1);
        std::string_view field = line.substr(second + 1, third == std::string_view::npos ? std::string_view::npos
                                                                                         : third - second - 1);
        unsigned long value = 0;
        auto [at, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
        if (ec == std::errc() && at == field.data() + field.size() && !field.empty() && value == uid)
            return std::string(line.substr(0, first));
    }
    return {};
}

std::string login_name() {
    std::ifstream in("/etc/passwd", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (std::string name = passwd_name_for(text, geteuid()); !name.empty()) return name;
    for (const char* variable : {"USER", "LOGNAME"})
        if (const char* value = std::getenv(variable); value != nullptr && *value) return value;
    return {};
}

} // namespace vd
