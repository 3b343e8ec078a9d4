// The questing menu as a table: each command's letter, its line in the list,
// when the square offers it, when it is carried out, and what it calls. The
// list and the expert prompt show the same commands in different orders, so
// both orders are kept beside the table and the gating lives only in it.
#include "visit/questing_menu.h"

#include <cctype>
#include <cstring>

#include "camelot/duel.h"
#include "camelot/map.h"
#include "camelot/shops.h"
#include "door/input.h"
#include "door/output.h"
#include "door/textlib.h"
#include "justice/pigeons.h"
#include "justice/thugs.h"
#include "quest/battle.h"
#include "quest/cities.h"
#include "quest/dragon.h"
#include "quest/scouting.h"
#include "quest/travel.h"
#include "quest/wizard.h"
#include "visit/command.h"
#include "visit/lifecycle.h"

namespace vd {

namespace {

// What the gating of the commands looks at, taken afresh at every redraw.
struct Where {
    bool ruler = false;
    int budget = 20;
    int moves_used = 0;
    int remaining = 0;
    uint16_t terrain = kTerrainPlain;
    int16_t garrison = 0;
    bool city = false;
    bool own = false;      // a city whose owner is the caller's display name
    bool camelot = false;  // standing on M5
    bool market = false;   // A0 or Z9, the corners where the black market trades
    bool wizard = false;   // the wizard's square
};

Where survey(const Visit& v) {
    const PlayerRecord& me = v.k.me;
    const CountyRecord& county = v.k.counties[index_of(me.location)];
    Where w;
    w.ruler = is_ruler(me);
    w.budget = move_budget(me);
    w.moves_used = me.moves_used;
    w.remaining = remaining_moves(me);
    w.terrain = county.terrain;
    w.garrison = county.garrison;
    w.city = county.terrain == kTerrainCity;
    w.own = w.city && county.city && county.city->owner == noble_display_name(me);
    w.camelot = me.location == "M5";
    w.market = me.location == "A0" || me.location == "Z9";
    w.wizard = me.location == v.st.wizard_square;
    return w;
}

using Gate = bool (*)(const Visit&, const Where&);

struct QuestCommand {
    char key;                // as ask_choice returns it
    const char* line;        // its line in the list; null for the wizard's hidden W
    Gate offered;            // shown and accepted on this square
    Gate carried_out;        // the command's own re-test once chosen
    void (*run)(Visit&);
    bool ends_call;          // when carried out; otherwise the screen is redrawn
    void (*refusal)(Visit&, const Where&);  // what a refused command says, if anything
};

bool always(const Visit&, const Where&) { return true; }
bool may_move(const Where& w) { return w.moves_used < w.budget; }
bool patrol_road(const Where& w) {
    return w.ruler && (w.terrain == kTerrainForest || w.terrain == kTerrainMountains) && w.garrison >= 0;
}

void return_to_camelot(Visit& v) { v.st.quest_at_camelot = false; }
void refuse_banished(Visit& v, const Where& w) {
    if (!w.camelot) return;
    put_text(v, "Thou hast been banished from Camelot and art forbidden to enter the city!\n");
    press_a_key(v);
}
void refuse_poor_hunter(Visit& v, const Where& w) {
    if (!w.city || w.camelot) return;
    put_text(v, "Thou must have 100 coins, Your Grace.\n");
    press_a_key(v);
}
void toggle_expert(Visit& v) { v.k.me.flags ^= kFlagExpert; }

const QuestCommand kCommands[] = {
    {'+', "    (+)  Post a Patrol\n",
     [](const Visit& v, const Where& w) { return !w.city && patrol_road(w) && v.k.me.retinue >= kPatrolKnights; },
     [](const Visit&, const Where& w) { return patrol_road(w); }, post_patrol, true, nullptr},
    {'r', "    (R)  Return to the Main Menu\n", [](const Visit&, const Where& w) { return w.camelot; },
     [](const Visit& v, const Where& w) { return w.camelot && !(v.k.me.flags & kFlagBanished); },
     return_to_camelot, true, refuse_banished},
    {'m', "    (M)  Examine thy Map of Valdremor\n", always, always, show_map, true, nullptr},
    {'p', "    (P)  Take a Traveling Potion\n",
     [](const Visit& v, const Where& w) { return may_move(w) && !w.ruler && v.k.me.potions > 0; },
     [](const Visit& v, const Where& w) { return !w.ruler && v.k.me.potions > 0 && w.moves_used < kNobleMoves; },
     quaff_potion, true, nullptr},
    {'k', "    (K)  Kill The DRAGON!\n",
     [](const Visit&, const Where& w) {
         return may_move(w) && !w.ruler && w.garrison == kDragonLairGarrison && w.remaining > 1;
     },
     [](const Visit&, const Where& w) { return w.garrison == kDragonLairGarrison && w.remaining > 0; },
     slay_dragon, true, nullptr},
    {'t', "    (T)  Travel (March) to the next Fief\n", [](const Visit&, const Where& w) { return may_move(w); },
     [](const Visit&, const Where& w) { return w.remaining > 0; }, march, true, nullptr},
    {'h', "    (H)  Hunt for a Noble in Hiding\n",
     [](const Visit&, const Where& w) { return w.city && !w.camelot && w.moves_used < w.budget - 4; },
     [](const Visit& v, const Where& w) { return w.city && !w.camelot && v.k.me.purse >= 100; },
     hunt_noble, true, refuse_poor_hunter},
    {'s', "    (S)  See a Scouting Report\n",
     [](const Visit& v, const Where& w) { return may_move(w) && v.k.me.retinue > 0; },
     [](const Visit&, const Where& w) { return w.remaining > 0; }, send_scout, true, nullptr},
    {'x', "    (X)  Exit the Game\n", always, always, [](Visit& v) { leave_door(v); }, true, nullptr},
    {'g', "    (G)  Change thy City's Guard\n",
     [](const Visit&, const Where& w) { return w.city && (w.own || (w.ruler && w.camelot)); },
     [](const Visit&, const Where& w) { return (w.city && w.own) || (w.ruler && w.camelot); },
     set_city_guard, true, nullptr},
    {'c', "    (C)  Capture this Fief!\n",
     [](const Visit&, const Where& w) { return w.city && !w.own && !w.camelot && may_move(w); },
     [](const Visit&, const Where& w) { return w.remaining > 0 && w.city && !w.own && w.garrison >= 0; },
     capture_fief, true, nullptr},
    {'b', "    (B)  Visit the Black Market\n", [](const Visit&, const Where& w) { return w.market && w.garrison >= 0; },
     [](const Visit&, const Where& w) { return w.market && w.garrison != kDragonLairGarrison; }, black_market,
     true, nullptr},
    {'d', "    (D)  Dispatch a Message to a Player\n", always, always, send_pigeon, true, nullptr},
    {'a', "    (A)  Ask Thy Wise Men for Advice\n", always, always,
     [](Visit& v) { topic_menu(v, "vd2/questhlp.vdl"); }, true, nullptr},
    {'e', "    (E)  Edit Your Personal Options\n", always, always, options_menu, true, nullptr},
    {'f', "    (F)  Fling the Gauntlet!\n",
     [](const Visit& v, const Where& w) {
         return w.terrain == kTerrainPlain && v.st.rival_met && !v.st.duel_fought;
     },
     always, duel, true, nullptr},
    {'?', "    (?)  Toggle Expert Mode On/Off\n", always, always, toggle_expert, false, nullptr},
    {'w', nullptr, [](const Visit&, const Where& w) { return w.wizard; },
     [](const Visit& v, const Where& w) {
         return v.k.me.good_deeds > 3 && w.wizard && !(v.k.me.flags & kFlagDayMark);
     },
     meet_wizard, true, nullptr},
};

// The list shows the commands in this order; the expert prompt in the other.
constexpr const char* kListOrder = "+rmpkthsxgcbdaef?";
constexpr const char* kPromptOrder = "mxdaertpskbfgch+w?";

const QuestCommand& command(char key) {
    for (const QuestCommand& c : kCommands)
        if (c.key == key) return c;
    return kCommands[0];  // unreachable: every key passed in comes from the table
}

// A location that names no square (a damaged roster) would index past the map;
// the noble is put back in Camelot and the sysop told where the fault was.
void settle_location(Visit& v) {
    PlayerRecord& me = v.k.me;
    if (index_of(me.location) >= 0) return;
    log_line(v, "vd2/users.vdl: noble \"" + me.noble_name + "\" stood on no square (\"" + me.location +
                    "\"); placed at M5");
    me.location = "M5";
}

void show_header(Visit& v, const Where& w) {
    PlayerRecord& me = v.k.me;
    clear_screen(v);
    set_color(v, 15);
    center(v, format_line("Thou art at %s on a quest for adventure and riches!", me.location.c_str()));
    v.st.quest_at_camelot = w.camelot;
    check_time_left(v);
    put_text(v, "\n");
    std::string used = w.moves_used >= w.budget ? "all" : std::to_string(me.moves_used);
    put_formatted(v, w.ruler ? "Thou hast used %s of thy 30 moves.\n" : "Thou hast used %s of thy 20 moves.\n",
                  used.c_str());
    if (!w.ruler) {
        std::string potions = me.potions == 0 ? "no" : std::to_string(me.potions);
        put_formatted(v, "There are %s potions with thee.\n", potions.c_str());
    }
    put_formatted(v, "%u of thy knights are in thy company.\n", static_cast<unsigned>(me.retinue));
    put_formatted(v, "In thy purse are %ld pieces of gold\n", static_cast<long>(me.purse));
    put_text(v, "What wouldst thou do now?  ");
    put_text(v, "\n");
    set_color(v, 15);
}

} // namespace

void quest_keys(Visit& v, bool show_prompt, std::string& allowed) {
    Where w = survey(v);
    allowed.clear();
    std::string prompt = "Enter Choice : ";
    for (const char* key = kPromptOrder; *key != '\0'; ++key) {
        const QuestCommand& c = command(*key);
        if (!c.offered(v, w)) continue;
        allowed += c.key;
        if (c.line == nullptr) continue;  // accepted, never shown
        prompt += static_cast<char>(std::toupper(static_cast<unsigned char>(c.key)));
        if (c.key != '?') prompt += ',';
    }
    if (show_prompt) put_text(v, prompt);
    put_text(v, "\n");
}

void questing_menu(Visit& v) {
    PlayerRecord& me = v.k.me;
    if (carrier_lost(v)) leave_door(v);
    run_command(v, [&] {
        settle_location(v);
        // A hired band strikes when the victim's move count reaches one of the
        // two moves its hirer chose, before the victim sees the square.
        if (v.st.thug_mark == 1 && !is_ruler(me) &&
            (me.moves_used == v.st.thug_first_move || me.moves_used == v.st.thug_second_move)) {
            if (me.flags & kFlagHighwaymenOut) highwaymen_strike(v);
            else cutpurse_strike(v);
        }
    });

    for (;;) {
        refresh_kingdom(v);
        settle_location(v);
        Where w = survey(v);
        show_header(v, w);
        bool expert = (me.flags & kFlagExpert) != 0;
        std::string allowed;
        quest_keys(v, expert, allowed);
        if (!expert) {
            for (const char* key = kListOrder; *key != '\0'; ++key) {
                const QuestCommand& c = command(*key);
                if (c.offered(v, w)) put_text(v, c.line);
            }
        }
        if (hang_up_known(v)) leave_door(v);
        const QuestCommand& chosen = command(ask_choice(v, allowed, 0));
        bool ends_call = false;
        run_command(v, [&] {
            // The square is surveyed again on the kingdom as the command finds it.
            settle_location(v);
            Where now = survey(v);
            if (chosen.carried_out(v, now)) {
                chosen.run(v);
                ends_call = chosen.ends_call;
            } else if (chosen.refusal != nullptr) {
                chosen.refusal(v, now);
            }
        });
        if (ends_call) break;
    }
    if (carrier_lost(v)) leave_door(v);
}

} // namespace vd
