// The printable-text rule shared by every subsystem.
#include "door/printable.h"

#include <cctype>

namespace vd {

// Filters, reveals or compares text from outside, one byte at a time. printable_text deletes
// control bytes and whole escape sequences, while visible_text rewrites control bytes as printable
// marks. upper_case and same_name both go through std::toupper, so they agree on which names
// match. The functions share no state and leave their input unchanged.
std::string printable_text(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    while (i < text.size()) {
        unsigned char c = byte(i++);
        if (c == 0x1B) {
            if (i < text.size() && text[i] == '[') {
                // Control sequence: parameters and intermediates, then one final byte.
                ++i;
                while (i < text.size() && byte(i) >= 0x20 && byte(i) <= 0x3F) ++i;
                // A byte outside 0x40 to 0x7E is not swallowed: the outer loop judges it afresh,
                // so a cut-off sequence cannot take the following text with it.
                if (i < text.size() && byte(i) >= 0x40 && byte(i) <= 0x7E) ++i;
            } else if (i < text.size() && text[i] == ']') {
                // Operating-system command: runs to BEL or to ESC backslash.
                ++i;
                while (i < text.size() && byte(i) != 0x07 && byte(i) != 0x1B) ++i;
                // An ESC without a backslash after it stays unread and starts a new sequence on
                // the next pass.
                if (i < text.size() && byte(i) == 0x07) ++i;
                else if (i + 1 < text.size() && text[i + 1] == '\\') i += 2;
            } else if (i < text.size() && byte(i) >= 0x20 && byte(i) <= 0x7E) {
                ++i;  // a two-character escape such as ESC c
            }
            continue;
        }
        if (c >= 32 && c <= 126) out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string visible_text(std::string_view text, bool keep_line_feeds) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n' && keep_line_feeds) {
            out.push_back('\n');
            continue;
        }
        // 0x9B becomes "M-" and then 0x1B, which the next test turns into "^[".
        if (c >= 0x80 && c < 0xA0) {
            out += "M-";
            c = static_cast<unsigned char>(c - 0x80);
        }
        if (c < 32) {
            out.push_back('^');
            out.push_back(static_cast<char>(c + 64));
        } else if (c == 127) {
            out += "^?";
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string upper_case(std::string_view text) {
    std::string out(text);
    // The cast matters because std::toupper is undefined for negative values other than EOF.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace vd
