// Fuzz target: the sysop tool's readable sources (counties.txt, users.txt,
// riddles.txt; the first byte chooses). A source that parses must format
// back to a source that parses to the same records.
#include <cstdlib>
#include <string>
#include <vector>

#include "kingdom/riddles.h"
#include "records/counties.h"
#include "records/player.h"
#include "tools/sysop/sources.h"

namespace {

using namespace vd;

std::vector<std::uint8_t> players_bytes(const std::vector<PlayerRecord>& nobles) {
    std::vector<std::uint8_t> out(nobles.size() * kPlayerRecordSize);
    for (std::size_t i = 0; i < nobles.size(); ++i) encode_player(nobles[i], &out[i * kPlayerRecordSize]);
    return out;
}

std::vector<std::uint8_t> riddles_bytes(const std::vector<QuestionRecord>& riddles) {
    std::vector<std::uint8_t> out(riddles.size() * kQuestionRecordSize);
    for (std::size_t i = 0; i < riddles.size(); ++i) encode_question(riddles[i], &out[i * kQuestionRecordSize]);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> errors, warnings;
    switch (data[0] % 3) {
    case 0: {
        CountiesFile map, again;
        if (!sysop::parse_counties_source(text, "counties.txt", map, errors)) break;
        std::string formatted = sysop::format_counties_source(map, warnings);
        if (!warnings.empty()) break;
        if (!sysop::parse_counties_source(formatted, "again", again, errors)) std::abort();
        if (encode_counties(map) != encode_counties(again)) std::abort();
        break;
    }
    case 1: {
        std::vector<PlayerRecord> nobles, again;
        if (!sysop::parse_users_source(text, "users.txt", nobles, errors)) break;
        std::string formatted = sysop::format_users_source(nobles, warnings);
        if (!warnings.empty()) break;
        if (!sysop::parse_users_source(formatted, "again", again, errors)) std::abort();
        if (players_bytes(nobles) != players_bytes(again)) std::abort();
        break;
    }
    default: {
        std::vector<QuestionRecord> riddles, again;
        if (!sysop::parse_riddles_source(text, "riddles.txt", riddles, errors)) break;
        std::string formatted = sysop::format_riddles_source(riddles, warnings);
        if (!warnings.empty()) break;
        if (!sysop::parse_riddles_source(formatted, "again", again, errors)) std::abort();
        if (riddles_bytes(riddles) != riddles_bytes(again)) std::abort();
        break;
    }
    }
    return 0;
}
