// Fuzz target: the door's command line (drop-file path and the DOS-style
// port options), one argument per line of the input, with a good drop file.
#include <string>
#include <vector>

#include "door/dropfile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vd;
    fuzz::FuzzKingdom& k = fuzz::kingdom();
    std::vector<std::string> words{"valdremor"};
    std::string word;
    for (std::size_t i = 0; i < size && words.size() < 12; ++i) {
        if (data[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else if (data[i] != 0) {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    if (!word.empty() && words.size() < 12) words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    auto v = k.visit();
    fuzz::to_the_end([&] { parse_command_line(*v, static_cast<int>(argv.size()), argv.data()); });
    return 0;
}
