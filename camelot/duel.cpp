// The duel on the plains. The challenger wagers everything carried; the
// rival matches it, trades gold for potions or potions for gold at 25 apiece,
// or offers less. The stakes are held aside until the match is decided, then
// the winner takes both. The rival is not at the keyboard and learns the
// outcome by pigeon.
//
// The stakes are worked out on copies of what each noble carries, and the
// records change only when the match is decided: a visit that ends between
// (a hang-up at any prompt of the duel) saves both nobles as they were.
#include "camelot/duel.h"

#include <algorithm>
#include <array>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textlib.h"
#include "justice/pigeons.h"
#include "kingdom/roster.h"
#include "records/wrap.h"

namespace vd {
namespace {

// Carries one duel from the challenge to the payout. duel moves the caller's purse and potions
// into a Stake, and rival_answers either sets the rival's stake and debits the rival, or refunds
// the caller and calls the match off. Rounds from joust_round or arms_round then run until one
// side has two, and both stakes are credited to the winner. In between, the staked wealth exists
// only in duel's two local Stake values, so a new way out of the function must credit it to
// somebody first.
constexpr int kPotionValue = 25;

// The zero defaults matter: rival_answers resets a stake with empty braces and then builds it up
// by adding.
struct Stake {
    std::int32_t gold = 0;
    unsigned potions = 0;
};

// What a noble carries onto the plain: purse and potions.
struct Holdings {
    std::int32_t purse = 0;
    std::uint16_t potions = 0;
};

// Potion sums wrap in the field's own width (gold sums: records/wrap.h).
void add_potions(std::uint16_t& potions, long long amount) {
    // A negative amount takes potions away: 10 with -2 leaves 8. The cast brings the sum back to
    // 16 bits, so 65535 with 1 becomes 0.
    potions = static_cast<std::uint16_t>(potions + amount);
}
// Taking the potions as long long makes the product and the sum 64 bits wide before wrap32 narrows
// them. For example, 150 gold and 2 potions are worth 200.
std::int32_t worth(std::int32_t gold, long long potions) { return wrap32(gold + kPotionValue * potions); }

// Potions taken from `potions` to cover `shortfall` gold, one for each 25 or
// part of it; the change (what they cover beyond the shortfall) is returned
// through `change`.
unsigned cover_with_potions(std::uint16_t& potions, long long shortfall, long long& change) {
    // Adding 24 before the division rounds up: a shortfall of 290 gives 314 / 25 = 12 potions. A
    // shortfall of zero or less asks for none.
    const long long wanted = shortfall > 0 ? (shortfall + kPotionValue - 1) / kPotionValue : 0;
    // The supply caps the number taken, so the potions may cover less than the shortfall. The
    // change is then 0 and the caller is not told of the gap.
    const auto used = static_cast<unsigned>(std::min<long long>(wanted, potions));
    potions = static_cast<std::uint16_t>(potions - used);
    const long long covered = kPotionValue * static_cast<long long>(used);
    // Twelve potions against a shortfall of 290 cover 300, so the change is 10.
    change = covered > shortfall ? covered - shortfall : 0;
    return used;
}

struct Pronouns {
    const char* him;
    const char* he;
    const char* his;
};

// Must run before duel empties the purse, because the boast quotes the caller's gold and potions
// straight from the record.
void challenge(Visit& v, const std::string& rival_name, const Pronouns& p, const char* companion_key) {
    PlayerRecord& me = v.k.me;
    set_color(v, 3);
    show_text(v, 1, companion_key, false);
    center(v, rival_name);
    put_formatted(v, "\nHurling your gauntlet into the pavilion, you challenge %s to test steel with\n", p.him);
    put_formatted(v, "thee, if %s hast the courage.\n\n", p.he);
    put_formatted(v, "%s comes stumbling out of %s tent, blinking\n", rival_name.c_str(), p.his);
    put_text(v, "at the bright sunlight.  From behind the tent flap you hear a squeal and catch\n");
    put_formatted(v, "a glimpse of bare flesh, and you realize that %s, too, has been sampling the\n", p.he);
    put_text(v, "local delights.  ");
    set_color(v, 14);
    put_text(v, "\"Courage?\" ");
    set_color(v, 3);
    put_text(v, "booms thy adversary, ");
    set_color(v, 14);
    put_text(v, "\"It takes no courage\n");
    put_formatted(v, "to face THEE, %s!\"\n\n", printable_text(noble_display_name(me)).c_str());
    set_color(v, 3);
    show_text(v, 1, "TITTERING", false);
    put_formatted(v, "\"I have in my purse %ld pieces of gold, and I have also %u potions in my\n",
                  static_cast<long>(me.purse), static_cast<unsigned>(me.potions));
    put_text(v, "possession.  I offer this as a wager to prove that my boast is not idle!\n\n");
    press_a_key(v);
    set_color(v, 3);
}

// The rival's answer to a wager of `mine`, which has already left `me`, the
// caller's holdings. True when the duel is on, with both stakes set and
// `me` and `rival` holding what each keeps back; false when it is off.
bool rival_answers(Visit& v, Holdings& me, Holdings& rival, const Pronouns& p, Stake& mine, Stake& theirs) {
    const std::int32_t gold = mine.gold;
    const unsigned potions = mine.potions;
    const std::int32_t their_gold = rival.purse;
    const unsigned their_potions = rival.potions;
    const std::int32_t wager = worth(gold, potions);
    const std::int32_t wealth = worth(their_gold, their_potions);
    auto give_back = [&] {
        me.purse = gold;
        me.potions = static_cast<std::uint16_t>(potions);
    };

    if (their_gold >= gold && their_potions >= potions) {
        theirs = mine;
        rival.purse = sub32(rival.purse, gold);
        add_potions(rival.potions, -static_cast<long long>(potions));
        put_text(v, "Your opponent makes no reply to your challenge, but only snarls at you and\n");
        put_formatted(v, "begins donning %s battle trappings.  You interpret this as acceptance.\n", p.his);
        return true;
    }
    if (wealth == 0) {
        put_text(v, "Thy opponent wanders about the camp, opening packs and purses, and says,\n");
        set_color(v, 14);
        put_text(v, "\"I would be happy to take you up on your wager, but alas, I have no gold or\n");
        put_text(v, "potions upon me at this time.  Perhaps I can take thy gold on another day.\"\n");
        give_back();
        press_a_key(v);
        return false;
    }
    if (wealth < wager) {
        set_color(v, 14);
        put_text(v, "\"I came unprepared for such a challenge, and have not enough wealth upon my\n");
        put_text(v, "person to match such a wager,\" ");
        set_color(v, 3);
        put_text(v, "saith thy opponent, ");
        set_color(v, 14);
        put_text(v, "\"but if thou wouldst\n");
        put_formatted(v, "accept, I offer all I have, %ld pieces of gold and %u potions, as a prize\n",
                      static_cast<long>(their_gold), their_potions);
        put_text(v, "in the unlikely event thou shouldst best me.  Is this good enough?\" (y/N)  ");
        char answer = ask_choice(v, "yn", 'n');
        give_back();
        if (answer == 'n') {
            set_color(v, 14);
            put_text(v, "'Tis as I suspected, thou art a greedy knave without honor!");
            set_color(v, 3);
            put_text(v, " your adversary\nsays, dismissing you.\n");
            press_a_key(v);
            return false;
        }
        theirs = {their_gold, their_potions};
        rival.purse = 0;
        rival.potions = 0;
        // The challenger's stake is cut to the rival's: potions first, any
        // missing ones made up in gold, then gold, any shortfall in potions.
        mine = {};
        if (me.potions >= their_potions) {
            mine.potions = their_potions;
            add_potions(me.potions, -static_cast<long long>(their_potions));
        } else {
            mine.potions = me.potions;
            const std::int32_t missing_gold = kPotionValue * static_cast<std::int32_t>(their_potions - me.potions);
            me.potions = 0;
            mine.gold = add32(mine.gold, missing_gold);
            me.purse = sub32(me.purse, missing_gold);
        }
        if (me.purse >= their_gold) {
            mine.gold = add32(mine.gold, their_gold);
            me.purse = sub32(me.purse, their_gold);
        } else {
            long long shortfall = static_cast<long long>(their_gold) - me.purse;
            mine.gold = add32(mine.gold, me.purse);
            me.purse = 0;
            long long change = 0;
            mine.potions += cover_with_potions(me.potions, shortfall, change);
            me.purse = wrap32(me.purse + change);
        }
        return true;
    }

    if (their_potions < potions) {
        set_color(v, 14);
        put_text(v, "\"I have not enough potions to match thee, but I will substitute five and twenty\n");
        put_text(v, "pieces of gold for each potion that I am shy,\" ");
        set_color(v, 3);
        // On a line of its own, as after the gold offer: run on, the offer
        // overflows the line and breaks in the middle of a word.
        put_text(v, "saith thy opponent.\n");
        theirs.potions = their_potions;
        theirs.gold = wrap32(gold + kPotionValue * static_cast<long long>(potions - their_potions));
        rival.potions = 0;
        rival.purse = sub32(rival.purse, theirs.gold);
    } else {
        set_color(v, 14);
        put_text(v, "\"I have not enough gold to match thee, but I will substitute one potion\n");
        put_text(v, "for every five and twenty pieces of gold that I am shy,\" ");
        set_color(v, 3);
        put_text(v, "saith thy opponent.\n");
        theirs.gold = their_gold;
        rival.purse = 0;
        add_potions(rival.potions, -static_cast<long long>(potions));
        long long change = 0;
        theirs.potions = potions + cover_with_potions(rival.potions, static_cast<long long>(gold) - their_gold, change);
        rival.purse = wrap32(rival.purse + change);
    }
    set_color(v, 14);
    put_formatted(v, "\"Therefore I am putting up %u potions and %ld pieces of gold.\"\n", theirs.potions,
                  static_cast<long>(theirs.gold));
    return true;
}

// The six passages a jousting round may tell; true marks one this duel has
// already told.
using JoustPassages = std::array<bool, 6>;

// One jousting round, told by a passage the duel has not told yet; true when
// the challenger wins it.
bool joust_round(Visit& v, JoustPassages& told) {
    clear_screen(v);
    // Without this reset the loop below could not end once all six were told. One duel has at most
    // three rounds, so it does not get that far by itself.
    if (std::find(told.begin(), told.end(), false) == told.end()) told.fill(false);
    put_text(v, "\n\n\n");
    int pass;
    do {
        pass = random_below(v, 6);
    } while (told[static_cast<std::size_t>(pass)]);
    told[static_cast<std::size_t>(pass)] = true;
    set_color(v, 10);
    std::string key = "JOUST" + std::to_string(pass);
    show_text(v, 1, key, true);
    press_a_key(v);
    // Passages 0 to 2 are wins and 3 to 5 losses, so the draw settles both story and result, and
    // the JOUST texts must agree with this split. As told passages are left out, a win lowers the
    // odds of the next one: after passage 0, two of the remaining five are wins.
    return pass <= 2;
}

} // namespace

void duel(Visit& v) {
    PlayerRecord& me = v.k.me;
    v.st.duel_fought = true;
    PlayerRecord* found = first_noble_on(v, me.location, true);
    if (found == nullptr) return;
    PlayerRecord& rival = *found;

    bool gentleman = v.st.caller_title == "Lord" || v.st.caller_title == "King";
    const char* companion = gentleman ? "farmer's daughter" : "strapping farm lad";
    std::string rival_display = noble_display_name(rival);
    std::string rival_name = printable_text(rival_display);
    Pronouns p = rival_display.rfind("Lord", 0) == 0 ? Pronouns{"him", "he", "his"} : Pronouns{"her", "she", "her"};
    challenge(v, rival_name, p, gentleman ? "FARMERS_DAUGHTER" : "STRAPPING_FARM_LAD");

    Holdings my_left{me.purse, me.potions};
    Holdings their_left{rival.purse, rival.potions};
    Stake mine{my_left.purse, my_left.potions};
    my_left = {};
    if (worth(mine.gold, mine.potions) < kSmallestWager) {
        show_text(v, 1, "SCORNED", false);
        press_a_key(v);
        set_color(v, 3);
        return;
    }
    Stake theirs;
    if (!rival_answers(v, my_left, their_left, p, mine, theirs)) return;

    set_color(v, 15);
    show_text(v, 0, "OKTERMS", false);
    set_color(v, 14);
    put_text(v, "Which do you choose?  ");
    bool jousts = ask_choice(v, "jh", 0) == 'j';
    JoustPassages told{};
    int won = 0, fought = 0;
    for (;;) {
        bool round_won = jousts ? joust_round(v, told) : arms_round(v);
        ++fought;
        if (round_won) ++won;
        if (won == 2 || fought - won == 2) break;
        // The blank line first, then the line centred (a centred text
        // that began with the new line would stand at the left margin).
        put_text(v, "\n");
        center(v, won != 0 ? format_line("Thou hast thus far won %d out of %d.", won, fought)
                           : format_line("Thou hast thus far lost %d out of %d.", fought, fought));
        press_a_key(v);
        set_color(v, 15);
    }
    set_color(v, 15);

    // Decided: the winner takes both stakes and the rival's pigeon goes at
    // once, before anything more is shown.
    const bool victory = won == 2;
    Holdings& winner = victory ? my_left : their_left;
    winner.purse = add32(winner.purse, add32(mine.gold, theirs.gold));
    add_potions(winner.potions, static_cast<long long>(mine.potions) + theirs.potions);
    me.purse = my_left.purse;
    me.potions = my_left.potions;
    rival.purse = their_left.purse;
    rival.potions = their_left.potions;
    std::string my_display = noble_display_name(me);
    PigeonMessage news;
    news.recipient = rival_display;
    news.date = v.st.today;
    if (victory) {
        news.lines = {"Thy aide informs thee that while thou", "wast tippling in the plains, thou lost",
                      format_line("a duel to %s", my_display.c_str()),
                      format_line("costing thee %ld gp's and %u Potions.", static_cast<long>(theirs.gold), theirs.potions)};
        news.sender = "Such is the price of intemperance!";
    } else {
        news.lines = {"Whilst in the plains, a besotted", my_display, "challenged thee to a duel and lost. Thou",
                      format_line("hast thus won %ld gp's and %u potions.", static_cast<long>(mine.gold), mine.potions)};
        news.sender = "Thy honor is unsullied!";
    }
    post_pigeon(v, news);

    put_text(v, "\n\n\n");
    if (victory) {
        set_color(v, 138);
        center(v, "CONGRATULATIONS!!!  YOU WON!!!");
        set_color(v, 14);
        center(v, format_line("Thou hast defeated %s!", rival_name.c_str()));
        center(v, format_line("Thou receivest thy own wager of %ld gold pieces and %u potions,",
                              static_cast<long>(mine.gold), mine.potions));
        center(v, format_line("as well as thy opponent's bet of %ld gold pieces and %u potions.",
                              static_cast<long>(theirs.gold), theirs.potions));
        put_text(v, "\n\n");
        set_color(v, 15);
        put_formatted(v, "Thy purse containest %ld gp's, and thou hast %u potions.  Thy charming\n",
                      static_cast<long>(me.purse), static_cast<unsigned>(me.potions));
        put_formatted(v, "companion, the %s, beams up at you and winks, so you\n", companion);
        put_text(v, "return to your tent, deciding to dally a bit longer upon the plain.\n\n");
    } else {
        set_color(v, 140);
        center(v, "THY OPPONENT HAST DEFEATED THEE!!!!");
        set_color(v, 14);
        if (me.retinue > 0) center(v, "Thou hast been shamed before thy knights!");
        center(v, format_line("Thy opponent rides off with %ld of thy gold pieces and %u of thy Potions!",
                              static_cast<long>(mine.gold), mine.potions));
        put_text(v, "\n\n");
        put_formatted(v, "Thy purse containest %ld gp's, and thou hast %u potions.  Thy charming\n",
                      static_cast<long>(me.purse), static_cast<unsigned>(me.potions));
        put_formatted(v, "companion, the %s, spits in your face and runs away, you\n", companion);
        put_text(v, "return to your tent, lest anyone should notice the anguish you are suffering.\n\n");
    }
    press_a_key(v);
    set_color(v, 14);
}

bool arms_round(Visit& v) {
    static const char* const kArms[3] = {"a mace and dagger", "a net and trident", "a sword and shield"};
    clear_screen(v);
    set_color(v, 10);
    show_text(v, 0, "ARMS", false);
    set_color(v, 14);
    for (;;) {
        put_text(v, "\n\n");
        show_text(v, 0, "CHOOSE", false);
        // Turns the keys 1 to 3 into 0 to 2, the numbering that kArms and the rival's draw use.
        int mine = ask_choice(v, "123", 0) - '1';
        int theirs = random_below(v, 3);
        set_color(v, 11);
        put_formatted(v, "\n\nThou art standing upon an open plain with %s.\n", kArms[mine]);
        put_formatted(v, "\nThy opponent, carrying %s, emerges from the camp.\n", kArms[theirs]);
        if (mine == theirs) {
            show_text(v, 1, "DUELTIE", false);
            press_a_key(v);
            continue;
        }
        // 1 mace/net, 2 mace/sword, 3 net/mace, 5 net/sword, 6 sword/mace, 7 sword/net.
        int meeting = 3 * mine + theirs;
        // Sword against net has three endings, the other pairings two. Variant 0 uses the bare
        // key, so meeting 7 can show DUEL7, DUEL7A or DUEL7B.
        int variant = random_below(v, meeting == 7 ? 3 : 2);
        std::string key = "DUEL" + std::to_string(meeting);
        if (variant == 1) key += 'A';
        if (variant == 2) key += 'B';
        show_text(v, 1, key, false);
        press_a_key(v);
        // Net beats mace, mace beats sword and sword beats net, except that a challenger with the
        // sword loses to the net in variant B. A rival's sword has no such exception, so meeting 5
        // is lost in both variants.
        bool lost = meeting == 1 || meeting == 5 || meeting == 6 || (meeting == 7 && variant == 2);
        return !lost;
    }
}

} // namespace vd
