// The riddle and roll-of-rulers records as the sysop tool reads and writes them: two
// texts each, 46 bytes, NUL-padded. Other fixed record sizes the checker needs sit here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vd::sysop {

inline constexpr std::size_t kQuestionOffset = 0, kQuestionSize = 41;
inline constexpr std::size_t kAnswerOffset = 41, kAnswerSize = 5;
inline constexpr std::size_t kQuestionRecordSize = 46;
static_assert(kAnswerOffset == kQuestionOffset + kQuestionSize);
static_assert(kQuestionRecordSize == kAnswerOffset + kAnswerSize);
// Records 0-7 are the first-riddle pool, 8-13 the second; later records are never read.
inline constexpr std::size_t kRiddleCount = 14;

inline constexpr std::size_t kMonarchNameOffset = 0, kMonarchNameSize = 37;
inline constexpr std::size_t kMonarchDateOffset = 37, kMonarchDateSize = 9;
inline constexpr std::size_t kMonarchRecordSize = 46;
static_assert(kMonarchDateOffset == kMonarchNameOffset + kMonarchNameSize);
static_assert(kMonarchRecordSize == kMonarchDateOffset + kMonarchDateSize);

// A carrier pigeon's record; the checker only needs its size.
inline constexpr std::size_t kPigeonRecordSize = 247;

struct QuestionRecord {
  std::string question;
  std::string answer;  // upper case, at most 4 characters
};

struct MonarchEntry {
  std::string ruler_display;  // "King " or "Queen " and the name
  std::string crowned;        // M/D/YY
};

void encode_question(const QuestionRecord& r, uint8_t out[kQuestionRecordSize]);
QuestionRecord decode_question(const uint8_t in[kQuestionRecordSize]);
void encode_monarch(const MonarchEntry& r, uint8_t out[kMonarchRecordSize]);
MonarchEntry decode_monarch(const uint8_t in[kMonarchRecordSize]);

}  // namespace vd::sysop
