// The passage keys the game looks up in its two text libraries, kept in one place so
// the kingdom checker and any other tool agree on what a complete library holds.
#pragma once

#include <string>
#include <vector>

namespace vd::sysop {

// Every key the game prints from library 0 (textmsg.vdl) or 1 (textmsg1.vdl); empty for
// any other library number.
std::vector<std::string> required_text_keys(int library);

// The library's file name inside vd2/: "textmsg.vdl" or "textmsg1.vdl".
const char* text_library_file(int library);

}  // namespace vd::sysop
