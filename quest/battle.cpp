// Interim battlefield: no battle is fought, so none is won.
#include "quest/battle.h"

#include "door/output.h"

namespace vd {

void capture_fief(Visit& v) { put_text(v, "The city's walls are not to be stormed today.\n"); }
bool fight_battle(Visit& v, std::string_view) {
    put_text(v, "The field of battle is closed today.\n");
    return false;
}

} // namespace vd
