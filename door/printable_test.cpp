// The printable-text rule: control bytes and whole escape sequences go.
#include "door/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace vd {
namespace {

// Checks the two text filters against tables of inputs and expected outputs. Some literals are
// split in two because a hex escape takes every hex digit that follows it, so "\x9b2J" would not
// end after 9b.
TEST(PrintableText, ControlCharactersAndEscapeSequencesAreRemoved) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text ~!", "plain text ~!"},
        {"\x1b[2J\x1b[0;1;31mred", "red"},
        {"tab\there\a", "tabhere"},
        {"\x1b]0;owned\atitle", "title"},
        {"\x1b" "cX", "X"},
        {std::string("hi\x9b" "2Jgh\xff", 8), "hi2Jgh"},
        {"trailing\x1b", "trailing"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable_text(c.in), c.out) << c.in;
}

TEST(VisibleText, EveryControlByteIsShownInCaretNotation) {
    struct Case {
        // The explicit length of 7 in one case keeps the NUL byte, where a plain literal would
        // end.
        std::string in, out;
        bool keep_line_feeds;
    } cases[] = {
        {"Gawain Orkney", "Gawain Orkney", false},
        {"\x1b[2Jname\a\b\f", "^[[2Jname^G^H^L", false},
        {std::string("a\x9b" "2J\x7f\0z", 7), "aM-^[2J^?^@z", false},
        {"two\nlines\n", "two^Jlines^J", false},
        {"two\r\nlines\n", "two^M\nlines\n", true},
        {"\xb0\xdb box", "\xb0\xdb box", false},
    };
    // The input is printed on failure, which identifies the failing row.
    for (const auto& c : cases) EXPECT_EQ(visible_text(c.in, c.keep_line_feeds), c.out) << c.in;
}

} // namespace
} // namespace vd
