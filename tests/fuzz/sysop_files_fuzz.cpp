// Fuzz target: the sysop tool reading a working kingdom's binary files: dump
// of the roster, the map, the riddles, the roll of rulers, the pigeons, the
// thugs' contracts, the docket, the judgments and the penalties, and the
// checker over the whole directory (the first byte chooses the file).
#include <sstream>

#include "tests/fuzz/fuzz_support.h"
#include "tools/sysop/check.h"
#include "tools/sysop/commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vd;
    if (size == 0) return 0;
    static const char* const kFiles[][2] = {{"vd2/users.vdl", "users"},
                                            {"vd2/counties.vdl", "counties"},
                                            {"vd2/question.vdl", "question"},
                                            {"vd2/monarchs.vdl", "monarchs"},
                                            {"vd2/messages.vdl", "messages"},
                                            {"vd2/thugs.vdl", "thugs"},
                                            {"vd2/docket.vdl", "docket"},
                                            {"vd2/judgment.vdl", "judgment"},
                                            {"vd2/penaltys.vdl", "penaltys"}};
    const auto& file = kFiles[data[0] % (sizeof kFiles / sizeof kFiles[0])];
    fuzz::FuzzKingdom& k = fuzz::kingdom();
    k.put(file[0], fuzz::as_text(data + 1, size - 1));
    std::ostringstream out, err;
    if (file[1][0] != 0) sysop::dump_command(k.path(file[0]), file[1], out, err);
    (void)sysop::check_kingdom(k.h.dir);
    k.restore(file[0]);
    return 0;
}
