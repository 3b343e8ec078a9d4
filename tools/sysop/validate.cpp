// The riddles' validity rules; the map's and the roster's are the kingdom's own
// (kingdom/record_rules.h), shared with the door.
#include "tools/sysop/validate.h"

#include "records/kingdom.h"

namespace vd::sysop {

std::vector<Problem> riddle_problems(std::span<const QuestionRecord> riddles) {
  std::vector<Problem> out;
  for (std::size_t n = 0; n < riddles.size(); ++n) {
    const QuestionRecord& r = riddles[n];
    auto report = [&](std::string msg) {
      out.push_back({static_cast<int>(n), "riddle " + std::to_string(n) + ": " + msg});
    };
    if (r.question.empty()) report("empty question");
    if (r.question.size() >= kQuestionSize) report("question longer than 40 characters");
    if (has_control_char(r.question) || has_control_char(r.answer)) report("holds control characters");
    if (r.answer.empty() || r.answer.size() >= kAnswerSize) report("answer must have 1-4 characters");
    for (char c : r.answer)
      if (c >= 'a' && c <= 'z') {
        report("answer \"" + r.answer + "\" must be upper case");
        break;
      }
  }
  if (riddles.size() < kRiddleCount)
    out.push_back({-1, std::to_string(riddles.size()) + " riddles; the wizard needs " +
                           std::to_string(kRiddleCount)});
  return out;
}

}  // namespace vd::sysop
