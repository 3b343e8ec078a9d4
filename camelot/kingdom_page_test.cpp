// The kingdom's web page, read back twice: by Python's HTML parser from the
// file as written, and from the document a real browser (headless Chromium)
// built of it. Names that try to break out of their element or attribute
// must come through as plain text in both, the map must be the whole 26 x 10
// grid with each city's holder and the dragon's lair, and the browser's
// screenshot is kept for a person to look at (VD_KEEP_PAGE=DIR).
#include "camelot/kingdom_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "camelot/rankings.h"
#include "kingdom/rulers_roll.h"
#include "tests/test_kingdom.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

using Fact = std::vector<std::string>;

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs `command` through the shell; its standard output, or nullopt when it
// did not exit 0.
std::optional<std::string> output_of(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

// The page's facts as tests/web/read_page.py reads them from `html_file`.
std::vector<Fact> read_page(const fs::path& html_file) {
    std::string command = std::string("python3 ") + VD_SOURCE_DIR + "/tests/web/read_page.py <" + html_file.string();
    std::optional<std::string> out = output_of(command);
    EXPECT_TRUE(out) << command;
    std::vector<Fact> facts;
    std::istringstream lines(out.value_or(""));
    for (std::string line; std::getline(lines, line);) {
        Fact fact;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fact.push_back(line.substr(from, tab - from));
        fact.push_back(line.substr(from));
        facts.push_back(fact);
    }
    return facts;
}

std::vector<Fact> facts_of(const std::vector<Fact>& facts, const std::string& kind) {
    std::vector<Fact> out;
    for (const Fact& f : facts)
        if (f[0] == kind) out.push_back(f);
    return out;
}

std::map<std::string, Fact> cells_by_square(const std::vector<Fact>& facts) {
    std::map<std::string, Fact> cells;
    for (const Fact& f : facts_of(facts, "cell")) cells[f[1]] = f;
    return cells;
}

bool has_class(const Fact& cell, const std::string& name) {
    std::istringstream classes(cell[2]);
    for (std::string c; classes >> c;)
        if (c == name) return true;
    return false;
}

// A name that tries to close its table cell and run a script, and one with
// quotes and an ampersand that would end an attribute value.
constexpr const char* kScriptName = "Mor</td><script>alert(1)</script>dred";
constexpr const char* kQuoteName = "\"O'Kay\" & <b>Sons";

class KingdomPageTest : public KingdomTest {
public:
    void SetUp() override {
        KingdomTest::SetUp();
        // Uther crowned 2/19/99 after Pellinore; today is 3/1/99.
        for (auto [name, date] : {std::pair{"King Pellinore", "1/1/99"}, std::pair{"King Uther", "2/19/99"}}) {
            v->st.ruler_display = name;
            v->st.today = date;
            ASSERT_TRUE(append_ruler(*v));
        }
        v->st.ruler_display = "King Uther";
        v->st.today = "3/1/99";
        v->st.dragon_hoard = 20000;
        place("Q7", kTerrainMountains, kDragonLairGarrison);
        place("C3", kTerrainForest);
        place("H5", kTerrainSwamp);
        add_noble(kScriptName, 90000);
        add_noble(kQuoteName, 70000);
        city("B2", "Lord Gawain", 5);
        city("D3", std::string("Lord ") + kScriptName, 5);
        city("E4", std::string("Lord ") + kQuoteName + "\x1b[2J", 5);  // the owner field carries an escape
        city("F6", "", 0).county_name = "Free <Town>";
    }

    void add_noble(const std::string& name, std::int32_t purse) {
        PlayerRecord& r = v->k.roster[static_cast<std::size_t>(v->st.roster_count - 1)];
        init_player(r, name, name, false, false, true, "3/1/99");
        r.location = "C3";
        r.purse = purse;
        r.vault = 0;
        r.retinue = 0;
        r.potions = 0;
        ++v->st.roster_count;
    }

    fs::path written_page() {
        write_stats_files(*v);
        return h.dir / kKingdomPageFile;
    }

    // What both readings must find.
    void expect_the_kingdom(const std::vector<Fact>& facts) {
        EXPECT_EQ(facts_of(facts, "problem"), std::vector<Fact>{});
        ASSERT_EQ(facts_of(facts, "ruler"), (std::vector<Fact>{{"ruler", "King Uther"}}));
        EXPECT_EQ(facts_of(facts, "reign"), (std::vector<Fact>{{"reign", "10 days"}}));

        std::vector<Fact> nobles = facts_of(facts, "noble");
        ASSERT_EQ(nobles.size(), 4u);
        EXPECT_EQ(nobles[0][2], "King Uther");  // the ruler leads, though poorer
        EXPECT_EQ(nobles[1], (Fact{"noble", "2", std::string("Lord ") + kScriptName, "90100", "1"}));
        EXPECT_EQ(nobles[2], (Fact{"noble", "3", std::string("Lord ") + kQuoteName, "70000", "0"}));
        EXPECT_EQ(nobles[3][2], "Lord Gawain");
        EXPECT_EQ(nobles[3][4], "1");

        std::vector<Fact> cells = facts_of(facts, "cell");
        ASSERT_EQ(cells.size(), 260u);
        // Row by row: A0 B0 ... Z0, A1 ...
        EXPECT_EQ(cells[0][1], "A0");
        EXPECT_EQ(cells[25][1], "Z0");
        EXPECT_EQ(cells[26][1], "A1");
        EXPECT_EQ(cells[259][1], "Z9");
        std::map<std::string, Fact> at = cells_by_square(facts);
        EXPECT_EQ(at.size(), 260u);
        EXPECT_TRUE(has_class(at["M5"], "camelot"));
        EXPECT_EQ(at["M5"][3], "King Uther");
        EXPECT_EQ(at["B2"], (Fact{"cell", "B2", "city held", "Lord Gawain", "4"}));
        EXPECT_EQ(at["D3"], (Fact{"cell", "D3", "city held", std::string("Lord ") + kScriptName, "2"}));
        // The escape sequence is gone from the owner, which then names no noble.
        EXPECT_EQ(at["E4"], (Fact{"cell", "E4", "city held", std::string("Lord ") + kQuoteName, "?"}));
        EXPECT_EQ(at["F6"], (Fact{"cell", "F6", "city free", "", "C"}));
        EXPECT_EQ(at["Q7"], (Fact{"cell", "Q7", "mountains dragon", "", "D"}));
        EXPECT_EQ(at["C3"], (Fact{"cell", "C3", "forest", "", ""}));
        EXPECT_EQ(at["H5"][2], "swamp");
        EXPECT_EQ(at["A0"][2], "plains");

        std::vector<Fact> cities = facts_of(facts, "city");
        ASSERT_EQ(cities.size(), 5u);
        EXPECT_EQ(cities[0], (Fact{"city", "B2", "Moor B2", "Lord Gawain"}));
        EXPECT_EQ(cities.back(), (Fact{"city", "F6", "Free <Town>", "free"}));

        EXPECT_EQ(facts_of(facts, "monarch"), (std::vector<Fact>{{"monarch", "King Uther", "2/19/99", "10 so far"},
                                                                 {"monarch", "King Pellinore", "1/1/99", "49"}}));
    }
};

TEST_F(KingdomPageTest, TheParserFindsTheThroneTheNoblesTheWholeMapAndTheRulers) {
    fs::path page = written_page();
    std::string html = file_text(page);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find('\x1b'), std::string::npos);
    EXPECT_FALSE(fs::exists(h.dir / "vd2stats.html.new"));
    expect_the_kingdom(read_page(page));
}

