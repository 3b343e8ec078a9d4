// The fuzz targets' working directory and visits.
#include "tests/fuzz/fuzz_support.h"

#include <fstream>

#include "kingdom/county_map.h"
#include "kingdom/crown.h"
#include "kingdom/file_system.h"
#include "kingdom/roster.h"
#include "records/player.h"

namespace vd::fuzz {
namespace {

// Writes as the real file system does, without waiting for the disk: a fuzz
// run rewrites the messages file thousands of times a second.
class UnsyncedFileSystem : public RealFileSystem {
public:
    int fsync(int) override { return 0; }
    int sync_directory(const char*) override { return 0; }
};

} // namespace

FuzzKingdom::FuzzKingdom() {
    static UnsyncedFileSystem unsynced;
    static UseFileSystem use(unsynced);
    h.install_sample_kingdom();
    h.write_dorinfo("Gawain", "Orkney");
    h.channel = test::Channel::fossil;
    // A pristine copy to restore from.
    sample_ = h.path("sample");
    std::filesystem::create_directories(sample_);
    std::filesystem::copy(h.path("vd2"), sample_ / "vd2", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(h.path("dorinfo1.def"), sample_ / "dorinfo1.def");
}

std::unique_ptr<Visit> FuzzKingdom::visit(std::string_view keys) {
    h.script.clear();
    h.console.screen.clear();
    h.console.visible.clear();
    h.line.sent.clear();
    h.line.queued.clear();
    h.line.visible.clear();
    h.line.hung_up = false;
    h.clock.reset();
    h.waits = 0;
    h.fillers = 0;
    if (!keys.empty()) h.burst(keys);
    auto v = test::make_visit(h, true);
    v->st.log_file = "NULL";
    v->st.today = "3/1/99";
    return v;
}

// A new file rather than one cut to nothing: the file system would flush a
// truncated file to disk at every input.
std::unique_ptr<Visit> FuzzKingdom::loaded_visit(bool ruler, std::string_view keys) {
    auto v = visit(keys);
    to_the_end([&] {
        load_counties(*v);
        if (!load_roster(*v, ruler ? "King Arthur" : "Gawain Orkney")) {
            init_player(v->k.me, "Gawain Orkney", "Gawain", true, false, true, "2/28/99");
            v->st.roster_count = static_cast<std::uint16_t>(v->st.roster_count + 1);
        }
    });
    bool rules = (v->k.me.flags & kFlagRuler) != 0;
    v->st.caller_title = rules ? "King" : "Lord";
    if (v->st.ruler != nullptr) name_ruler(*v);
    v->st.current_square = v->k.me.location;
    return v;
}

void FuzzKingdom::put(const std::string& relative, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::remove(h.path(relative), ec);
    std::ofstream(h.path(relative), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void FuzzKingdom::restore(const std::string& relative) {
    std::error_code ec;
    std::filesystem::path from = sample_ / relative;
    std::filesystem::remove(h.path(relative), ec);
    if (std::filesystem::exists(from, ec)) std::filesystem::copy_file(from, h.path(relative), ec);
}

FuzzKingdom& kingdom() {
    static FuzzKingdom k;
    return k;
}

} // namespace vd::fuzz
