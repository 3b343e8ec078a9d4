// Fuzz target: the roll of rulers, vd2/monarchs.vdl, read for the bulletins
// and appended to at every change of ruler.
#include <vector>

#include "kingdom/rulers_roll.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vd;
    fuzz::FuzzKingdom& k = fuzz::kingdom();
    k.put("vd2/monarchs.vdl", fuzz::as_text(data, size));
    auto v = k.visit();
    std::vector<RulerEntry> roll;
    read_rulers_roll(*v, roll);
    v->st.ruler_display = "King Arthur";
    append_ruler(*v);
    k.restore("vd2/monarchs.vdl");
    return 0;
}
