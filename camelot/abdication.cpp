// The abdication: the crown passes to the worthiest other noble, who is
// summoned to Camelot and whose fiefs' guards march there to serve; the former
// ruler starts afresh as a Lord or Lady, is paid back for the royal patrols
// still out, and everyone hears of it by pigeon. The steps every change of
// ruler shares (the flag and names, the fiefs given up, the pardon, the roll)
// are the kingdom's own; this file adds what belongs to an abdication.
#include "camelot/abdication.h"

#include <cstdint>
#include <vector>

#include "door/output.h"
#include "justice/pigeons.h"
#include "kingdom/county_map.h"
#include "kingdom/crown.h"
#include "kingdom/roster.h"
#include "kingdom/rulers_roll.h"
#include "records/wrap.h"

namespace vd {
namespace {

constexpr std::uint16_t kFreshRetinue = 20;
constexpr std::int32_t kFreshPurse = 200;
constexpr std::int32_t kFreshVault = 100;
constexpr std::int16_t kFreshGuard = 20;
constexpr std::int16_t kCrownRate = 10;

// The highest-ranked noble other than the caller; none when the caller is
// alone on the roster.
PlayerRecord* successor_of(Visit& v) {
    std::vector<PlayerRecord*> nobles = all_nobles(v);
    std::vector<RankEntry> ranking;
    int bad = rank_nobles(nobles, v.k.counties, ranking);
    if (bad >= 0) map_error(v, bad);
    for (const RankEntry& entry : ranking)
        if (entry.noble != &v.k.me) return entry.noble;
    return nullptr;
}

} // namespace

void abdicate(Visit& v) {
    put_text(v, "\n");
    put_text(v, "Please be patient while the government is thrown into turmoil.\n");
    PlayerRecord* successor = successor_of(v);
    // The question is never put to a ruler who reigns alone; should this be
    // reached all the same, the crown stays where it is.
    if (successor == nullptr) return;

    std::string held_as = move_crown(v, *successor);
    successor->last_visit = v.st.today;  // the day of the last turnover travels with the crown

    PlayerRecord& me = v.k.me;
    me.retinue = kFreshRetinue;
    me.purse = kFreshPurse;
    me.vault = kFreshVault;
    me.potions = 0;
    me.jousts_used = 0;
    me.joust_losses = 0;
    me.moves_used = 0;
    v.st.caller_title = v.st.caller_title == "Queen" ? "Lady" : "Lord";

    successor->location = "M5";
    successor->jousts_used = 0;
    successor->moves_used = 0;

    // The successor's guards leave the old fiefs for the palace; patrols come
    // home to the former ruler.
    CountyRecord& camelot = v.k.counties[kCamelotIndex];
    int guard = kFreshGuard + release_fiefs(v, held_as);
    camelot.garrison = wrap16(guard);
    for (CountyRecord& county : v.k.counties) {
        if (county.garrison != kPatrolGarrison) continue;
        county.garrison = 0;
        me.retinue = static_cast<std::uint16_t>(me.retinue + kPatrolKnights);
    }
    if (camelot.city) camelot.city->tax_rate = kCrownRate;

    post_abdication_notices(v);
    append_ruler(v);
    general_pardon(v);
}

} // namespace vd
