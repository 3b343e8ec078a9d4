#include "visit/command.h"

#include "door/output.h"
#include "justice/pigeons.h"
#include "justice/thugs.h"
#include "kingdom/transaction.h"

namespace vd {
namespace {

// True when the command may go on; false when the kingdom was busy and
// `wait` was not asked for.
bool take_or_leave(Visit& v, bool& changed, bool wait = true) {
    changed = false;
    switch (take_kingdom(v, wait)) {
    case KingdomTaken::busy: return false;
    case KingdomTaken::same: return true;
    case KingdomTaken::changed: changed = true; return true;
    case KingdomTaken::noble_gone:
        release_kingdom(v);
        put_text(v, kNobleStruck);
        log_line(v, v.st.caller_name + "'s noble is no longer on the roster; the visit ends.");
        note_ending(v, "the noble was taken off the roster meanwhile");
        break;
    case KingdomTaken::hung_up: break;
    }
    v.st.saving_off = true;
    leave_door(v);
}

} // namespace

void begin_command(Visit& v) {
    bool changed = false;
    take_or_leave(v, changed);
}

bool begin_command_if_free(Visit& v) {
    bool changed = false;
    return take_or_leave(v, changed, false);
}

void end_command(Visit& v) {
    if (!kingdom_held(v)) return;
    // A finished contract leaves the file with the command that finished it,
    // so that no later mishap of the visit lets the band strike twice.
    if (v.st.thug_mark != 0 && v.st.thug_band == -1 && !v.st.saving_off) prune_thugs(v);
    commit_kingdom(v);
}

void refresh_kingdom(Visit& v) {
    if (v.hold != KingdomHold::per_command || kingdom_held(v)) return;
    // Nobody changed the kingdom since this visit let it go: nothing to read,
    // and nothing of this visit's waits to be written or struck.
    bool contract_done = v.st.thug_mark != 0 && v.st.thug_band == -1;
    if (!contract_done && kingdom_as_left(v)) return;
    // Another caller's command holding the kingdom is not waited for: the
    // menu comes at once, and the next command reads the kingdom afresh.
    bool changed = false;
    if (!take_or_leave(v, changed, false)) return;
    if (changed && !v.st.saving_off && personal_pigeon_waiting(v)) read_pigeons(v);
    end_command(v);
}

} // namespace vd
