// The printable-text rule shared by every subsystem.
#include "door/printable.h"

#include <cctype>

namespace vd {
namespace {

// Base letters of U+00C0..U+00FF; '.' for the two signs among them.
constexpr const char kLatin1[] = "AAAAAA.CEEEEIIIIDNOOOOO.OUUUUY..aaaaaa.ceeeeiiiidnooooo.ouuuuy.y";
// Base letters of U+0100..U+017F, one per code point; '.' for the four
// ligatures, which fold to two letters.
constexpr const char kLatinExtendedA[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi..JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo..RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof kLatin1 - 1 == 64 && sizeof kLatinExtendedA - 1 == 128);

// Letters of the PC character set from 0x80 on, folded ("" for the rest).
constexpr const char* kPcLetters[] = {
    "C", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A", "A",  // 0x80
    "E", "ae", "AE", "o", "o", "o", "u", "u", "y", "O", "U", "", "", "", "", "f",    // 0x90
    "a", "i", "o", "u", "n", "N",                                                    // 0xA0
};
constexpr unsigned char kPcSharpS = 0xE1;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

std::string fold_letter(char32_t code) {
    if (code >= 32 && code <= 126) return std::string(1, static_cast<char>(code));
    if (code == 0xC6) return "AE";
    if (code == 0xE6) return "ae";
    if (code == 0xDE) return "TH";
    if (code == 0xFE) return "th";
    if (code == 0xDF) return "ss";
    if (code == 0x132) return "IJ";
    if (code == 0x133) return "ij";
    if (code == 0x152) return "OE";
    if (code == 0x153) return "oe";
    if (code == 0x192) return "f";
    if (code >= 0x218 && code <= 0x21B) return std::string(1, "SsTt"[code - 0x218]);
    char base = '.';
    if (code >= 0xC0 && code <= 0xFF) base = kLatin1[code - 0xC0];
    else if (code >= 0x100 && code <= 0x17F) base = kLatinExtendedA[code - 0x100];
    return base == '.' ? std::string() : std::string(1, base);
}

std::string fold_pc_character(unsigned char c) {
    if (c < 0x80) return fold_letter(c);
    if (c == kPcSharpS) return "ss";
    std::size_t at = c - 0x80u;
    return at < sizeof kPcLetters / sizeof kPcLetters[0] ? kPcLetters[at] : "";
}

std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

std::size_t broken_utf8(std::string_view bytes) {
    if (bytes.empty()) return 0;
    std::size_t n = utf8_length(static_cast<unsigned char>(bytes[0]));
    std::size_t i = 1;
    while (i < n && i < bytes.size() && is_continuation(static_cast<unsigned char>(bytes[i]))) ++i;
    return i > 1 ? i : 0;
}

std::size_t decode_utf8(std::string_view bytes, char32_t& code) {
    if (bytes.empty()) return 0;
    unsigned char lead = static_cast<unsigned char>(bytes[0]);
    std::size_t n = utf8_length(lead);
    if (n == 0 || bytes.size() < n) return 0;
    char32_t c = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        unsigned char next = static_cast<unsigned char>(bytes[i]);
        if (!is_continuation(next)) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past the last are no characters.
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
    code = c;
    return n;
}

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
                if (i < text.size() && byte(i) >= 0x40 && byte(i) <= 0x7E) ++i;
            } else if (i < text.size() && text[i] == ']') {
                // Operating-system command: runs to BEL or to ESC backslash.
                ++i;
                while (i < text.size() && byte(i) != 0x07 && byte(i) != 0x1B) ++i;
                if (i < text.size() && byte(i) == 0x07) ++i;
                else if (i + 1 < text.size() && text[i + 1] == '\\') i += 2;
            } else if (i < text.size() && byte(i) >= 0x20 && byte(i) <= 0x7E) {
                ++i;  // a two-character escape such as ESC c
            }
            continue;
        }
        if (c >= 32 && c <= 126) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x80) {
            // A character of a UTF-8 terminal goes whole; a byte that begins
            // none is one of the PC character set.
            char32_t code = 0;
            std::size_t n = decode_utf8(text.substr(i - 1), code);
            if (n > 0) {
                out += fold_letter(code);
                i += n - 1;
            } else {
                std::size_t run = broken_utf8(text.substr(i - 1));
                if (run == 0) out += fold_pc_character(c);
                i += run > 0 ? run - 1 : 0;
            }
        }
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

std::string html_text(std::string_view text) {
    std::string out;
    for (char c : printable_text(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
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
