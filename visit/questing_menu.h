// The questing menu: the screen of a noble out in the kingdom (and in
// Camelot after setting out from its menu). It owns the daily move budget,
// which commands a square offers, and the moment a hired thug strikes.
#pragma once

#include <string>

#include "door/visit.h"

namespace vd {

// Fills `allowed` with the lower-case letters the menu accepts on the current
// square (the wizard's hidden W among them). With `show_prompt` it also prints
// the expert prompt line "Enter Choice : M,X,D,A,E,...,?". Always ends with "\n".
void quest_keys(Visit& v, bool show_prompt, std::string& allowed);

// One call of the menu: redraws until a command ends the call.
void questing_menu(Visit& v);

} // namespace vd
