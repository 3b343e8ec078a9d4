// Field-by-field encoding of the riddle record.
#include "kingdom/riddles.h"

#include "records/codec.h"

namespace vd {

// The two fields fill the 46 bytes exactly; an answer over 4 characters is cut to leave room for
// its NUL.
void encode_question(const QuestionRecord& r, std::uint8_t out[kQuestionRecordSize]) {
    put_fixed_text(out + kQuestionOffset, kQuestionSize, r.question);
    put_fixed_text(out + kAnswerOffset, kAnswerSize, r.answer);
}

QuestionRecord decode_question(const std::uint8_t in[kQuestionRecordSize]) {
    return {get_fixed_text(in + kQuestionOffset, kQuestionSize), get_fixed_text(in + kAnswerOffset, kAnswerSize)};
}

bool riddle_at(const std::vector<std::uint8_t>& file, std::size_t index, QuestionRecord& out) {
    // Dividing drops a partial record at the end: 91 bytes hold only record 0. On false, out is
    // untouched.
    if (file.size() / kQuestionRecordSize <= index) return false;
    out = decode_question(file.data() + index * kQuestionRecordSize);
    return true;
}

} // namespace vd
