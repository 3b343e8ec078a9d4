// Fuzz target: the wizard's riddles, vd2/question.vdl, edited by sysops
// through the sysop tool or by hand: every riddle looked up, then the
// wizard met with an answer typed (the first 6 bytes).
#include <vector>

#include "kingdom/riddles.h"
#include "quest/wizard.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vd;
    std::size_t keys = size < 6 ? size : 6;
    std::vector<std::uint8_t> file(data + keys, data + size);
    QuestionRecord riddle;
    for (std::size_t i = 0; i < 40; ++i) riddle_at(file, i, riddle);
    fuzz::FuzzKingdom& k = fuzz::kingdom();
    k.put("vd2/question.vdl", fuzz::as_text(data + keys, size - keys));
    std::string typed = "y\r" + std::string(fuzz::as_text(data, keys)) + "\r";
    auto v = k.loaded_visit(false, typed);
    fuzz::to_the_end([&] { meet_wizard(*v); });
    k.restore("vd2/question.vdl");
    return 0;
}
