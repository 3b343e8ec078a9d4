// The shared change of ruler and its check.
#include "kingdom/crown.h"

#include "kingdom/court_file_names.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/roster.h"

namespace vd {
namespace {

// Goes by sex and noble name and ignores the ruler flag, so it gives the same name before and
// after the crown moves. crown_fault relies on this to find fiefs still held under the old name.
std::string former_display(const PlayerRecord& noble) {
    return ((noble.flags & kFlagMale) ? "Lord " : "Lady ") + noble.noble_name;
}

} // namespace

void name_ruler(Visit& v) {
    v.st.ruler_title = (v.st.ruler->flags & kFlagMale) ? "King" : "Queen";
    v.st.ruler_display = v.st.ruler_title + " " + v.st.ruler->noble_name;
}

std::string move_crown(Visit& v, PlayerRecord& successor) {
    std::string before = former_display(successor);
    constexpr auto not_ruler = static_cast<std::uint16_t>(~kFlagRuler);
    // Clearing may strike the successor too, so the flag is set on it afterwards.
    for (PlayerRecord& noble : other_nobles(v)) noble.flags &= not_ruler;
    v.k.me.flags &= not_ruler;
    successor.flags |= kFlagRuler;
    // name_ruler reads `ruler`, so the pointer has to be set first. It points at the caller's
    // record, not at a copy, which must therefore stay in place.
    v.st.ruler = &successor;
    name_ruler(v);
    return before;
}

int release_fiefs(Visit& v, std::string_view display) {
    int guards = 0;
    for (int i = 0; i < kCountyCount; ++i) {
        CountyRecord& county = v.k.counties[static_cast<std::size_t>(i)];
        // The city is tested before its owner is read, as most squares may have none. The whole
        // name must match.
        if (i == kCamelotIndex || !county.city || county.city->owner != display) continue;
        county.city->owner.clear();
        county.city->tax_on_hand = 0;
        // Counted before the garrison is zeroed on the next line.
        guards += county.garrison;
        county.garrison = 0;
    }
    return guards;
}

bool general_pardon(Visit& v) {
    constexpr auto lifted = static_cast<std::uint16_t>(~(kFlagConfined | kFlagBanished));
    for (PlayerRecord& noble : other_nobles(v)) noble.flags &= lifted;
    v.k.me.flags &= lifted;
    bool all = true;
    // A failure is logged and remembered in `all`, but the remaining files are still tried.
    auto remove = [&](std::string_view name) {
        std::string error;
        if (remove_kingdom_file(vd2_path(v, name), error)) return;
        log_line(v, "The pardon could not delete a court file: " + error);
        all = false;
    };
    for (const char* name : kPardonedFiles) remove(name);
    remove(kBookingsFile);
    return all;
}

std::string crown_fault(const Visit& v) {
    const PlayerRecord* found = nullptr;
    int rulers = 0;
    auto look = [&](const PlayerRecord& noble) {
        if (!(noble.flags & kFlagRuler)) return;
        ++rulers;
        if (found == nullptr) found = &noble;
    };
    for (const PlayerRecord& noble : other_nobles(v)) look(noble);
    look(v.k.me);
    // With exactly one ruler, `found` cannot be null, which the checks below depend on. They run
    // in order, so a fault further down stays hidden until the earlier ones are cured.
    if (rulers != 1) return std::to_string(rulers) + " nobles carry the ruler flag";
    // Compares addresses: a copy of the ruler's record would be a fault even with equal contents.
    if (v.st.ruler != found) return "the ruler is not the noble who carries the ruler flag (" + found->noble_name + ")";
    const char* title = (found->flags & kFlagMale) ? "King" : "Queen";
    if (v.st.ruler_title != title)
        return "the ruler's title is \"" + v.st.ruler_title + "\" instead of \"" + title + "\"";
    if (v.st.ruler_display != noble_display_name(*found))
        return "the ruler is shown as \"" + v.st.ruler_display + "\" instead of \"" +
               noble_display_name(*found) + "\"";
    std::string former = former_display(*found);
    for (int i = 0; i < kCountyCount; ++i) {
        const CountyRecord& county = v.k.counties[static_cast<std::size_t>(i)];
        if (i != kCamelotIndex && county.city && county.city->owner == former)
            return county.location + " is still held by \"" + former + "\"";
    }
    return {};
}

} // namespace vd
