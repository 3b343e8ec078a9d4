// The dragon's wanderings and the fight to slay it. The dragon's map wraps at
// every edge (unlike a noble's), and it never settles on Camelot.
#include "quest/dragon.h"

#include <algorithm>

#include "door/output.h"
#include "door/textlib.h"
#include "justice/pigeons.h"
#include "quest/coronation.h"
#include "records/wrap.h"

namespace vd {
namespace {

constexpr std::int32_t kFreshHoard = 1000;

// The square one step from `index` in direction d (1 north-west .. 8
// south-east, as on the keypad's rows: 1 2 3 / 4 . 5 / 6 7 8), wrapping.
int step_from(int index, int d) {
    static constexpr int kColumnStep[9] = {0, -1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr int kRowStep[9] = {0, -1, -1, -1, 0, 0, 1, 1, 1};
    int column = (index / kRowCount + kColumnStep[d] + kColumnCount) % kColumnCount;
    int row = (index % kRowCount + kRowStep[d] + kRowCount) % kRowCount;
    return column * kRowCount + row;
}

} // namespace

void dragon_daily_move(Visit& v, int lair_index) {
    auto& counties = v.k.counties;
    if (v.st.dragon_hoard < kFreshHoard) v.st.dragon_hoard = kFreshHoard;
    int at = lair_index;
    if (v.st.dragon_square.empty()) {
        do {
            int column = random_below(v, kColumnCount);
            int row = random_below(v, kRowCount);
            at = column * kRowCount + row;
        } while (at == kCamelotIndex);
    } else {
        bool stepped = false;
        do {
            int d = random_below(v, 9);
            if (d == 0) continue;
            if (!stepped) {
                CountyRecord& old = counties[static_cast<std::size_t>(lair_index)];
                old.garrison = 0;
                if (old.city) old.city->owner.clear();
                stepped = true;
            }
            at = step_from(at, d);
        } while (at == kCamelotIndex);
    }
    CountyRecord& lair = counties[static_cast<std::size_t>(at)];
    lair.garrison = kDragonLairGarrison;
    if (lair.city) {
        lair.city->owner = kDragonOwner;
        v.st.dragon_hoard = add32(v.st.dragon_hoard, lair.city->tax_on_hand);
        lair.city->tax_on_hand = 0;
    }
    v.st.dragon_square = lair.location;
    v.k.lair_index = at;
}

void slay_dragon(Visit& v) {
    PlayerRecord& me = v.k.me;
    int odds = me.retinue >= 100 ? 50 : 100 - me.retinue / 2;
    clear_screen(v);
    set_color(v, 140);
    center(v, "THOU HAST CHOSEN TO SLAY THE FEARSOME DRAGON!");
    put_text(v, "\n");
    put_text(v, "\n");
    set_color(v, 10);
    put_text(v, "\n");
    put_formatted(v, "Serfs marvel at thy courage, knowing thou hast 1 chance in %d of success.\n", odds);
    if (me.retinue >= 2) {
        show_text(v, 0, "DRAGONCOMES", false);
    } else if (me.retinue == 1) {
        show_text(v, 0, "UPTHINE", false);
        me.retinue = 0;
        put_text(v, "Alone but undaunted, you urge your reluctant steed toward the foe.\n\n");
    }
    put_text(v, "\n");
    press_a_key(v);
    set_color(v, 10);

    if (random_below(v, odds) != 0) {
        show_text(v, 0, "FEARSOME", false);
        int budget = move_budget(me);
        if (me.moves_used > budget - 4)
            put_text(v, "lick your wounds and reconsider.  You discover you have no moves left!\n\n");
        else
            put_text(v, "lick your wounds and reconsider.  The encounter hast cost thee three moves!\n\n");
        if (me.retinue < 2) {
            put_text(v, "Alone, with no retinue to support thee, you realize a dire need for prayer.\n");
        } else {
            me.retinue = static_cast<std::uint16_t>(me.retinue / 2);
            put_formatted(v, "More than half thy knights hath been slain, and but %d remain.\n", me.retinue);
        }
        if (me.retinue == 0 && me.purse > 0) {
            put_text(v, "The dragon lies curled about thy purse, picking at the shiny coins with a claw.\n");
            v.st.dragon_hoard = add32(v.st.dragon_hoard, me.purse);
            me.purse = 0;
        }
        me.moves_used = static_cast<std::uint16_t>(std::min(me.moves_used + 3, budget));
        press_a_key(v);
        return;
    }

    // Slain: the hoard, the lair and the throne change hands before the tale
    // is told.
    const std::string dethroned = v.st.ruler_display;
    me.purse = add32(me.purse, v.st.dragon_hoard);
    v.st.dragon_hoard = 0;
    int lair = index_of(v.st.dragon_square);
    // The mark goes; a city the dragon held stays "The Dragon"'s until taken.
    if (lair >= 0) v.k.counties[static_cast<std::size_t>(lair)].garrison = 0;
    v.st.dragon_square.clear();
    PigeonMessage notice;
    notice.recipient = kPublicNotice;
    notice.date = v.st.today;
    notice.lines[0] = format_line("%s hast slain the DRAGON!", me.noble_name.c_str());
    notice.lines[1] = "The kingdom hast been saved from ruin!";
    notice.lines[2] = format_line("!!! Long live the new %s!!!", (me.flags & kFlagMale) ? "King " : "Queen ");
    notice.lines[3] = format_line("%s hast been dethroned!", dethroned.c_str());
    notice.sender = "The Royal Heralds";
    post_pigeon(v, notice);
    CoronationNews news = settle_coronation(v);

    show_text(v, 0, "DRAGONTIRES", false);
    put_text(v, "\n");
    set_color(v, 142);
    center(v, "THOU HAST SLAIN THE DRAGON!!!!!");
    put_text(v, "\n");
    set_color(v, 9);
    put_formatted(v, "Long Live our new ruler, %s!\n\n", me.noble_name.c_str());
    press_a_key(v);
    set_color(v, 9);
    clear_screen(v);
    tell_coronation(v, news);
}

} // namespace vd
