// Interim pigeon loft: messages are not carried yet.
#include "justice/pigeons.h"

#include "door/output.h"

namespace vd {

void post_pigeon(Visit&, const PigeonMessage&) {}
void show_message(Visit&, const PigeonMessage&) {}
void read_pigeons(Visit&) {}
void send_pigeon(Visit& v) { put_text(v, "The pigeon loft is closed today.\n"); }
void post_abdication_notices(Visit&) {}

} // namespace vd
