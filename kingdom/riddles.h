// The wizard's riddle file, vd2/question.vdl: fixed 46-byte records, no
// header, read in order. Records 0-7 are the pool of first riddles (the
// answer is judged), 8-13 the pool of second riddles; later records are never
// read. The game and the sysop tool both move them through this one codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vd {

inline constexpr std::size_t kQuestionOffset = 0, kQuestionSize = 41;
inline constexpr std::size_t kAnswerOffset = 41, kAnswerSize = 5;
inline constexpr std::size_t kQuestionRecordSize = 46;
static_assert(kAnswerOffset == kQuestionOffset + kQuestionSize);
static_assert(kQuestionRecordSize == kAnswerOffset + kAnswerSize);
inline constexpr std::size_t kFirstRiddlePool = 8;
inline constexpr std::size_t kSecondRiddlePool = 6;
inline constexpr std::size_t kRiddleCount = kFirstRiddlePool + kSecondRiddlePool;
static_assert(kRiddleCount == 14);
// An answer is at most this long; the field keeps room for its NUL.
inline constexpr std::size_t kAnswerLength = kAnswerSize - 1;

inline constexpr const char* kRiddleFile = "question.vdl";

struct QuestionRecord {
    std::string question;  // shown centred
    std::string answer;    // upper case, at most 4 characters
};

void encode_question(const QuestionRecord& r, std::uint8_t out[kQuestionRecordSize]);
QuestionRecord decode_question(const std::uint8_t in[kQuestionRecordSize]);

// Record `index` of a whole riddle file's bytes; false when the file is too
// short to hold it.
bool riddle_at(const std::vector<std::uint8_t>& file, std::size_t index, QuestionRecord& out);

} // namespace vd
