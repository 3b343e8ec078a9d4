// Bounded-piece text reading shared by the drop file, the display files and
// the text libraries.
#include "door/textfile.h"

#include <algorithm>

namespace vd {

bool read_piece(std::FILE* file, std::size_t max_chars, std::string& out) {
    out.clear();
    if (max_chars == 0) return false;
    while (out.size() < max_chars) {
        int c = std::fgetc(file);
        if (c == EOF) break;
        if (c == '\r') {
            int next = std::fgetc(file);
            if (next == '\n') {
                out.push_back('\n');
                break;
            }
            if (next != EOF) std::ungetc(next, file);
        }
        out.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !out.empty();
}

bool read_piece(TextCursor& text, std::size_t max_chars, std::string& out) {
    out.clear();
    if (max_chars == 0) return false;
    std::string_view bytes = text.bytes;
    std::size_t at = text.at;
    while (out.size() < max_chars && at < bytes.size()) {
        // Everything up to the next line-end character goes in one piece.
        std::size_t end = std::min(bytes.size(), at + (max_chars - out.size()));
        std::size_t stop = at;
        while (stop < end && bytes[stop] != '\r' && bytes[stop] != '\n') ++stop;
        out.append(bytes.data() + at, stop - at);
        at = stop;
        if (at == end) break;
        char c = bytes[at++];
        if (c == '\r' && at < bytes.size() && bytes[at] == '\n') {
            ++at;
            c = '\n';
        }
        out.push_back(c);
        if (c == '\n') break;
    }
    text.at = at;
    return !out.empty();
}

std::string trim_right(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' ||
                       text[end - 1] == '\r'))
        --end;
    return std::string(text.substr(0, end));
}

std::string trim_both(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    return trim_right(text.substr(start));
}

std::string chomp(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return std::string(text);
}

std::string c_string(std::string_view text) {
    auto nul = text.find('\0');
    return std::string(nul == std::string_view::npos ? text : text.substr(0, nul));
}

} // namespace vd
