// Fuzz target: the pigeons' file, vd2/messages.vdl, read and rewritten at
// arrival for a noble of the sample kingdom.
#include "justice/pigeons.h"
#include "records/player.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vd;
    fuzz::FuzzKingdom& k = fuzz::kingdom();
    k.put("vd2/messages.vdl", fuzz::as_text(data, size));
    for (bool ruler : {false, true}) {
        auto v = k.visit(" \r \r \r \r");
        init_player(v->k.me, "Gawain Orkney", "Gawain", true, false, true, "2/28/99");
        if (ruler) v->k.me.flags |= kFlagRuler;
        v->st.ruler = &v->k.me;
        v->st.roster_count = 1;
        fuzz::to_the_end([&] { read_pigeons(*v); });
    }
    k.restore("vd2/messages.vdl");
    return 0;
}
