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

// Characters from beyond ASCII, as UTF-8 terminals and PC-character-set
// clients send them: accented Latin letters keep their base letter, anything
// else goes whole, never as stray bytes.
TEST(PrintableText, CharactersBeyondAsciiAreFoldedOrDroppedWhole) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e \xE2\x98\x83 snow", "Creme brulee  snow"},
        {"S\xC3\xA9verine", "Severine"},
        {"\xC3\x86sir \xC3\x98ystein \xC3\x9F \xC5\x92uvre \xC5\x81\xC3\xB3" "d\xC5\xBA", "AEsir Oystein ss OEuvre Lodz"},
        {"\xC8\x98tefan \xC4\xB0zmir \xC3\xBE", "Stefan Izmir th"},
        {"dragon \xF0\x9F\x90\x89!", "dragon !"},
        {"\xCE\xA9mega \xC3\x97 \xC2\xA0", "mega  "},
        // Bytes that make no UTF-8 character are of the PC character set.
        {"Cr\x8Ame br\x96l\x82" "e", "Creme brulee"},
        {"\x92sir \x99rn \xE1 \xA4", "AEsir Orn ss n"},
        {"\xC9\xCD\xCD\xBB box \xB0", " box "},
        // A sequence cut short, overlong or a surrogate is no character.
        {"cut \xC3", "cut "},
        {"\xC0\xAF \xED\xA0\x80.", " ."},
        {"\xE2\x98 two", " two"},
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

TEST(HtmlText, MarkupCharactersBecomeReferencesAfterThePrintableRule) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Sir Kay", "Sir Kay"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\" onmouseover='x' a=\"", "&quot; onmouseover=&#39;x&#39; a=&quot;"},
        {"Tom & Jerry", "Tom &amp; Jerry"},
        {"&lt;", "&amp;lt;"},
        // An escape sequence goes whole first, so its '[' never reaches the page.
        {"\x1b[31m<b>\x01", "&lt;b&gt;"},
        {std::string("\xff\x9b<", 3), "&lt;"},
    };
    for (const auto& c : cases) EXPECT_EQ(html_text(c.in), c.out) << c.in;
}

} // namespace
} // namespace vd
