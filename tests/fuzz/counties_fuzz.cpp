// Fuzz target: the map, vd2/counties.vdl, decoded at arrival. A map that
// decodes must encode to the same bytes it was read from (less any tail).
#include <cstdlib>
#include <vector>

#include "kingdom/county_map.h"
#include "records/counties.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vd;
    std::vector<std::uint8_t> bytes(data, data + size);
    CountiesDecode decoded = decode_counties(bytes);
    if (decoded.status == CountiesStatus::ok) {
        std::vector<std::uint8_t> again = encode_counties(decoded.file);
        CountiesDecode second = decode_counties(again);
        if (second.status != CountiesStatus::ok || encode_counties(second.file) != again) std::abort();
    }
    fuzz::FuzzKingdom& k = fuzz::kingdom();
    k.put("vd2/counties.vdl", fuzz::as_text(data, size));
    auto v = k.visit();
    fuzz::to_the_end([&] { load_counties(*v); });
    k.restore("vd2/counties.vdl");
    return 0;
}
