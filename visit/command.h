// Every command of the two menus, arrival and the leaving run as one hold
// of the kingdom (kingdom/transaction.h): taken when the command begins,
// written back and let go when it ends. What another caller changed meanwhile
// is met here: the command works from the kingdom as it stands, a caller
// whose noble is gone from the roster is told and leaves, and between
// commands the pigeons such a change brought are delivered.
#pragma once

#include <utility>

#include "door/visit.h"

namespace vd {

inline constexpr const char* kNobleStruck =
    "\nThe royal scribe finds thy name struck from the scrolls of the kingdom!\n"
    "Thou must depart Valdremor at once.\n";

// Takes the kingdom for a command. A caller who hung up while waiting, or
// whose noble is no longer on the roster, leaves here without a save (between
// commands nothing of the visit is unsaved).
void begin_command(Visit& v);
// Writes back what the command changed and lets the kingdom go; a thug
// contract the command finished is struck from the file first.
void end_command(Visit& v);

template <class F>
void run_command(Visit& v, F&& body) {
    begin_command(v);
    std::forward<F>(body)();
    end_command(v);
}

// As begin_command, but a kingdom that another caller holds is not waited
// for: false, and nothing is held.
bool begin_command_if_free(Visit& v);

// A command that happens only when the kingdom is free at once (the
// beggar's visit, say, which no caller should wait for); false when it was not.
template <class F>
bool run_command_if_free(Visit& v, F&& body) {
    if (!begin_command_if_free(v)) return false;
    std::forward<F>(body)();
    end_command(v);
    return true;
}

// Between commands: the kingdom read as it stands now, and when another
// caller changed it, the pigeons addressed to the caller delivered; nothing
// when another caller's command holds the kingdom at this moment.
void refresh_kingdom(Visit& v);

} // namespace vd
