// Fuzz target: the drop file the BBS writes, DORINFO1.DEF, WWIV's chain.txt,
// DOOR32.SYS or DOOR.SYS (the first byte chooses), read at start-up.
#include "door/dropfile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vd;
    fuzz::FuzzKingdom& k = fuzz::kingdom();
    static const char* const kNames[] = {"dorinfo1.def", "chain.txt", "door32.sys", "door.sys"};
    std::string name = kNames[size > 0 ? data[0] % 4 : 0];
    k.put(name, fuzz::as_text(data + (size > 0), size - (size > 0)));
    auto v = k.visit();
    const char* argv[] = {"valdremor", name.c_str()};
    fuzz::to_the_end([&] { parse_command_line(*v, 2, argv); });
    return 0;
}
