// Hired villains: the alley where highwaymen and cutpurses are hired, the
// contracts they keep in vd2/thugs.vdl, the arming of a contract when its
// victim arrives, the two ways it strikes from the questing menu, and the
// pruning of finished and stale contracts when a visit is saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/visit.h"

namespace vd {

struct ThugContract {
    std::string victim;     // the victim's noble name as the roster spells it, no title
    char thug_kind = 't';   // 't' a band of highwaymen, 'c' a cutpurse
    std::string hired_on;   // M/D/YY
    std::int16_t band = 0;  // highwaymen 1..15; 0 for a cutpurse
    std::uint8_t first_move = 0;   // the victim's moves_used at the first attempt, 3..19
    std::uint8_t second_move = 0;  // above first_move, at most 20
    std::string hirer;      // the hirer's display name
    std::string taunt;      // passed on to a beaten victim; may be empty
};

inline constexpr std::size_t kThugVictimOffset = 0, kThugVictimSize = 31;
inline constexpr std::size_t kThugKindOffset = 31;
inline constexpr std::size_t kThugHiredOnOffset = 32, kThugHiredOnSize = 9;
inline constexpr std::size_t kThugBandOffset = 41;
inline constexpr std::size_t kThugFirstMoveOffset = 43;
inline constexpr std::size_t kThugSecondMoveOffset = 44;
inline constexpr std::size_t kThugHirerOffset = 45, kThugHirerSize = 37;
inline constexpr std::size_t kThugTauntOffset = 82, kThugTauntSize = 76;
inline constexpr std::size_t kThugContractSize = 158;
static_assert(kThugKindOffset == kThugVictimOffset + kThugVictimSize);
static_assert(kThugHiredOnOffset == kThugKindOffset + 1);
static_assert(kThugBandOffset == kThugHiredOnOffset + kThugHiredOnSize);
static_assert(kThugFirstMoveOffset == kThugBandOffset + 2);
static_assert(kThugSecondMoveOffset == kThugFirstMoveOffset + 1);
static_assert(kThugHirerOffset == kThugSecondMoveOffset + 1);
static_assert(kThugTauntOffset == kThugHirerOffset + kThugHirerSize);
static_assert(kThugContractSize == kThugTauntOffset + kThugTauntSize);

// Contracts live this many days after hiring.
inline constexpr int kThugContractDays = 30;

// Texts longer than a field keep their first size - 1 characters.
void encode_thug_contract(const ThugContract& contract, std::uint8_t out[kThugContractSize]);
ThugContract decode_thug_contract(const std::uint8_t in[kThugContractSize]);

void hire_thugs(Visit& v);
// Finds the caller's first contract and arms it for this visit (thug_mark 1).
// Does its work once a visit; later calls change nothing.
void arm_thugs(Visit& v);
void highwaymen_strike(Visit& v);
void cutpurse_strike(Visit& v);
// At the end of a saved visit: drops the caller's finished contract and every
// contract hired more than 30 days ago.
void prune_thugs(Visit& v);
// Takes every contract against the noble named `noble_name` out of
// vd2/thugs.vdl, through vd2/newthugs.vdl; the count dropped, or -1 with
// `why` when the file could not be rewritten (it is then as it was).
int forget_contracts_against(Visit& v, std::string_view noble_name, std::string& why);

} // namespace vd
