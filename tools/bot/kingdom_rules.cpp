// The map and roster are judged by the sysop checker's own rules and decoded
// by the game's own record code; the crown by the game's crown_fault on a
// visit loaded from the files the way arrival loads it.
#include "tools/bot/kingdom_rules.h"

#include <memory>
#include <sys/stat.h>

#include "door/visit.h"
#include "justice/pigeons.h"
#include "justice/thugs.h"
#include "kingdom/court_file_names.h"
#include "kingdom/crown.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/rulers_roll.h"
#include "records/counties.h"
#include "records/player.h"
#include "tools/sysop/check.h"
#include "tools/sysop/text_keys.h"

namespace vd::bot {
namespace {

namespace fs = std::filesystem;

// Files of fixed records the game appends to or rewrites.
struct RecordFile {
    const char* name;
    std::size_t size;
};
constexpr RecordFile kRecordFiles[] = {
    {"users.vdl", kPlayerRecordSize},      {"users.bak", kPlayerRecordSize},
    {"messages.vdl", kPigeonRecordSize},   {"thugs.vdl", kThugContractSize},
    {"monarchs.vdl", kRulerEntrySize},
};

// Names a save or a rewrite uses only while it runs: one left behind after
// a visit that exited normally is a half-written file. The penalties' and
// the pigeons' scratch files end in ".new" and are caught by the suffix.
bool is_scratch_name(const std::string& name) {
    static const char* const kScratch[] = {kCommitRecordName, kDocketScratch, kJudgmentScratch, kThugsScratch};
    for (const char* s : kScratch)
        if (name == s) return true;
    return name.size() > 4 && (name.ends_with(".new") || name.ends_with(".tmp"));
}

// The crown as a visit sees it after arrival: the roster's last record is
// the caller (the save writes the caller last), the others before it.
std::string crown_of_files(const fs::path& vd2) {
    std::vector<std::uint8_t> users, counties;
    if (!read_whole_file(vd2 / "users.vdl", users) || !read_whole_file(vd2 / "counties.vdl", counties))
        return {};  // the sysop check reports the missing file
    std::size_t records = users.size() / kPlayerRecordSize;
    if (records == 0 || records > static_cast<std::size_t>(kRosterCapacity) + 1) return {};
    CountiesDecode map = decode_counties(counties);
    if (map.status != CountiesStatus::ok) return {};
    auto v = std::make_unique<Visit>();
    for (int i = 0; i < kCountyCount; ++i) v->k.counties[static_cast<std::size_t>(i)] = map.file.counties[static_cast<std::size_t>(i)];
    for (std::size_t i = 0; i + 1 < records; ++i) v->k.roster[i] = decode_player(users.data() + i * kPlayerRecordSize);
    v->k.me = decode_player(users.data() + (records - 1) * kPlayerRecordSize);
    v->st.roster_count = static_cast<std::uint16_t>(records);
    for (PlayerRecord* noble = v->k.roster.data(); noble != v->k.roster.data() + (records - 1); ++noble)
        if (noble->flags & kFlagRuler) v->st.ruler = noble;
    if (v->k.me.flags & kFlagRuler) v->st.ruler = &v->k.me;
    if (v->st.ruler == nullptr) return "no noble carries the ruler flag";
    name_ruler(*v);
    return crown_fault(*v);
}

// Counts the game keeps within fixed bounds, beyond what their field widths allow.
void noble_counts(const fs::path& vd2, std::vector<std::string>& out) {
    std::vector<std::uint8_t> users;
    if (!read_whole_file(vd2 / "users.vdl", users)) return;
    for (std::size_t off = 0; off + kPlayerRecordSize <= users.size(); off += kPlayerRecordSize) {
        PlayerRecord r = decode_player(users.data() + off);
        int budget = (r.flags & kFlagRuler) ? kRulerMoves : kNobleMoves;
        // A ruler who abdicated today keeps the moves used as ruler.
        if (r.moves_used > 30)
            out.push_back("vd2/users.vdl: noble \"" + r.noble_name + "\" has used " + std::to_string(r.moves_used) +
                          " moves of " + std::to_string(budget));
    }
}

std::int64_t mtime_ns(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

KingdomRules::KingdomRules(fs::path work_dir, RuleLimits limits) : work_dir_(std::move(work_dir)), limits_(limits) {}

std::vector<std::string> KingdomRules::faults() {
    std::vector<std::string> out;
    fs::path vd2 = work_dir_ / "vd2";
    std::map<std::string, Seen> now;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(vd2, ec)) {
        std::string name = entry.path().filename().string();
        struct stat st {};
        if (lstat(entry.path().c_str(), &st) != 0) continue;
        now[name] = {static_cast<std::uintmax_t>(st.st_size), mtime_ns(st), static_cast<std::uint64_t>(st.st_ino)};
        if (is_scratch_name(name)) out.push_back("vd2/" + name + ": left behind by an unfinished write");
        if (static_cast<std::uintmax_t>(st.st_size) > limits_.max_file_bytes)
            out.push_back("vd2/" + name + ": " + std::to_string(st.st_size) + " bytes, over the bound of " +
                          std::to_string(limits_.max_file_bytes));
    }
    if (ec) out.push_back("vd2: cannot be listed: " + ec.message());

    auto changed = [&](const char* name) {
        auto a = now.find(name);
        auto b = seen_.find(name);
        if (a == now.end() || b == seen_.end()) return a != now.end() || b != seen_.end();
        return a->second.size != b->second.size || a->second.mtime_ns != b->second.mtime_ns ||
               a->second.inode != b->second.inode;
    };
    for (const RecordFile& f : kRecordFiles)
        if (auto it = now.find(f.name); it != now.end() && it->second.size % f.size != 0)
            out.push_back(std::string("vd2/") + f.name + ": " + std::to_string(it->second.size) +
                          " bytes is not a whole number of " + std::to_string(f.size) + "-byte records");

    // The sysop's checker in its two halves: the records a visit writes are
    // read again whenever any file changed; the text libraries, menus and
    // display files only change when the sysop edits them, so their half
    // runs again only when one of them did (its findings are kept meanwhile).
    bool any_changed = seen_.empty() || now.size() != seen_.size();
    bool texts_changed = seen_.empty();
    for (const auto& [name, seen] : now) any_changed = any_changed || changed(name.c_str());
    for (const auto& [name, seen] : seen_) any_changed = any_changed || !now.contains(name);
    auto is_text = [](const std::string& name) {
        if (name == sysop::text_library_file(0) || name == sysop::text_library_file(1) || name == "joust.vdl") return true;
        for (const char* display : sysop::kDisplayFiles)
            if (name == display) return true;
        return false;
    };
    for (const auto& [name, seen] : now) texts_changed = texts_changed || (is_text(name) && changed(name.c_str()));
    for (const auto& [name, seen] : seen_) texts_changed = texts_changed || (is_text(name) && !now.contains(name));
    if (texts_changed) text_faults_ = sysop::check_kingdom_texts(work_dir_);
    out.insert(out.end(), text_faults_.begin(), text_faults_.end());
    if (any_changed) {
        for (std::string& p : sysop::check_kingdom_records(work_dir_)) out.push_back(std::move(p));
        if (changed("users.vdl") || changed("counties.vdl") || seen_.empty()) {
            if (std::string crown = crown_of_files(vd2); !crown.empty()) out.push_back("the crown: " + crown);
            noble_counts(vd2, out);
        }
    }
    seen_ = std::move(now);
    sizes_.clear();
    for (const auto& [name, seen] : seen_) sizes_[name] = seen.size;
    return out;
}

} // namespace vd::bot
