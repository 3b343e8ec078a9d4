// Fuzz target: the keyed text libraries (vd2/textmsg.vdl) and a topic menu
// (vd2/instruct.vdl), both edited freely by sysops. The first 8 bytes are
// the caller's keys at the menu, the rest the file.
#include "door/textlib.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vd;
    fuzz::FuzzKingdom& k = fuzz::kingdom();
    std::size_t keys = size < 8 ? size : 8;
    std::string_view text = fuzz::as_text(data + keys, size - keys);
    k.put("vd2/textmsg.vdl", text);
    k.put("vd2/instruct.vdl", text);
    for (const char* key : {"SORRY", "MAJESTY", "ENTERNAME", "~", ""}) {
        auto v = k.visit();
        fuzz::to_the_end([&] { show_text(*v, 0, key, true); });
    }
    auto v = k.visit(fuzz::as_text(data, keys));
    fuzz::to_the_end([&] { topic_menu(*v, "vd2/instruct.vdl"); });
    k.restore("vd2/textmsg.vdl");
    k.restore("vd2/instruct.vdl");
    return 0;
}
