// Keys from the caller and the sysop, merged into one stream, with the
// watches that end a visit: carrier loss, three minutes without a key, and
// the time allowance. Waiting blocks until the next deadline; it never spins.
#pragma once

#include <string>
#include <string_view>

#include "door/visit.h"

namespace vd {

int get_key(Visit& v);
int get_key_echo(Visit& v);
char ask_choice(Visit& v, std::string_view allowed, char default_choice);
void read_line(Visit& v, std::string& buffer, std::size_t max);
bool carrier_lost(Visit& v);
void check_time_left(Visit& v);
void show_time_left(Visit& v, int seconds);
void rebuke_jester(Visit& v);

// Reads an amount the caller types: decimal with an optional sign, an empty
// line reading as 0. `max` is the number of characters accepted.
long read_amount(Visit& v, std::size_t max);

} // namespace vd
