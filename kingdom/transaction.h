// Holding the kingdom for one command at a time, so that many callers play
// side by side: a command takes the kingdom's lock, works on the map and the
// roster as the files hold them now, writes back what it changed through the
// kingdom's one save, and lets go. Between commands a visit holds nothing.
// With a whole-visit hold (or none) every call here does nothing.
#pragma once

#include "door/visit.h"

namespace vd {

// What taking the kingdom found.
enum class KingdomTaken {
    same,        // the files are as this visit last left them
    changed,     // another visit changed them; the map and roster were read afresh
    noble_gone,  // the roster no longer holds the caller's noble
    hung_up,     // the caller hung up (or ran out of time) waiting for the lock; nothing is held
    busy,        // asked not to wait, and another visit holds the kingdom; nothing is held
};

// Seconds a command waits in silence before the caller is told why.
inline constexpr double kLockNoticeAfter = 0.5;
inline constexpr const char* kLockNotice = "\nA moment, another noble is at the royal scribe...\n";

// Takes the kingdom for a command: waits for the lock (telling the caller
// after half a second, watching the line meanwhile), completes or undoes a
// save that a killed visit left, and reads the map and the roster again when
// either file differs from what this visit last read or wrote; `me` is found
// again by the caller's name and the ruler, titles and the dragon's square
// follow. A damaged file ends the visit as at arrival. A hold already taken
// is kept (and reports `same`). Without `wait` a kingdom held elsewhere is
// not waited for (`busy`).
KingdomTaken take_kingdom(Visit& v, bool wait = true);

// Writes the map and the roster when a command changed them (nothing when
// it did not; `always` writes whenever the files differ from the visit's
// images, as the last save of a visit does, so that the roster ends with the
// caller) and lets the kingdom go. A failed save is logged; the visit's
// images stay ahead of the files and the next command tries again.
void commit_kingdom(Visit& v, bool always = false);

// Writes what the command has changed so far and keeps the kingdom, for a
// command that has just put a record of its deed in another file (a thug
// contract, a fine's payment, a court's decision): the map and the roster
// follow it at once, with no question to the caller in between, so a door
// killed meanwhile cannot keep the one half without the other. True when
// nothing needed writing or the save is decided (a save decided but not yet
// put in place is completed by the next taker of the kingdom); false when it
// failed and the files are still the previous generation, so the command
// should take its record back and say so. With a whole-visit hold (or none)
// nothing is written until the visit ends, and it is true.
bool save_command_so_far(Visit& v);

// True when a look without the lock finds the kingdom as this visit last
// left it: no save waiting to be completed, the map and the roster the very
// files it last read or wrote, unchanged, and none of its own changes
// waiting for a save. Taking the kingdom now would find nothing new.
bool kingdom_as_left(const Visit& v);

// Lets the kingdom go without writing.
void release_kingdom(Visit& v);

// True while this visit holds the kingdom for a command.
bool kingdom_held(const Visit& v);

// Records what was just read: the files' bytes and the images of the
// visit's kingdom (arrival calls it after loading the map and the roster).
void note_map_read(Visit& v);
void note_roster_read(Visit& v);

// A save cut short by a kill or a crash is finished or undone, so the map
// and the roster are one generation; run under the lock before anything reads
// them. Without the lock a pending save means the files cannot be trusted,
// and the visit ends.
void settle_interrupted_save(Visit& v);

// Marks the caller's noble as in play for this visit, so that the same noble
// cannot be played from a second node at once. False when another node
// already plays it (the caller is refused) or when the mark cannot be made
// (the visit goes on without it).
bool claim_noble(Visit& v, bool& held_elsewhere);

} // namespace vd
