// Pigeons to nobles of the other kingdoms of a league. At D an addressee
// written as a display name, "@" and a kingdom's name goes to that kingdom;
// the pigeon waits in vd2/leaguemsg.vdl for the next league send. A kingdom
// in no league sees none of this.
#pragma once

#include <cstddef>
#include <string>

#include "door/visit.h"
#include "justice/pigeons.h"

namespace vd {

// How many characters D reads for the addressee: 36, and in a league room
// for "@" and a kingdom's name as well.
std::size_t addressee_width(const Visit& v);
// The instruction line D adds in a league (nothing otherwise).
void show_league_hint(Visit& v);
// Reads an upper-cased addressee. True when it names a noble of another
// kingdom: `to` becomes the noble's part and `kingdom` the kingdom's. A noble
// of this very kingdom written with its name becomes the bare name (false).
bool foreign_addressee(const Visit& v, std::string& to, std::string& kingdom);
// Queues `message` for the noble `message.recipient` of `kingdom`; a failure
// goes to the BBS log, as with every pigeon.
void queue_league_pigeon(Visit& v, const PigeonMessage& message, const std::string& kingdom);

} // namespace vd
