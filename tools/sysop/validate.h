// The rules a playable kingdom keeps, shared by the builder (which refuses to write a
// file that breaks them) and the checker (which reports them in a working kingdom).
// The map's and the roster's live with the kingdom, since the door loads by them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kingdom/record_rules.h"
#include "kingdom/riddles.h"

namespace vd::sysop {

// At least the 14 riddles the wizard draws from, each with a question and an answer
// of 1-4 characters without lower-case letters.
std::vector<Problem> riddle_problems(std::span<const QuestionRecord> riddles);

}  // namespace vd::sysop
