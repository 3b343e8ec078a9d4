// The map as a caller's terminal shows it: the bytes sent down the line are
// rendered by a terminal emulator (tests/terminal/render.py, on pyte), and
// the grid, the legend, the blinking square and Camelot's colour are read
// off the emulated screen.
#include "camelot/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/test_kingdom.h"

namespace vd {
namespace {

using test::Channel;
using test::KingdomTest;

// What the terminal shows: each line's characters, colour codes and blink
// marks (see render.py).
struct Terminal {
    std::vector<std::string> text, colour, blink;
    // Row of the first line containing `piece`, or -1.
    int row_of(const std::string& piece) const {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i].find(piece) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    // Blinking cells on the ten grid lines below the column letters at `header`.
    std::size_t blinking_in_grid(int header) const {
        std::size_t n = 0;
        for (int r = header + 1; r <= header + 10 && r < static_cast<int>(blink.size()); ++r) {
            const std::string& row = blink[static_cast<std::size_t>(r)];
            n += static_cast<std::size_t>(std::count(row.begin(), row.end(), '*'));
        }
        return n;
    }
};

// The first interpreter that has pyte: Debian's own python3 first, since a
// python3 earlier on the PATH may not see Debian's packages.
std::string python_with_pyte() {
    for (const char* interpreter : {"/usr/bin/python3", "python3"}) {
        std::string probe = std::string(interpreter) + " -c 'import pyte' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return interpreter;
    }
    return {};
}

class MapTest : public KingdomTest {
public:
    void SetUp() override {
        h.channel = Channel::fossil;
        KingdomTest::SetUp();
        h.line.sent.clear();
        h.line.queued.clear();
        v->st.remote = true;
        v->st.fossil = true;
        v->st.ansi = true;
        v->st.dragon_square = "D1";
        v->st.dragon_hoard = 20000;
        std::ofstream out(h.dir / "vd2" / "textmsg.vdl", std::ios::binary | std::ios::app);
        out << "[LEGEND]\nC = a city    @ = a city of thine own\n~\n[SLEGEND]\nC city  @ thine own\n~\n";
    }

    void forty_columns() {
        me().flags |= kFlagForty;
        v->st.line_width = 40;
    }
    void chart(const std::string& square) { me().map_known[square[1] - '0'] |= 1u << (square[0] - 'A'); }

    // The bytes the caller's line received for one map, keys as given.
    std::string draw(const std::string& keys) {
        play(keys, [&] { show_map(*v); });
        EXPECT_FALSE(ended);
        return test::wire(h);
    }

