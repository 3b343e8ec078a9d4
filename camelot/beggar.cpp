// The beggar of Camelot's streets. A coin given is a good deed and, once in a
// twelve, repaid with a square of the map: he can only tell of a square in the
// row he happens to think of, and gives up after fifteen tries at squares the
// noble has already charted. Refusing him with a kick costs five good deeds.
#include "camelot/beggar.h"

#include <cstdint>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/textlib.h"
#include "records/wrap.h"

namespace vd {
namespace {

constexpr std::uint32_t kFullRow = (1u << kColumnCount) - 1;  // all 26 columns charted
constexpr int kChartingTries = 15;
constexpr int kKickPenalty = 5;

// Charts one square the noble has not charted, in a row drawn at random, one
// gift in twelve; empty when nothing was charted.
std::string chart_a_square(Visit& v) {
    PlayerRecord& me = v.k.me;
    int row = random_below(v, kRowCount);
    int chance = random_below(v, 12);
    std::uint32_t& mask = me.map_known[static_cast<std::size_t>(row)];
    if (chance != 0 || mask >= kFullRow) return {};
    for (int tries = 0; tries < kChartingTries; ++tries) {
        int column = random_below(v, kColumnCount);
        if (mask & (1u << column)) continue;
        mask |= 1u << column;
        return square_of(column * kRowCount + row);
    }
    return {};
}

} // namespace

void beggar(Visit& v) {
    PlayerRecord& me = v.k.me;
    const char* title = v.st.caller_title.c_str();
    v.st.beggar_rest = true;
    put_text(v, "\n");
    set_color(v, 14);
    show_text(v, 0, "BEGGAR", true);
    center(v, format_line("of gold, m'%s, for a poor starving old man without shelter.\"", title));
    put_text(v, "\n");
    set_color(v, 10);
    put_text(v, "Do you give him a piece of gold?  ");
    char answer = ask_choice(v, "yn", 0);
    set_color(v, 14);

    if (answer == 'y' && me.purse == 0) {
        center(v, " ");
        center(v, "You reach into your purse and pockets, but find them all empty.");
        center(v, "\"Bless you anyway, for your kind intentions\", he says, and limps away.");
    } else if (answer == 'y') {
        // The coin and the good deed are given before the tale of them.
        me.purse = sub32(me.purse, 1);
        me.good_deeds = wrap16(me.good_deeds + 1);
        center(v, " ");
        center(v, "Reaching into your purse, you pull out a shiny gold coin.  The beggar");
        center(v, "grasps it eagerly, bites it, and kisses the hem of your cloak saying,");
        set_color(v, 10);
        std::string charted = chart_a_square(v);
        if (!charted.empty())
            center(v, format_line("\"Bless you, your map now shows what is at location %s.\"", charted.c_str()));
        else
            center(v, format_line("\"Perhaps someday I can repay thy kindness, m'%s.\"", title));
        put_text(v, "\n");
        set_color(v, 14);
        center(v, charted.empty() ? "You laugh good-naturedly at the unlikely thought and continue upon your way."
                                  : "You look at the beggar in amazement, then walk off shaking your head.");
    } else {
        me.good_deeds = wrap16(me.good_deeds - kKickPenalty);
        put_text(v, "\n");
        center(v, "You give him the back of your hand as planned, adding a swift kick");
        center(v, "to his bad leg for his insolence, leaving him writhing in the street.");
        put_text(v, "\n");
        set_color(v, 10);
        center(v, "\"Curse you!\", he shouts.  \"May thy journeys be ever perilous!\"");
        put_text(v, "\n");
        set_color(v, 14);
        center(v, "You chuckle at the epithet and fling a rock to silence him.");
    }
    press_a_key(v);
    clear_screen(v);
}

} // namespace vd
