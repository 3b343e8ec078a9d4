// Fuzz target: the roster, vd2/users.vdl, loaded at arrival and written back.
// A roster that loads must write back as whole records with one ruler.
#include <cstdlib>

#include "kingdom/roster.h"
#include "records/codec.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vd;
    fuzz::FuzzKingdom& k = fuzz::kingdom();
    k.put("vd2/users.vdl", fuzz::as_text(data, size));
    auto v = k.visit();
    bool loaded = false;
    fuzz::to_the_end([&] {
        load_roster(*v, "Gawain Orkney");
        loaded = true;
    });
    if (loaded) {
        if (v->st.roster_count == 0) v->st.roster_count = 1;  // as a new noble would
        auto image = roster_image(*v);
        if (image.size() % kPlayerRecordSize != 0 || v->st.ruler == nullptr) std::abort();
        (void)all_nobles(*v);
    }
    k.restore("vd2/users.vdl");
    return 0;
}
