// The day's turnover: wages, allowances, city taxes and the dragon advance
// once per visited date, however many days passed.
#include "visit/turnover.h"

#include "door/input.h"
#include "door/output.h"
#include "door/textlib.h"
#include "kingdom/roster.h"
#include "quest/dragon.h"

namespace vd {

void new_day_reset(PlayerRecord& record) {
    record.moves_used = 0;
    record.jousts_used = 0;
    record.joust_losses = 0;
    record.flags &= static_cast<std::uint16_t>(~kFlagDayMark);
}

void daily_turnover_check(Visit& v) {
    PlayerRecord& ruler = *v.st.ruler;
    auto& counties = v.k.counties;
    if (ruler.last_visit == v.st.today) {
        for (const CountyRecord& county : counties)
            if (county.garrison == kDragonLairGarrison) v.st.dragon_square = county.location;
        return;
    }
    CountyRecord& camelot = counties[kCamelotIndex];
    if (camelot.city) camelot.city->tax_on_hand = static_cast<std::int16_t>(camelot.city->tax_on_hand + 1);
    for (PlayerRecord& noble : other_nobles(v)) new_day_reset(noble);
    // The mark goes on after the resets, which would otherwise wipe it from a
    // ruler who is not the caller and cost the ruler the day's renewal.
    ruler.flags |= kFlagDayMark;
    int lair = 0;
    for (int i = 0; i < kCountyCount; ++i) {
        CountyRecord& county = counties[static_cast<std::size_t>(i)];
        if (county.garrison == kDragonLairGarrison) {
            v.st.dragon_square = county.location;
            lair = i;
        }
        if (county.city) accrue_city_tax(*county.city, county.location, county.garrison);
    }
    v.k.lair_index = lair;
    dragon_daily_move(v, lair);
    ruler.last_visit = v.st.today;
}

void renew_allowance(Visit& v) {
    PlayerRecord& me = v.k.me;
    bool rules = (me.flags & kFlagRuler) != 0;
    if (me.last_visit != v.st.today || (rules && (me.flags & kFlagDayMark))) {
        me.flags &= static_cast<std::uint16_t>(~kFlagDayMark);
        v.st.first_visit_today = true;
        v.st.hearings_done = false;
        me.moves_used = 0;
        me.jousts_used = 0;
        me.joust_losses = 0;
        return;
    }
    if (me.moves_used >= kNobleMoves && !rules) {
        show_text(v, 0, "ALLGONE", false);
        note_ending(v, "no moves left today");
        press_a_key(v);
        exit_door(v);
    }
}

} // namespace vd
