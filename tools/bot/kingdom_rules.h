// The rules a kingdom on disk keeps between visits, as the kingdom-year bot
// checks them after every visit: the sysop checker's rules for the map and
// the roster (exactly one ruler, at most one dragon's lair, whole records),
// the crown agreeing with the roster, no save left half-done, every file of
// fixed records whole and every file within a bounded size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vd::bot {

struct RuleLimits {
    std::uintmax_t max_file_bytes = 256 * 1024;  // any one file in vd2/
};

// Remembers what it last read so that a file unchanged since the previous
// visit (same size and modification time) is not decoded again.
class KingdomRules {
public:
    explicit KingdomRules(std::filesystem::path work_dir, RuleLimits limits = {});
    // One message per broken rule, each naming its file; empty when the
    // kingdom stands as it must.
    std::vector<std::string> faults();
    // Every file of vd2/ with its size, as last seen by faults().
    const std::map<std::string, std::uintmax_t>& sizes() const { return sizes_; }

private:
    struct Seen {
        std::uintmax_t size = 0;
        std::int64_t mtime_ns = 0;
        std::uint64_t inode = 0;  // a rewrite renames a new file into place
    };
    std::filesystem::path work_dir_;
    RuleLimits limits_;
    std::map<std::string, Seen> seen_;
    std::map<std::string, std::uintmax_t> sizes_;
    std::vector<std::string> text_faults_;  // the texts' half of the check, as last run
};

} // namespace vd::bot
