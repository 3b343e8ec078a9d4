// Battles bout by bout. Every count is a 16-bit number of knights and every
// draw is random_below, so a battle replays exactly from its seed. The
// opponent is changed in the roster in memory (saved with the kingdom); what
// an absent opponent must know goes by pigeon. Every outcome reaches the
// records as soon as it is decided (each bout's dead, a desertion, a capture,
// a ransom, a city taken) and is told afterwards, so a visit cut off at any
// question of a battle saves the battle as far as it went.
#include "quest/battle.h"

#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textlib.h"
#include "justice/pigeons.h"
#include "kingdom/roster.h"
#include "quest/cities.h"
#include "quest/coronation.h"
#include "quest/travel.h"
#include "records/wrap.h"

namespace vd {
namespace {

// Used twice against a ruler: as the smallest count that may be sent at Camelot, and on any square
// as the number below which the knights refuse to fight on after the first bout.
constexpr int kThroneMinimum = 15;

// Garrisons are stored signed. A negative one counts as no knights instead of wrapping to a huge
// number.
std::uint16_t knights(int count) { return static_cast<std::uint16_t>(count < 0 ? 0 : count); }

// The caller decides the fate of a taken city's leaders; the city remembers it.
void decide_leaders(Visit& v, CityRecord& city) {
    // Only the one flag bit is set or cleared; the city's other flags are kept.
    bool spared = leader_fate(v, city.tax_rate);
    city.city_flags = static_cast<std::uint16_t>(spared ? city.city_flags | kCityLeadersSpared
                                                        : city.city_flags & ~kCityLeadersSpared);
}

// A message has exactly four lines. The texts in this file are worded so that the fourth runs on
// into the sender's name.
void send(Visit& v, std::string_view to, const std::array<std::string, 4>& lines, std::string_view from) {
    PigeonMessage message;
    message.recipient = to;
    message.date = v.st.today;
    message.lines = lines;
    message.sender = from;
    post_pigeon(v, message);
}

// The knights the caller sends into one bout, asked until a count is taken.
// The third cowardly 0 of a battle hands the whole retinue to the enemy.
int commit_knights(Visit& v, std::uint16_t& d, bool opponent_is_ruler, bool at_camelot, int& cowardice,
                   bool& deserted, std::string_view opponent) {
    PlayerRecord& me = v.k.me;
    for (;;) {
        put_formatted(v, "How many of thy %d knights wilt thou risk this battle? ", me.retinue);
        long n = read_amount(v, 4);
        put_text(v, "\n");
        if (opponent_is_ruler && at_camelot && n >= 1 && n < kThroneMinimum) {
            put_text(v, "You must risk at LEAST fifteen knights if you expect to win the throne!\n");
            continue;
        }
        if (n > me.retinue || n < 0) {
            put_text(v, "You don't HAVE that many!\n\n");
            continue;
        }
        if (n == 0) {
            ++cowardice;
            if (cowardice == 1) {
                put_text(v, "Your knights grow restive at your display of cowardice.\n");
                continue;
            }
            if (cowardice == 2) {
                put_text(v, "Your retinue threatens to abandon you it you continue to shame them.\n");
                continue;
            }
            d = static_cast<std::uint16_t>(d + me.retinue);
            me.retinue = 0;
            deserted = true;
            put_text(v, "Your knights have abandoned you and driven you away in disgrace!\n");
            put_text(v, format_line("They have joined the forces of %s!\n", printable_text(opponent).c_str()));
            return 0;
        }
        if (n > d) {
            n = d;
            if (!opponent_is_ruler) {
                put_formatted(v, "That would be unchivalrous, therefore %d of\n", static_cast<int>(n));
                put_text(v, "thy knights are advancing upon the enemy.\n");
            }
        }
        return static_cast<int>(n);
    }
}

// The knights lost running away (they count among the attacker's dead).
int retreat_losses(Visit& v, bool at_camelot) {
    PlayerRecord& me = v.k.me;
    int loss;
    if (at_camelot && (me.flags & kFlagConfined)) {
        put_formatted(v, "You have nowhere to run, therefore %s\n", printable_text(v.st.ruler_display).c_str());
        put_text(v, "sends his troops against thee once more as thy knights scatter in panic.\n");
        loss = random_below(v, me.retinue + 1);
        me.retinue = static_cast<std::uint16_t>(me.retinue - loss);
        press_a_key(v);
        set_color(v, 3);
        put_text(v, "\n");
    } else {
        set_color(v, 14);
        clear_screen(v);
        show_text(v, 0, "ROUNDUP", false);
        loss = random_below(v, (me.retinue + 1) / 4);
        me.retinue = static_cast<std::uint16_t>(me.retinue - loss);
        press_a_key(v);
        set_color(v, 3);
    }
    return loss;
}

} // namespace

bool battle_bouts(Visit& v, std::string_view square, std::uint16_t& defenders, bool opponent_is_ruler,
                  bool& deserted, std::string_view opponent,
                  const std::function<void(std::uint16_t)>& post_survivors) {
    PlayerRecord& me = v.k.me;
    bool at_camelot = square == "M5";
    // Outside Camelot the ruler's own guards never fall.
    bool invincible = opponent_is_ruler && !at_camelot;
    std::uint16_t d = defenders;
    unsigned attacker_dead = 0, defenders_dead = 0;
    int cowardice = 0;
    bool retreated = false;
    deserted = false;
    if (opponent_is_ruler && d > 0 && !at_camelot) {
        set_color(v, 140);
        put_text(v, "Be thou warned that the king's personal guards are INVINCIBLE!\n");
        set_color(v, 3);
    }
    for (int bout = 0; d > 0 && me.retinue > 0 && !retreated; ++bout) {
        char answer = 'f';
        if (bout > 0) {
            center(v, "What do you do?");
            center(v, "(R)un or (F)ight");
            answer = ask_choice(v, "rf", 0);
            if (answer == 'f' && opponent_is_ruler && me.retinue < kThroneMinimum) {
                put_text(v, "\n");
                set_color(v, 14);
                if (me.retinue >= 2) {
                    put_text(v, "Although you boldly order your forces to attack, they look about in panic,\n");
                    put_formatted(v, "realizing there are but %u of them left alive.  Like a flock of birds, they\n",
                                  unsigned{me.retinue});
                    put_text(v, "suddenly turn all at once and fly in one direction... away from the foe!\n");
                } else {
                    show_text(v, 0, "UPTHINE", false);
                }
                press_a_key(v);
                answer = 'r';
                set_color(v, 3);
            }
            if (answer == 'f') center(v, "Thou art Merciless!");
        }
        retreated = answer == 'r';
        int e = 0, m = 0;
        if (retreated) {
            m = retreat_losses(v, at_camelot);
        } else {
            int n = commit_knights(v, d, opponent_is_ruler, at_camelot, cowardice, deserted, opponent);
            e = random_below(v, n + 1);
            m = random_below(v, n + 1);
            me.retinue = static_cast<std::uint16_t>(me.retinue - m);
        }
        if (invincible) {
            if (!retreated) {
                e = 0;
                show_text(v, 0, "FOLLY", false);
            }
            put_text(v, "\n");
        }
        if (retreated) {
            put_text(v, "\n");
            show_text(v, 0, "RETREAT", false);
            put_text(v, "\n");
            e = 0;
            put_text(v, "     REPORT on the RETREAT\n");
        } else {
            put_text(v, "     STATUS of the BATTLE\n");
        }
        d = static_cast<std::uint16_t>(d - e);
        if (post_survivors) post_survivors(d);
        defenders_dead += static_cast<unsigned>(e);
        attacker_dead += static_cast<unsigned>(m);
        put_text(v, "    ~~~~~~~~~~~~~~~~~~~~~~\n");
        put_text(v, "   YOU               THEM\n");
        put_formatted(v, "%6u     dead    %6u\n", static_cast<unsigned>(m), static_cast<unsigned>(e));
        put_formatted(v, "%6d    remain   %6u", me.retinue, unsigned{d});
        put_text(v, "\n");
        if (retreated) {
            PlayerRecord* foe = find_other_noble(v, opponent);
            int index = index_of(square);
            bool city = index >= 0 && v.k.counties[static_cast<std::size_t>(index)].city.has_value();
            bool away = foe != nullptr && foe->location != square;
            std::string slain = city && away ? format_line("and %u of thy city guard were slain!", defenders_dead)
                                             : format_line("and %u of thy knights were slain!", defenders_dead);
            send(v, opponent,
                 {format_line("Your Grace, thou wast attacked at %s", std::string(square).c_str()), slain,
                  format_line("Thy knights slew %u of the vile enemy", attacker_dead),
                  "and the scurvy coward ran away!  It was"},
                 noble_display_name(me));
        }
    }
    defenders = d;
    return d == 0;
}

bool fight_battle(Visit& v, std::string_view name) {
    PlayerRecord& me = v.k.me;
    const std::string square = me.location;
    const std::string opponent_name(name);
    // The name as another caller typed it, fit for this caller's screen.
    const std::string shown_name = printable_text(name);
    const bool at_camelot = square == "M5";
    int index = index_of(square);
    if (index < 0) return false;
    CountyRecord& county = v.k.counties[static_cast<std::size_t>(index)];
    PlayerRecord* foe = find_other_noble(v, name);
    const bool had_opponent = foe != nullptr;
    bool foe_ruler = false, foe_here = false, foe_city = false;
    bool won = false, deserted = false, bouts_told = false;
    std::uint16_t d = 0;

    if (foe == nullptr) {
        show_text(v, 0, "DRAGONSPOOR", false);
        put_text(v, "\n");
        press_a_key(v);
        set_color(v, 15);
        won = true;
    } else {
        foe_ruler = is_ruler(*foe);
        foe_here = foe->location == square;
        foe_city = !at_camelot && county.city && county.city->owner == name;
        if (at_camelot) {
            d = knights(county.garrison);
        } else if (foe_city) {
            bool rallied = foe_here && !foe_ruler;
            d = static_cast<std::uint16_t>(knights(county.garrison) + (rallied ? foe->retinue : 0));
            if (rallied && county.garrison > 0 && foe->retinue > 0) {
                set_color(v, 3);
                center(v, format_line("%s hast rallied both retinue and city guards", shown_name.c_str()));
                center(v, format_line("to defend against thee!  The total number of defenders is %d", d));
                set_color(v, 15);
            }
        } else {
            d = foe->retinue;
        }
        // The survivors stand where the defenders came from.
        auto post_survivors = [&](std::uint16_t left) {
            if (at_camelot) {
                county.garrison = static_cast<std::int16_t>(left);
            } else if (foe_city) {
                if (foe_here && !foe_ruler) {
                    county.garrison = 0;
                    foe->retinue = left;
                } else {
                    county.garrison = static_cast<std::int16_t>(left);
                }
            } else {
                foe->retinue = left;
            }
        };
        bouts_told = d > 0;
        won = battle_bouts(v, square, d, foe_ruler, deserted, name, post_survivors);
    }

    if (won && !deserted) {
        if (foe_ruler) {
            std::uint16_t before = v.st.roster_count;
            // Crowned at once; the last bout is read before the coronation's
            // screen clears it.
            CoronationNews news = settle_coronation(v);
            if (bouts_told) press_a_key(v);
            tell_coronation(v, news);
            if (at_camelot) return true;
            // The placeholder King has left the roster; nothing of him remains to settle.
            if (v.st.roster_count != before) foe = nullptr;
        }
        // Both settlements first, then what is told of them.
        const bool ransom = foe != nullptr && foe_here && !foe_ruler && !at_camelot;
        const bool city_taken = county.city && !at_camelot && (foe_city || !had_opponent);
        const bool winner_rules = is_ruler(me);
        std::int32_t purse = 0, vault = 0, plunder = 0;
        std::uint16_t potions = 0;
        if (ransom) {
            purse = foe->purse;
            vault = foe->vault;
            potions = foe->potions;
            me.potions = static_cast<std::uint16_t>(me.potions + potions);
            me.purse = add32(me.purse, purse);
            me.vault = add32(me.vault, vault);
            foe->potions = 0;
            foe->purse = 0;
            foe->vault = 0;
            foe->retinue = 0;
            foe->location = "M5";
            send(v, opponent_name,
                 {"Thou wast captured in battle!", "It took all thy gold in the vault and",
                  "thy purse to ransom thee.  Thy potions", "are forfeit, too.  Thy enemy's name is"},
                 noble_display_name(me));
        }
        if (city_taken) {
            CityRecord& city = *county.city;
            if (city.tax_on_hand > 1) {
                plunder = city.tax_on_hand / 2;
                me.purse = add32(me.purse, plunder);
                city.tax_on_hand = 0;
            }
            city.owner = winner_rules ? std::string() : noble_display_name(me);
            county.garrison = 0;
            if (had_opponent)
                send(v, opponent_name,
                     {"Your Grace, whilst thou wast absent,",
                      format_line("%s at %s was taken!", county.county_name.c_str(), square.c_str()),
                      "Although thy guards did thee honor, and", "fought bravely, they were no match for"},
                     noble_display_name(me));
        }
        if (ransom) {
            put_formatted(v, "Thou hast captured %s\n", shown_name.c_str());
            put_text(v, "As ransom, thou receivest the following : \n");
            put_formatted(v, "In thy opponent's purse are %ld coins\n", static_cast<long>(purse));
            put_formatted(v, "And thy opponent had %ld gold coins in the vault.\n", static_cast<long>(vault));
            put_formatted(v, "Thou hast also won %d potions.\n", potions);
            put_text(v, "Thy money will do thee little good outside of Camelot, however.\n");
            press_a_key(v);
            set_color(v, 15);
        }
        if (city_taken) {
            put_formatted(v, winner_rules ? "Thou hast liberated %s!\n" : "Thou hast captured %s!\n",
                          county.county_name.c_str());
            put_text(v, "Please relax whilst thy lackeys plunder and pillage!\n");
            if (plunder > 0) {
                if (had_opponent) {
                    put_text(v, "Half the city treasury was stolen during\n");
                    put_formatted(v, "the battle, but thou hast won %d gold\n", plunder);
                } else {
                    put_text(v, "Most of the treasury has been scattered by the\n");
                    put_formatted(v, "dragon, but you manage to locate %d gold\n", plunder);
                }
                put_text(v, "pieces from the remainder.\n");
            }
            if (!winner_rules) decide_leaders(v, *county.city);
            press_a_key(v);
            set_color(v, 15);
        }
        return true;
    }

    // Lost: defenders remain.
    if (me.retinue == 0) {
        if (foe != nullptr) {
            foe->vault = add32(foe->vault, me.vault);
            foe->potions = static_cast<std::uint16_t>(foe->potions + me.potions);
            foe->purse = add32(foe->purse, me.purse);
        }
        me.vault = 0;
        me.potions = 0;
        me.purse = 0;
        me.moves_used = kNobleMoves;
        me.location = "M5";
        show_text(v, 0, "CAPTURED", false);
        if (!at_camelot) put_text(v, "Thou art whisked back to Camelot!\n");
        press_a_key(v);
    }
    // A noble confined to Camelot has nowhere to flee: beaten there, he stays
    // (and never slips past the Taxman on the road out).
    const bool confined_here = at_camelot && (me.flags & kFlagConfined);
    if (me.retinue > 0 && !confined_here) march(v);
    return false;
}

void capture_fief(Visit& v) {
    PlayerRecord& me = v.k.me;
    int index = index_of(me.location);
    if (index < 0 || !v.k.counties[static_cast<std::size_t>(index)].city) return;
    CountyRecord& county = v.k.counties[static_cast<std::size_t>(index)];
    const std::string owner = county.city->owner;
    const bool ruler = is_ruler(me);
    const bool owned = owner.size() >= 2;
    if (ruler && !owned) {
        show_text(v, 0, "HONORKING", false);
        press_a_key(v);
        return;
    }
    put_text(v, "\n");
    bool taken = false;
    // The move is spent as soon as the outcome is known, won or lost.
    auto spend_move = [&] { me.moves_used = static_cast<std::uint16_t>(me.moves_used + 1); };
    if (!owned || owner == v.st.ruler_display) {
        show_text(v, 0, "PLOWSHARES", false);
        int townsfolk = random_below(v, 9) + 2;
        spend_move();
        if (me.retinue < townsfolk) {
            put_text(v, "They have proven to be too powerful for thy small band of warriors.\n");
            put_formatted(v, "Thou art driven from %s and thou art\n", county.county_name.c_str());
            put_text(v, "lucky to escape with thy life!\n");
            press_a_key(v);
        } else {
            county.city->owner = ruler ? std::string() : noble_display_name(me);
            county.garrison = 0;
            taken = true;
            show_text(v, 0, "BEATEM", false);
            put_text(v, "\n");
            decide_leaders(v, *county.city);
            put_text(v, "\n");
            if (me.retinue > 0) {
                put_text(v, "It would be wise to post a guard, Sire\n");
                put_text(v, "in order to protect thy newly won fief.\n");
            } else {
                put_text(v, "Too bad thou hast no knights left to protect thy city.\n");
            }
            press_a_key(v);
        }
    } else {
        // A battle won settles the city itself: its new owner, an empty garrison.
        taken = fight_battle(v, owner);
        spend_move();
    }
    if (taken && !is_ruler(me) && me.retinue > 0) set_city_guard(v);
}

} // namespace vd
