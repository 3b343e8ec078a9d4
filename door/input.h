// Keys from the caller and the sysop, merged into one stream, with the
// watches that end a visit: carrier loss, three minutes without a key, and
// the time allowance. Waiting blocks until the next deadline; it never spins.
#pragma once

#include <string>
#include <string_view>

#include "door/visit.h"

namespace vd {

// Enter arrives as CR, CR LF, CR NUL or a lone LF: each is one CR. Takes
// keys of one source in order; returns the key to act on, or -1 for the LF or
// NUL that completes an Enter (however much later it arrives).
int fold_enter(bool& after_cr, int key);
// A key from the caller is waiting (the rest of an Enter is taken away first).
bool remote_key_waiting(Visit& v);

int get_key(Visit& v);
// Waits up to `seconds` for a key from the caller (or the local keyboard)
// and takes it; false when the time passed or the caller is gone first. It
// never ends the visit itself: a notice shown on the way out waits here.
bool key_within(Visit& v, double seconds);
int get_key_echo(Visit& v);
char ask_choice(Visit& v, std::string_view allowed, char default_choice);
// A line of text. A character from beyond ASCII is taken whole and folded
// as printable_text folds it (see door/printable.h).
void read_line(Visit& v, std::string& buffer, std::size_t max);
// Asks the line whether the caller is still there (a carrier check).
bool carrier_lost(Visit& v);
// A pause of the line's own paths (a full transmit ring, the carrier's
// second look). On the built-in driver it is spent in the visit's waiter,
// which keeps the wire moving both ways: a caller's XON or a hang-up reaches
// the driver while the door pauses. Elsewhere it is a plain sleep.
void line_pause(Visit& v, double seconds);
// Whether a hang-up is known already (a signal, or any of the line's paths
// noticed it), without asking the line again; the built-in driver's port is
// asked, as its modem status is what it knows.
bool hang_up_known(Visit& v);
void check_time_left(Visit& v);
void show_time_left(Visit& v, int seconds);
void rebuke_jester(Visit& v);

// A short entry (a square, a name, an answer): as read_line, but blanks typed
// before anything else are not taken, so they never use up its length.
void read_field(Visit& v, std::string& buffer, std::size_t max);

// Reads an amount the caller types: decimal with an optional sign, an empty
// line reading as 0. `max` is the number of characters accepted, leading
// blanks not counted; an entry that is no number is rubbed out and the
// caller types again.
long read_amount(Visit& v, std::size_t max);

} // namespace vd
