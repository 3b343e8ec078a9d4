// The keyed text libraries (vd2/textmsg.vdl and vd2/textmsg1.vdl) and the
// topic-menu help files. Passages are found by the first line containing
// their key and end at a line starting with "~".
#pragma once

#include <string_view>

#include "door/visit.h"

namespace vd {

void show_text(Visit& v, int library, std::string_view key, bool centred);
void topic_menu(Visit& v, std::string_view path);
void rebuke_rogue(Visit& v);

} // namespace vd
