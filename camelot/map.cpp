// The noble's own map of the kingdom: only charted squares show, as a terrain
// letter, "C" for a city or "@" for one of the noble's own. Eighty-column
// lines show the whole kingdom at once, with the noble's square blinking and
// Camelot always drawn as a green "C"; forty-column lines show it in two
// halves of thirteen columns, plainly.
#include "camelot/map.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "door/output.h"
#include "door/textlib.h"
#include "kingdom/county_map.h"

namespace vd {
namespace {

constexpr int kRowChars = 2 * kColumnCount + 1;  // a bar before every cell and after the last
constexpr int kHalfChars = kRowChars / 2 + 1;    // thirteen cells with their bars
static_assert(kRowChars == 53 && kHalfChars == 27);
constexpr int kCamelotColumn = kCamelotIndex / kRowCount;
constexpr int kCamelotRow = kCamelotIndex % kRowCount;
constexpr int kRowColour = 14;
constexpr int kHereColour = 137;     // blinking bright blue
constexpr int kCamelotColour = 10;   // green

int cell_position(int column) { return 2 * column + 1; }

// The ten rows of cells; -1 when all are built, else the index of a charted
// county whose terrain has no letter.
int build_rows(Visit& v, std::vector<std::string>& rows) {
    const PlayerRecord& me = v.k.me;
    std::string display = noble_display_name(me);
    rows.assign(kRowCount, std::string(kRowChars, '|'));
    for (int row = 0; row < kRowCount; ++row) {
        for (int column = 0; column < kColumnCount; ++column) {
            int index = column * kRowCount + row;
            const CountyRecord& county = v.k.counties[static_cast<std::size_t>(index)];
            char mark = ' ';
            if (square_charted(me, square_of(index))) {
                char letter = terrain_letter(county);
                if (letter == 0) return index;
                if (letter == 'c' && county.city && county.city->owner == display) mark = '@';
                else mark = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
            }
            rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(cell_position(column))] = mark;
        }
    }
    return -1;
}

void forty_column_map(Visit& v, const std::vector<std::string>& rows) {
    set_color(v, 15);
    put_text(v, "    A B C D E F G H I J K L M\n");
    for (int row = 0; row < kRowCount; ++row)
        put_formatted(v, "  %d%s\n", row, rows[static_cast<std::size_t>(row)].substr(0, kHalfChars).c_str());
    put_text(v, "\n\n");
    press_a_key(v);
    set_color(v, 15);
    put_text(v, "    N O P Q R S T U V W X Y Z\n");
    for (int row = 0; row < kRowCount; ++row)
        put_formatted(v, "  %d%s\n", row,
                      rows[static_cast<std::size_t>(row)].substr(kRowChars - kHalfChars).c_str());
    show_text(v, 0, "SLEGEND", false);
}

// One row in yellow with its marked cells (the noble's square, Camelot) drawn
// in their own colours, left to right.
void wide_row(Visit& v, std::string row, int number, int here_column, bool camelot_row) {
    struct Mark {
        int position;
        char text;
        int colour;
    };
    std::vector<Mark> marks;
    bool here_on_camelot = camelot_row && here_column == kCamelotColumn;
    if (here_column >= 0 && !here_on_camelot)
        marks.push_back({cell_position(here_column), row[static_cast<std::size_t>(cell_position(here_column))],
                         kHereColour});
    if (camelot_row)
        marks.push_back({cell_position(kCamelotColumn), 'C', here_on_camelot ? kHereColour : kCamelotColour});
    if (marks.size() == 2 && marks[1].position < marks[0].position) std::swap(marks[0], marks[1]);

    set_color(v, 15);
    put_formatted(v, "             %d", number);
    set_color(v, kRowColour);
    int from = 0;
    for (const Mark& mark : marks) {
        put_text(v, row.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(mark.position - from)));
        set_color(v, mark.colour);
        put_text(v, std::string(1, mark.text));
        set_color(v, kRowColour);
        from = mark.position + 1;
    }
    put_text(v, row.substr(static_cast<std::size_t>(from)));
    put_text(v, "\n");
}

void wide_map(Visit& v, const std::vector<std::string>& rows) {
    int here = index_of(v.k.me.location);
    set_color(v, 15);
    put_text(v, "               A B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n");
    for (int row = 0; row < kRowCount; ++row) {
        int here_column = here >= 0 && here % kRowCount == row ? here / kRowCount : -1;
        wide_row(v, rows[static_cast<std::size_t>(row)], row, here_column, row == kCamelotRow);
    }
    show_text(v, 0, "LEGEND", true);
}

} // namespace

bool square_charted(const PlayerRecord& record, const Coordinate& square) {
    int index = index_of(square);
    if (index < 0) return false;
    return (record.map_known[static_cast<std::size_t>(index % kRowCount)] >> (index / kRowCount)) & 1u;
}

void show_map(Visit& v) {
    const PlayerRecord& me = v.k.me;
    bool forty = (me.flags & kFlagForty) != 0;
    clear_screen(v);
    put_text(v, "\n");
    set_color(v, 12);
    center(v, "Map of the Kingdom of Valdremor!");
    put_text(v, "\n");
    set_color(v, 15);
    center(v, format_line("Thou art at %s", me.location.c_str()));
    put_text(v, "\n");

    std::vector<std::string> rows;
    int bad = build_rows(v, rows);
    if (bad >= 0) {
        report_map_error(v, bad);
        exit_door(v);
    }
    if (forty) forty_column_map(v, rows);
    else wide_map(v, rows);

    set_color(v, 140);
    std::string dragon = v.st.dragon_hoard == 0 ? std::string("The DRAGON hast been SLAIN!")
                                                : format_line("The DRAGON is at %s", v.st.dragon_square.c_str());
    if (forty) put_text(v, dragon);
    else center(v, dragon);
    press_a_key(v);
}

} // namespace vd
