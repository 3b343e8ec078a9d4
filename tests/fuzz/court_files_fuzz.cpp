// Fuzz target: the court's and the thugs' files, read by the court, the
// hearings, the court results, the penalty review and the thugs at every
// move: vd2/docket.vdl, vd2/judgment.vdl, vd2/penaltys.vdl, vd2/thugs.vdl
// (the first byte chooses the file and whether the King or a Lord calls).
#include "justice/court.h"
#include "justice/court_results.h"
#include "justice/penalties.h"
#include "justice/thugs.h"
#include "kingdom/court_file_names.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vd;
    if (size == 0) return 0;
    static const char* const kFiles[] = {kDocketFile, kJudgmentFile, kPenaltyFile, "thugs.vdl"};
    int which = data[0] % 4;
    bool ruler = (data[0] & 4) != 0;
    std::string file = std::string("vd2/") + kFiles[which];
    fuzz::FuzzKingdom& k = fuzz::kingdom();
    k.put(file, fuzz::as_text(data + 1, size - 1));
    // Answers for the prompts these readers may ask, then the line drops.
    const char keys[] = "y\r1\r \rn\r2\rg\r \rs\rd\r";
    auto run = [&](void (*reader)(Visit&)) {
        auto v = k.loaded_visit(ruler, keys);
        fuzz::to_the_end([&] { reader(*v); });
    };
    switch (which) {
    case 0: run(ruler ? hold_court : hold_hearings); break;
    case 1: run(show_court_results); break;
    case 2:
        run(review_penalties);
        run(pay_fines);
        break;
    default:
        run(prune_thugs);
        run(arm_thugs);
        run(highwaymen_strike);
        run(cutpurse_strike);
        break;
    }
    k.restore(file);
    for (const char* scratch : {"vd2/newdock.vdl", "vd2/tempjudg.vdl", "vd2/penaltys.new", "vd2/newthugs.vdl"})
        k.restore(scratch);
    return 0;
}