    Terminal render(const std::string& bytes, int columns, int lines) {
        static const std::string python = python_with_pyte();
        Terminal t;
        if (python.empty()) {
            ADD_FAILURE() << "python3 with pyte is needed to render the map (apt-get install python3-pyte)";
            return t;
        }
        std::filesystem::path in = h.dir / "wire.bin", out = h.dir / "screen.txt";
        std::ofstream(in, std::ios::binary) << bytes;
        std::string command = python + " " + VD_SOURCE_DIR + "/tests/terminal/render.py " + std::to_string(columns) +
                              " " + std::to_string(lines) + " <" + in.string() + " >" + out.string();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream screen(out);
        std::vector<std::string>* part = &t.text;
        for (std::string line; std::getline(screen, line);) {
            if (line == "--") {
                part = part == &t.text ? &t.colour : &t.blink;
                continue;
            }
            part->push_back(line);
        }
        EXPECT_EQ(t.text.size(), static_cast<std::size_t>(lines));
        EXPECT_EQ(t.blink.size(), static_cast<std::size_t>(lines));
        return t;
    }
};

constexpr int kGridColumn = 15;  // where column A's cell stands on an 80-column line

TEST_F(MapTest, EightyColumnsShowTheChartedSquaresTheBlinkingNobleAndGreenCamelot) {
    city("B2", "Lord Gawain", 5);
    city("D3", "Lady Elaine", 5);
    place("C3", kTerrainForest);
    place("H5", kTerrainSwamp);
    place("Z9", kTerrainDesert);
    place("F1", kTerrainMountains);  // not charted
    for (const char* square : {"B2", "D3", "C3", "H5", "Z9"}) chart(square);
    me().map_known[5] &= ~(1u << 12);  // Camelot uncharted: it shows all the same
    me().location = "H5";

    Terminal t = render(draw("\r"), 80, 24);
    int header = t.row_of("A B C D E F G H I J K L M N O P Q R S T U V W X Y Z");
    ASSERT_GE(header, 0);
    EXPECT_EQ(t.text[static_cast<std::size_t>(header)].find('A'), static_cast<std::size_t>(kGridColumn));
    ASSERT_LT(header + 10, static_cast<int>(t.text.size()));
    auto row = [&](int r) { return t.text[static_cast<std::size_t>(header + 1 + r)].substr(0, 67); };
    auto colour = [&](int r, int c) {
        return t.colour[static_cast<std::size_t>(header + 1 + r)][static_cast<std::size_t>(kGridColumn + 2 * c)];
    };
    auto blinks = [&](int r, int c) {
        return t.blink[static_cast<std::size_t>(header + 1 + r)][static_cast<std::size_t>(kGridColumn + 2 * c)] == '*';
    };
    EXPECT_EQ(row(0), "             0| | | | | | | | | | | | | | | | | | | | | | | | | | |");
    EXPECT_EQ(row(1), "             1| | | | | | | | | | | | | | | | | | | | | | | | | | |");
    EXPECT_EQ(row(2), "             2| |@| | | | | | | | | | | | | | | | | | | | | | | | |");
    EXPECT_EQ(row(3), "             3| | |F|C| | | | | | | | | | | | | | | | | | | | | | |");
    EXPECT_EQ(row(5), "             5| | | | | | | |S| | | | |C| | | | | | | | | | | | | |");
    EXPECT_EQ(row(9), "             9| | | | | | | | | | | | | | | | | | | | | | | | | |D|");
    EXPECT_EQ(colour(3, 2), 'Y');  // the grid is bright yellow
    EXPECT_EQ(colour(5, 7), 'B');  // the noble's square: bright blue, blinking
    EXPECT_TRUE(blinks(5, 7));
    EXPECT_EQ(colour(5, 12), 'G');  // Camelot: green, steady
    EXPECT_FALSE(blinks(5, 12));
    EXPECT_EQ(colour(5, 13), 'Y');  // and the row goes on in yellow after both
    EXPECT_EQ(t.blinking_in_grid(header), 1u);

    int legend = t.row_of("C = a city    @ = a city of thine own");
    EXPECT_EQ(legend, header + 11);
    int dragon = t.row_of("The DRAGON is at D1");
    EXPECT_EQ(dragon, legend + 1);
    EXPECT_EQ(t.row_of("Thou art at H5"), header - 2);
    EXPECT_GE(t.row_of("Map of the Kingdom of Valdremor!"), 0);
}

TEST_F(MapTest, NobleInCamelotSeesItBlinkAndRightOfItBothMarksInOrder) {
    Terminal t = render(draw("\r"), 80, 24);
    int five = t.row_of("             5|");
    ASSERT_GE(five, 0);
    EXPECT_EQ(t.colour[static_cast<std::size_t>(five)][kGridColumn + 24], 'B');
    EXPECT_EQ(t.blink[static_cast<std::size_t>(five)][kGridColumn + 24], '*');
    EXPECT_EQ(t.blinking_in_grid(five - 6), 1u);

    // Standing right of Camelot on its row: green C first, then the blink.
    SetUp();
    chart("T5");
    me().location = "T5";
    t = render(draw("\r"), 80, 24);
    five = t.row_of("             5|");
    ASSERT_GE(five, 0);
    EXPECT_EQ(t.text[static_cast<std::size_t>(five)].substr(0, 67),
              "             5| | | | | | | | | | | | |C| | | | | | |P| | | | | | |");
    EXPECT_EQ(t.colour[static_cast<std::size_t>(five)][kGridColumn + 24], 'G');
    EXPECT_EQ(t.colour[static_cast<std::size_t>(five)][kGridColumn + 38], 'B');
    EXPECT_EQ(t.blink[static_cast<std::size_t>(five)][kGridColumn + 38], '*');
    EXPECT_EQ(t.colour[static_cast<std::size_t>(five)][kGridColumn + 40], 'Y');
}

TEST_F(MapTest, FortyColumnsShowTwoHalvesWithAKeyBetweenAndNothingBlinks) {
    forty_columns();
    crown_caller();  // Camelot is the caller's own city, so it shows as "@" here
    chart("A0");
    chart("Z9");
    chart("N4");
    place("N4", kTerrainForest);
    me().location = "N4";
    std::string bytes = draw("\r\r");
    std::size_t pause = bytes.find("<<*>> Press a Key <<*>>");
    ASSERT_NE(pause, std::string::npos);

    // Before the key: the western half fits a 24-line screen whole.
    Terminal west = render(bytes.substr(0, pause), 40, 24);
    int header = west.row_of("    A B C D E F G H I J K L M");
    ASSERT_GE(header, 0);
    EXPECT_EQ(west.text[static_cast<std::size_t>(header + 1)].substr(0, 30), "  0|P| | | | | | | | | | | | |");
    EXPECT_EQ(west.text[static_cast<std::size_t>(header + 6)].substr(0, 30), "  5| | | | | | | | | | | | |@|");
    EXPECT_EQ(west.row_of("N O P"), -1);

    // After it: the eastern half, the short legend and the dragon.
    Terminal east = render(bytes, 40, 24);
    header = east.row_of("    N O P Q R S T U V W X Y Z");
    ASSERT_GE(header, 0);
    EXPECT_EQ(east.text[static_cast<std::size_t>(header + 5)].substr(0, 30), "  4|F| | | | | | | | | | | | |");
    EXPECT_EQ(east.text[static_cast<std::size_t>(header + 10)].substr(0, 30), "  9| | | | | | | | | | | | |P|");
    EXPECT_EQ(east.row_of("C city  @ thine own"), header + 11);
    EXPECT_EQ(east.row_of("The DRAGON is at D1"), header + 12);
    EXPECT_EQ(west.blinking_in_grid(west.row_of("    A B C")) + east.blinking_in_grid(header), 0u);
    // The dragon's line is the one thing that blinks.
    int dragon = east.row_of("The DRAGON is at D1");
    EXPECT_EQ(east.blink[static_cast<std::size_t>(dragon)].substr(0, 19), std::string(19, '*'));
}

TEST_F(MapTest, SlainDragonAndChartedSquares) {
    v->st.dragon_hoard = 0;
    Terminal t = render(draw("\r"), 80, 24);
    EXPECT_GE(t.row_of("The DRAGON hast been SLAIN!"), 0);

    PlayerRecord record;
    record.map_known[4] = 1u << 25;
    EXPECT_TRUE(square_charted(record, "Z4"));
    EXPECT_FALSE(square_charted(record, "Z5"));
    EXPECT_FALSE(square_charted(record, "Y4"));
    EXPECT_FALSE(square_charted(record, "Z"));
    EXPECT_FALSE(square_charted(record, "4Z"));
}

} // namespace
} // namespace vd
