// Every passage the game's code asks for must be in the bundled libraries,
// and be found at its own header: lookup takes the first line containing the
// key, so an earlier line that merely contains it would serve the wrong text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>
#include <cctype>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The first line of the library that contains `key`, or empty.
std::string first_line_with(const std::string& library, const std::string& key) {
    std::istringstream in(library);
    std::string line;
    while (std::getline(in, line))
        if (line.find(key) != std::string::npos) return line;
    return {};
}

TEST(BundledText, EveryKeyTheCodeShowsIsHeadedInItsLibrary) {
    const fs::path root = VD_SOURCE_DIR;
    const std::string libraries[2] = {slurp(root / "data/vd2/textmsg.vdl"), slurp(root / "data/vd2/textmsg1.vdl")};
    ASSERT_FALSE(libraries[0].empty());
    ASSERT_FALSE(libraries[1].empty());

    const std::regex call(R"re(show_text\s*\(\s*\w+\s*,\s*([01])\s*,\s*"([^"]+)")re");
    std::set<std::pair<int, std::string>> keys;
    for (const char* folder : {"door", "kingdom", "camelot", "justice", "quest"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || entry.path().extension() != ".cpp" || name.find("_test") != std::string::npos)
                continue;
            const std::string source = slurp(entry.path());
            for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it)
                keys.insert({(*it)[1].str()[0] - '0', (*it)[2].str()});
        }
    }
    ASSERT_FALSE(keys.empty());
    for (const auto& [library, key] : keys) {
        const std::string header = first_line_with(libraries[library], key);
        EXPECT_FALSE(header.empty()) << "library " << library << " lacks " << key;
        EXPECT_EQ(header, "[" + key + "]") << "library " << library << ": " << key
                                           << " is first found in another line";
    }
}

// The passage under `key`: the lines after its header, up to the "~".
std::string passage(const std::string& library, const std::string& key) {
    std::istringstream in(library);
    std::string line, text;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (inside && line == "~") break;
        if (inside) text += line + "\n";
        if (line == "[" + key + "]") inside = true;
    }
    return text;
}

// Runs of four words, lower case, without punctuation.
std::set<std::string> word_runs(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'') {
            word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    std::set<std::string> runs;
    for (std::size_t i = 0; i + 4 <= words.size(); ++i)
        runs.insert(words[i] + " " + words[i + 1] + " " + words[i + 2] + " " + words[i + 3]);
    return runs;
}

// Passages the caller reads one right after the other must not say the same
// thing twice: a city taken by force, then the fate of its leaders.
TEST(BundledText, PassagesToldOneAfterAnotherNeverRepeatEachOther) {
    const fs::path root = VD_SOURCE_DIR;
    const std::string libraries[2] = {slurp(root / "data/vd2/textmsg.vdl"), slurp(root / "data/vd2/textmsg1.vdl")};
    struct Told {
        int library;
        const char* key;
    };
    const std::pair<Told, Told> in_turn[] = {{{0, "BEATEM"}, {1, "LEADERFATE"}}};
    for (const auto& [first, second] : in_turn) {
        std::string a = passage(libraries[first.library], first.key);
        std::string b = passage(libraries[second.library], second.key);
        ASSERT_FALSE(a.empty()) << first.key;
        ASSERT_FALSE(b.empty()) << second.key;
        std::set<std::string> later = word_runs(b);
        for (const std::string& run : word_runs(a))
            EXPECT_EQ(later.count(run), 0u) << first.key << " and " << second.key << " both say \"" << run << "\"";
    }
}

} // namespace