TEST_F(KingdomPageTest, ASlainDragonAndAnEmptyRollAreSaidPlainly) {
    fs::remove(h.dir / "vd2" / kRulersRollFile);
    v->st.dragon_hoard = 0;
    fs::path page = written_page();
    std::vector<Fact> facts = read_page(page);
    EXPECT_EQ(facts_of(facts, "problem"), std::vector<Fact>{});
    EXPECT_EQ(facts_of(facts, "reign"), std::vector<Fact>{});
    EXPECT_EQ(facts_of(facts, "monarch"), std::vector<Fact>{});
    EXPECT_EQ(cells_by_square(facts)["Q7"][2], "mountains");
    std::string html = file_text(page);
    EXPECT_NE(html.find("The dragon is slain."), std::string::npos);
    EXPECT_NE(html.find("No true king or queen has yet ascended the throne!"), std::string::npos);
}

// The browser named by $VD_CHROMIUM, else chromium on the PATH; empty when
// there is none.
std::string chromium_command() {
    if (const char* named = std::getenv("VD_CHROMIUM"); named != nullptr && *named != '\0') return named;
    for (const char* name : {"chromium", "chromium-browser"})
        if (output_of(std::string("command -v ") + name + " >/dev/null 2>&1")) return name;
    return {};
}

TEST_F(KingdomPageTest, ABrowserBuildsTheSameDocumentAndDrawsTheMap) {
    std::string chromium = chromium_command();
    if (chromium.empty()) GTEST_SKIP() << "no chromium to load the page in (apt-get install chromium)";
    fs::path page = written_page();
    fs::path profile = h.dir / "chromium-profile";
    std::string base = "timeout 120 " + chromium +
                       " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                       " --disable-component-update --disable-sync --user-data-dir=" +
                       profile.string() + (geteuid() == 0 ? " --no-sandbox" : "");
    std::string url = "file://" + fs::absolute(page).string();

    fs::path dom = h.dir / "dom.html";
    std::optional<std::string> dumped = output_of(base + " --dump-dom " + url + " 2>/dev/null");
    ASSERT_TRUE(dumped) << "chromium could not load " << url;
    std::ofstream(dom, std::ios::binary) << *dumped;
    // A name that had closed its cell would have moved the browser's grid
    // or added a script element; the document must read exactly as the file.
    std::vector<Fact> browser = read_page(dom);
    expect_the_kingdom(browser);
    EXPECT_EQ(browser, read_page(page));

    fs::path shot = h.dir / "page.png";
    ASSERT_TRUE(output_of(base + " --hide-scrollbars --window-size=1280,1900 --screenshot=" + shot.string() + " " +
                          url + " >/dev/null 2>&1"));
    std::string png = file_text(shot);
    ASSERT_GT(png.size(), 20000u) << "the screenshot is nearly empty";
    EXPECT_EQ(png.substr(1, 3), "PNG");
    if (const char* keep = std::getenv("VD_KEEP_PAGE"); keep != nullptr && *keep != '\0') {
        fs::copy_file(page, fs::path(keep) / "vd2stats.html", fs::copy_options::overwrite_existing);
        fs::copy_file(shot, fs::path(keep) / "vd2stats.png", fs::copy_options::overwrite_existing);
    }
}

} // namespace
} // namespace vd::test
