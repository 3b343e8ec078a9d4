// The in-memory reader must cut text into the very pieces the stream reader
// does, since the drop file is read one way and the kept text files the other.
#include "door/textfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vd {
namespace {

std::vector<std::string> pieces_from_stream(const std::string& bytes, std::size_t max) {
    std::string copy = bytes;
    std::FILE* file = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "r");
    std::vector<std::string> out;
    if (file == nullptr) return out;
    std::string piece;
    while (read_piece(file, max, piece)) out.push_back(piece);
    std::fclose(file);
    return out;
}

std::vector<std::string> pieces_from_memory(const std::string& bytes, std::size_t max) {
    TextCursor text{bytes};
    std::vector<std::string> out;
    std::string piece;
    while (read_piece(text, max, piece)) out.push_back(piece);
    return out;
}

TEST(ReadPiece, MemoryAndStreamGiveTheSamePieces) {
    const std::string texts[] = {
        "",
        "one line\n",
        "no line end",
        "CR LF\r\nends\r\n",
        "a lone CR\rinside\n",
        "a CR at the end\r",
        "\r\r\n\n\r",
        std::string("a NUL\0inside\n", 14),
        "exactly five\nfive!\nmore than five here\n",
        "long line cut at the limit, then CR LF right at it\r\n",
    };
    for (const std::string& text : texts) {
        for (std::size_t max : {1u, 2u, 5u, 6u, 13u, 79u}) {
            EXPECT_EQ(pieces_from_memory(text, max), pieces_from_stream(text, max))
                << "text \"" << text << "\", at most " << max;
        }
    }
    EXPECT_EQ(pieces_from_memory("x\r\ny", 79), (std::vector<std::string>{"x\n", "y"}));
}

TEST(ReadPiece, NothingIsReadWithNoRoom) {
    TextCursor text{"abc"};
    std::string piece = "old";
    EXPECT_FALSE(read_piece(text, 0, piece));
    EXPECT_EQ(text.at, 0u);
}

} // namespace
} // namespace vd
