// The thieves' alley and the villains it sends out. A contract is appended
// to vd2/thugs.vdl when it is hired and is never changed there: the victim's
// visit holds its own copy (the strike moves and the band in VisitState),
// and the finished contract leaves the file when that visit is saved.
#include "justice/thugs.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textlib.h"
#include "justice/pigeons.h"
#include "kingdom/court_file_names.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/record_files.h"
#include "kingdom/roster.h"
#include "kingdom/transaction.h"
#include "records/codec.h"
#include "records/wrap.h"

namespace vd {
namespace {

// Sells contracts on other nobles and, on the victim's side, carries them out. Hiring takes the
// fee first, and make_contract then either appends a record or settles what goes back to the
// purse. Later arm_thugs copies the caller's first matching record into v.st, the strikes work
// from that copy, and prune_thugs removes the record. They share two fields: thug_mark is 0 for
// nothing armed, 1 for armed and 2 for ended, and a thug_band of -1 says no villains are left to
// send. Arming must therefore come before a strike, and a strike before the pruning that drops its
// contract.
constexpr const char* kThugsFile = "thugs.vdl";
// The price of one man, not of the band. The question in hire_highwaymen spells out 75 in its
// text, so the two must change together.
constexpr int kHighwaymanFee = 75;
constexpr int kCutpurseFee = 200;
// Limits both the hiring question and what arm_thugs accepts from the file. A full band costs 15 *
// 75 = 1125 coins.
constexpr int kMostHighwaymen = 15;

// True for empty text too, since all_of holds on an empty range. The strikes use it to leave out
// the taunt along with the words that lead up to it.
bool blank(std::string_view text) {
    // The cast matters: isspace is undefined for a negative char, which is what a byte above 127
    // becomes where char is signed.
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// Keeps the order of the file. New contracts are appended, so the first match arm_thugs meets is
// the one hired earliest.
std::vector<ThugContract> read_contracts(Visit& v) {
    std::vector<ThugContract> out;
    for (const auto& record : load_records(vd2_path(v, kThugsFile), kThugContractSize).records)
        out.push_back(decode_thug_contract(record.data()));
    return out;
}

// The argument finishes the sentence begun here, so it must start in mid-sentence and bring its
// own newline.
void back_away(Visit& v, const char* annoyed) {
    put_text(v, "\n");
    put_text(v, "You back carefully toward the exit of the alley, wary of the bandits who\n");
    put_text(v, annoyed);
    press_a_key(v);
}

// Asks until the move lies in lowest..highest, so the caller needs no check of its own, but an
// empty range would never let the player out. Below 1 earns a rebuke, 1 and 2 get the sobering-up
// answer, and other misses are simply asked again. After a first move of 5 the second question
// takes 6 to 20.
int ask_move(Visit& v, int attempt, int lowest, int highest) {
    for (;;) {
        put_formatted(v, "Select the move for attempt #%d?  ", attempt);
        long move = read_amount(v, 2);
        put_text(v, "\n");
        if (move < 1)
            rebuke_jester(v);
        else if (move <= 2)
            put_text(v, "Uh-uhnh!  Not enough time to sober up before battle!  Try again.\n");
        else if (move >= lowest && move <= highest)
            return static_cast<int>(move);
    }
}

// Makes the contract for `band` highwaymen (0: a cutpurse) against the noble
// named `name`. The fee leaves the purse only once the contract is drawn up
// (or, for a name nobody bears, the half the villains keep), so a visit cut
// off while it is being drawn up pays nothing. True when one was made.
bool make_contract(Visit& v, int band, const std::string& name) {
    PlayerRecord& me = v.k.me;
    const std::int32_t fee = band > 0 ? band * kHighwaymanFee : kCutpurseFee;
    PlayerRecord* victim = nullptr;
    for (PlayerRecord& noble : other_nobles(v)) {
        if (same_name(noble.noble_name, name)) {
            victim = &noble;
            break;
        }
    }
    if (victim == nullptr) {
        me.purse = sub32(me.purse, fee - fee / 2);
        put_text(v, "\n");
        put_text(v, "There is no such person, but I will keep half the money for my trouble!\n");
        press_a_key(v);
        return false;
    }
    if (victim->flags & kFlagRuler) {
        put_text(v, "\n");
        put_text(v, "Away with thee!  Think I be foolish enough to move against royalty?\n");
        put_text(v, "He throws your money back at you and disappears down the alley.\n");
        press_a_key(v);
        return false;
    }

    ThugContract contract;
    put_text(v, "I shall make two attempts, if necessary, to defeat thine enemy.\n");
    int first = ask_move(v, 1, 3, 19);
    int second = ask_move(v, 2, first + 1, 20);
    put_text(v, "\n");
    show_text(v, 0, "WHATMSG", false);
    read_line(v, contract.taunt, kThugTauntSize - 1);
    put_text(v, "So be it!\n");
    flush_output(v);
    v.dev.clock->sleep(2.0);

    contract.victim = victim->noble_name;
    contract.hirer = noble_display_name(me);
    contract.hired_on = v.st.today;
    contract.thug_kind = band > 0 ? 't' : 'c';
    contract.band = static_cast<std::int16_t>(band);
    contract.first_move = static_cast<std::uint8_t>(first);
    contract.second_move = static_cast<std::uint8_t>(second);
    std::uint8_t record[kThugContractSize];
    encode_thug_contract(contract, record);
    // The fee leaves the purse now, once the contract is drawn up, and is
    // saved before the contract is written; a contract that cannot be
    // written gives it back. A door stopped between the two loses the hirer's
    // gold, never lets a band ride unpaid.
    me.purse = sub32(me.purse, fee);
    std::string why;
    bool made = save_command_so_far(v);
    if (made && !append_kingdom_record(v, kThugsFile, record, kThugContractSize, why)) {
        failed_to_open(v, kThugsFile);
        log_line(v, "vd2/thugs.vdl: " + why);
        made = false;
    }
    if (!made) {
        // No contract, no fee.
        me.purse = add32(me.purse, fee);
        save_command_so_far(v);
        put_text(v, "\nNo scribe will write such a contract this day; thy gold is returned.\n");
        press_a_key(v);
        return false;
    }
    return true;
}

void hire_highwaymen(Visit& v) {
    PlayerRecord& me = v.k.me;
    show_text(v, 0, "RUFFIANS", true);
    put_text(v, "\n");
    set_color(v, 14);
    show_text(v, 1, "HIRETHUGS", true);
    put_text(v, "\n");
    long band;
    do {
        put_text(v, "How many highwaymen wouldst thou hire at 75 coins apiece?  ");
        band = read_amount(v, 2);
        put_text(v, "\n");
        if (band < 0) rebuke_jester(v);
    } while (band < 0 || band > kMostHighwaymen);
    if (band == 0) {
        back_away(v, "are quite annoyed for having been disturbed unnecessarily.\n");
        return;
    }
    if (band * kHighwaymanFee > me.purse) {
        rebuke_rogue(v);
        press_a_key(v);
        return;
    }
    put_text(v, "\n");
    set_color(v, 3);
    put_text(v, "The biggest, ugliest ruffian counts the money carefully, then turns to you.\n");
    set_color(v, 14);
    // Two lines: run together, the question and the name typed after it
    // overflow the screen's width.
    put_formatted(v, "\"Whom doesest thou wisht done in, m'%s?  ", v.st.caller_title.c_str());
    put_text(v, "\n");
    put_text(v, "Don't give me their title, we SPIT on titles!\", he snarls.   ");
    std::string name;
    read_field(v, name, 30);
    put_text(v, "\n");
    set_color(v, 3);
    make_contract(v, static_cast<int>(band), name);
}

void hire_cutpurse(Visit& v) {
    PlayerRecord& me = v.k.me;
    const char* title = v.st.caller_title.c_str();
    put_text(v, "\n");
    show_text(v, 0, "HIREATHIEF", false);
    put_formatted(v, "cutpurse would escape harm.  The scoundrel is interested.  \"M'%s,\n", title);
    show_text(v, 0, "THIEFACCEPTS", false);
    set_color(v, 14);
    put_formatted(v, "Dost thou accept, m'%s?  ", title);
    if (ask_choice(v, "yn", 0) == 'n') {
        back_away(v, "are quite annoyed at having been disturbed unnecessarily.\n");
        return;
    }
    if (me.purse < kCutpurseFee) {
        rebuke_rogue(v);
        press_a_key(v);
        return;
    }
    put_text(v, "\n");
    center(v, "Who is this nobleperson thou wouldst have me seek out?");
    center(v, "Do not list their title of Lord or Lady, lest I lose my nerve.");
    put_text(v, "     ");
    std::string name;
    read_field(v, name, 31);
    if (make_contract(v, 0, name)) {
        put_text(v, "\n");
        put_text(v, "If my quarry is in Camelot or has left Valdremor! by my second attempt,\n");
        put_text(v, "discretion may require that I not send a message reporting my failure.\n");
        put_text(v, "\n");
        press_a_key(v);
    }
}

// Whether the villains can reach the caller where the caller stands: the
// highwaymen on the open road, a cutpurse in any city but Camelot.
bool in_reach(Visit& v, bool cutpurse) {
    int index = index_of(v.k.me.location);
    // The index is tested first because a negative one must not reach the array. A place without a
    // county counts as outside a city, which puts it within the highwaymen's reach.
    bool in_city = index >= 0 && v.k.counties[static_cast<std::size_t>(index)].terrain == kTerrainCity;
    if (!cutpurse) return !in_city;
    // In Camelot neither kind can strike: the highwaymen are kept out by its being a city and the
    // cutpurse by this test.
    return in_city && index != kCamelotIndex;
}

// An attempt with the caller out of reach: the first is put off until the
// second move, the second ends the contract with an apology to the hirer.
void out_of_reach(Visit& v, bool cutpurse) {
    // Any move count other than the first is taken for the second attempt, so this must run only
    // at one of the two moves. With moves 4 and 8, the call at 4 clears the first move and leaves
    // thug_mark at 1 with the band intact; the call at 8 goes on to the apology.
    if (v.k.me.moves_used == v.st.thug_first_move) {
        v.st.thug_first_move = -1;
        return;
    }
    // Together these two values tell prune_thugs that the contract is finished, though no blow was
    // struck.
    v.st.thug_mark = 2;
    v.st.thug_band = -1;
    std::string victim = noble_display_name(v.k.me);
    PigeonMessage apology;
    apology.recipient = v.st.thug_hirer;
    apology.date = v.st.today;
    if (cutpurse) {
        apology.lines = {"So sorry, Your Grace", format_line("but %s", victim.c_str()),
                         "did not enter a city for either of", "my attempts to snatch the gold."};
        apology.sender = "Your Cutpurse";
    } else {
        apology.lines = {"So sorry, Your Grace, but thy enemy", format_line("%s wast within", victim.c_str()),
                         "the protection of a city on each attempt", "we made.  Call on us again sometime."};
        apology.sender = "The Highwaymen";
    }
    post_pigeon(v, apology);
}

// The first line of a report to the hirer: who was struck, and where.
std::string struck_at(const PlayerRecord& me) {
    std::string who = noble_display_name(me);
    // A long name gives up its title to keep the line short, since the place still has to follow
    // it.
    if (who.size() > 34) who = me.noble_name;
    return format_line("%s at %s", who.c_str(), me.location.c_str());
}

// An amulet turns the villains: the hirer learns that the victim knows.
// The message is dated today, as every pigeon is, so that it lives its full
// month like any other.
PigeonMessage turned_by_amulet(Visit& v, const std::string& first, const char* second, const char* third) {
    PigeonMessage warning;
    warning.recipient = v.st.thug_hirer;
    warning.date = v.st.today;
    // The last line is fixed, so the second and third must lead into it. The sender is the victim,
    // which tells the hirer who now knows.
    warning.lines = {first, second, third, "and thou canst be assured of my wrath!"};
    warning.sender = noble_display_name(v.k.me);
    return warning;
}

} // namespace

// Needs room for the full 158 bytes. The fields adjoin without gaps, as the asserts in the header
// check, so changing one size moves all that follow it and makes contracts already on file decode
// wrongly.
void encode_thug_contract(const ThugContract& c, std::uint8_t out[kThugContractSize]) {
    put_fixed_text(out + kThugVictimOffset, kThugVictimSize, c.victim);
    out[kThugKindOffset] = static_cast<std::uint8_t>(c.thug_kind);
    put_fixed_text(out + kThugHiredOnOffset, kThugHiredOnSize, c.hired_on);
    put_i16(out + kThugBandOffset, c.band);
    out[kThugFirstMoveOffset] = c.first_move;
    out[kThugSecondMoveOffset] = c.second_move;
    put_fixed_text(out + kThugHirerOffset, kThugHirerSize, c.hirer);
    put_fixed_text(out + kThugTauntOffset, kThugTauntSize, c.taunt);
}

// Takes the bytes as they are. Whether the kind and the band make sense is judged by arm_thugs,
// not here.
ThugContract decode_thug_contract(const std::uint8_t in[kThugContractSize]) {
    ThugContract c;
    c.victim = get_fixed_text(in + kThugVictimOffset, kThugVictimSize);
    c.thug_kind = static_cast<char>(in[kThugKindOffset]);
    c.hired_on = get_fixed_text(in + kThugHiredOnOffset, kThugHiredOnSize);
    c.band = get_i16(in + kThugBandOffset);
    c.first_move = in[kThugFirstMoveOffset];
    c.second_move = in[kThugSecondMoveOffset];
    c.hirer = get_fixed_text(in + kThugHirerOffset, kThugHirerSize);
    c.taunt = get_fixed_text(in + kThugTauntOffset, kThugTauntSize);
    return c;
}

void hire_thugs(Visit& v) {
    clear_screen(v);
    set_color(v, 3);
    show_text(v, 1, "THUGS", false);
    put_text(v, "\nWhich way dost thou choose?  (L)eft, (R)ight, or (E)xit? : ");
    // Pressing Enter alone counts as 'e', which matches neither branch and so leaves the alley at
    // no cost.
    char way = ask_choice(v, "lre", 'e');
    put_text(v, "\n");
    if (way == 'l') hire_highwaymen(v);
    else if (way == 'r') hire_cutpurse(v);
}

void arm_thugs(Visit& v) {
    // Without this guard a second call would find the contract still on file and set thug_mark
    // from 2 back to 1 after the strike.
    if (v.st.thugs_checked) return;
    v.st.thugs_checked = true;
    PlayerRecord& me = v.k.me;
    v.st.thug_mark = 0;
    // The flags live in the player's record and may be left from an earlier visit, so they are
    // cleared before the file is searched. The cast is needed because ~ works on an int.
    me.flags &= static_cast<std::uint16_t>(~(kFlagHighwaymenOut | kFlagCutpurseOut));
    for (const ThugContract& c : read_contracts(v)) {
        if (!same_name(c.victim, me.noble_name)) continue;
        bool cutpurse = c.thug_kind == 'c';
        bool highwaymen = c.thug_kind == 't';
        v.st.thug_band = c.band;
        // A cutpurse carries a band of 0, so the size is checked for highwaymen only. The copies
        // made here are what the strikes use.
        if (cutpurse || (highwaymen && c.band >= 1 && c.band <= kMostHighwaymen)) {
            v.st.thug_mark = 1;
            v.st.thug_first_move = c.first_move;
            v.st.thug_second_move = c.second_move;
            v.st.thug_hirer = c.hirer;
            v.st.thug_taunt = c.taunt;
        } else {
            // With thug_mark still 0 this does not look finished to prune_thugs, so such a record
            // stays until it is too old.
            v.st.thug_band = -1;
        }
        // The flags follow the kind alone, so even a band of 0, which is never armed, sets its
        // flag.
        if (highwaymen) me.flags |= kFlagHighwaymenOut;
        if (cutpurse) me.flags |= kFlagCutpurseOut;
        // One contract a visit. A later one against the same noble waits until this record has
        // left the file.
        break;
    }
}

void highwaymen_strike(Visit& v) {
    PlayerRecord& me = v.k.me;
    if (!in_reach(v, false)) {
        out_of_reach(v, false);
        return;
    }
    clear_screen(v);
    put_text(v, "\n\n");
    center(v, format_line("Thou hast been attacked by a band of %d highwaymen!", v.st.thug_band));
    // The strike counts as made from here on, but thug_band must keep its size until the end,
    // because both branches below still need the number.
    v.st.thug_mark = 2;

    PigeonMessage report;
    if (me.flags & kFlagAmuletHighwaymen) {
        put_text(v, "\n");
        put_text(v, "They are overwhelmed by the amulet you wear, and beg your forgiveness.\n");
        put_formatted(v, "They inform you that they were sent by %s\n", printable_text(v.st.thug_hirer).c_str());
        put_text(v, "And you take them into your service as knights of your retinue\n");
        // The whole band joins: 20 knights and a band of 6 make 26.
        me.retinue = static_cast<std::uint16_t>(me.retinue + v.st.thug_band);
        // The amulet is used up by one strike. The one against cutpurses has its own flag and is
        // untouched.
        me.flags &= static_cast<std::uint16_t>(~kFlagAmuletHighwaymen);
        report = turned_by_amulet(v, format_line("I was attacked by your highwaymen at %s", me.location.c_str()),
                                  "but they were overcome by the power of", "my magic.  They hath told me thy name,");
    } else {
        int highwaymen = v.st.thug_band;
        int knights = me.retinue;
        int knights_lost = 0;
        do {
            // Losses on both sides are limited by the smaller side, so neither count can fall
            // below zero. With 15 against 3 each loses 0 to 3 in the first bout. Both draws are
            // made before either side is reduced, so the blows fall at the same time.
            int most = std::min(highwaymen, knights);
            int slain = random_below(v, most + 1);
            int fallen = random_below(v, most + 1);
            highwaymen -= slain;
            knights -= fallen;
            knights_lost += fallen;
            put_text(v, "\n");
            center(v, "STATUS of the BATTLE");
            center(v, "~~~~~~~~~~~~~~~~~~~~");
            center(v, "YOU             THEM");
            center(v, format_line("%4d    dead    %4d", fallen, slain));
            center(v, format_line("%4u   remain   %4d", static_cast<unsigned>(knights), highwaymen));
            press_a_key(v);
            // Tested at the end, so a victim without knights still sees one table, with no dead on
            // either side. A bout in which nobody falls is simply followed by another.
            set_color(v, 15);
        } while (highwaymen > 0 && knights > 0);
        me.retinue = static_cast<std::uint16_t>(knights);

        if (knights == 0) {
            put_text(v, "\n\n\n\n");
            put_text(v, "Thou hast no knights left to defend thee!\n");
            if (highwaymen == 0) put_text(v, "but the highwaymen have all been slain as well.\n");
        }
        report.recipient = v.st.thug_hirer;
        report.date = v.st.today;
        report.lines[0] = struck_at(me);
        report.lines[1] = "was attacked by your highwaymen, who";
        // The highwaymen left standing decide the outcome. If both sides are wiped out in the same
        // bout, the mission has failed and the victim keeps gold and potions.
        if (highwaymen > 0) {
            put_text(v, "\nThey spare thy life, but relieve thee of thy gold and potions.\n");
            if (!blank(v.st.thug_taunt)) {
                put_text(v, "Before riding away, one of them says to you\n");
                put_formatted(v, "\"%s\"\n\n", printable_text(v.st.thug_taunt).c_str());
            }
            // The hirer may not be found in the roster; then nobody is credited, and the victim
            // loses the potions all the same.
            if (PlayerRecord* hirer = find_other_noble(v, v.st.thug_hirer))
                hirer->potions = static_cast<std::uint16_t>(hirer->potions + me.potions);
            // The report quotes the purse and the potions, so it must be written before both are
            // set to zero below.
            report.lines[2] = format_line("slew %d knights.  They stole %ld coins,", knights_lost, static_cast<long>(me.purse));
            report.lines[3] = format_line("and delivered %u potions to thee.", static_cast<unsigned>(me.potions));
            report.sender = "Congratulations!";
            me.purse = 0;
            me.potions = 0;
        } else {
            report.lines[2] = format_line("slew %d knights, but alas, they too", knights_lost);
            report.lines[3] = "were slain!  Thy mission hast failed.";
            report.sender = "Better Luck Next Time!";
            put_text(v, "\n");
            center(v, "Thou hast slain the rogues!");
            if (knights_lost > 0) center(v, format_line("But alas, at a cost of %d good knights!", knights_lost));
            center(v, "A pity we know not who sent them.  What a shame thou didst not own an amulet!");
        }
    }
    post_pigeon(v, report);
    // Only now is the band's size given up. With thug_mark at 2 this marks the contract as
    // finished.
    v.st.thug_band = -1;
    press_a_key(v);
    set_color(v, 15);
}

void cutpurse_strike(Visit& v) {
    PlayerRecord& me = v.k.me;
    if (!in_reach(v, true)) {
        out_of_reach(v, true);
        return;
    }
    clear_screen(v);
    put_text(v, "\n\n");
    center(v, "Thou hast had thy gold snatched by a clever cutpurse!");
    v.st.thug_mark = 2;

    PigeonMessage report;
    if (me.flags & kFlagAmuletCutpurse) {
        put_text(v, "\n");
        put_text(v, "He has been overwhelmed by the amulet you wear, and begs your forgiveness.\n");
        put_formatted(v, "He informs you that he was sent by %s\n", printable_text(v.st.thug_hirer).c_str());
        put_text(v, "And you take him into your service as a knight of your retinue\n");
        // One man, counted directly, because a cutpurse's thug_band is 0.
        me.retinue = static_cast<std::uint16_t>(me.retinue + 1);
        me.flags &= static_cast<std::uint16_t>(~kFlagAmuletCutpurse);
        report = turned_by_amulet(v, format_line("I was accosted by your cutpurse at %s", me.location.c_str()),
                                  "but he was overcome by the power of", "my magic.  He hast told me thy name,");
    } else {
        center(v, "He rushes quickly away to divide the spoils with his master.");
        if (!blank(v.st.thug_taunt)) {
            center(v, "As he rushes away down the heavily trafficked streets, he shouts back");
            center(v, format_line("\"%s\"", printable_text(v.st.thug_taunt).c_str()));
        }
        put_text(v, "\n");
        if (me.purse > 0) {
            // Half rounded down: from a purse of 301 the hirer gets 150. An empty purse skips
            // this, but the report still goes out and names 0 gold pieces.
            if (PlayerRecord* hirer = find_other_noble(v, v.st.thug_hirer)) hirer->purse = add32(hirer->purse, me.purse / 2);
        }
        report.recipient = v.st.thug_hirer;
        report.date = v.st.today;
        report.lines = {struck_at(me), "hast met mishap with thy cutpurse!",
                        format_line("%ld gold pieces were taken, of which", static_cast<long>(me.purse)),
                        "half have been added to thy purse!"};
        report.sender = "Congratulations!";
        // Must follow both the hirer's share and the report, which read the amount from this
        // field.
        me.purse = 0;
    }
    post_pigeon(v, report);
    // The armed value was 0, which does not mean finished, so it has to be set to -1 here as well.
    v.st.thug_band = -1;
    press_a_key(v);
    set_color(v, 15);
}

void prune_thugs(Visit& v) {
    std::filesystem::path path = vd2_path(v, kThugsFile);
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(path, bytes)) return;
    // Read once, before the copying: the caller's contract ended this visit.
    bool drop_finished = v.st.thug_mark != 0 && v.st.thug_band == -1;
    int oldest_kept = day_number(v.st.today) - kThugContractDays;
    std::vector<std::uint8_t> kept;
    for (std::size_t at = 0; at + kThugContractSize <= bytes.size(); at += kThugContractSize) {
        ThugContract c = decode_thug_contract(bytes.data() + at);
        if (drop_finished && same_name(c.victim, v.k.me.noble_name)) {
            drop_finished = false;
            v.st.thug_mark = 0;
            continue;
        }
        if (day_number(c.hired_on) < oldest_kept) continue;
        kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + kThugContractSize));
    }
    if (kept == bytes) return;
    if (std::size_t torn = bytes.size() % kThugContractSize; torn != 0)
        log_line(v, "vd2/thugs.vdl: partial record of " + bytes_count(torn) + " dropped");
    std::string why;
    if (!replace_file(path, vd2_path(v, kThugsScratch), kept, why)) log_line(v, "vd2/thugs.vdl: " + why);
}

int forget_contracts_against(Visit& v, std::string_view noble_name, std::string& why) {
    return drop_kingdom_records(
        v, kThugsFile, kThugsScratch, kThugContractSize,
        [&](const std::uint8_t* record) { return same_name(decode_thug_contract(record).victim, noble_name); }, why);
}

} // namespace vd
