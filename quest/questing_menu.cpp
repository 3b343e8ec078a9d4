// Interim questing screen: options and the way out, until the full menu lands.
#include "quest/questing_menu.h"

#include "door/input.h"
#include "door/output.h"

namespace vd {

void questing_menu(Visit& v) {
    set_color(v, 15);
    put_text(v, "\n(E) Options   (X) Return to thy BBS\n\nEnter your selection : ");
    char choice = ask_choice(v, "ex", 0);
    put_text(v, "\n");
    if (choice == 'e') options_menu(v);
    else leave_door(v);
}

} // namespace vd
