// Who started the program, for a visit played at the sysop's own terminal.
// The door links the C library statically (it starts once per caller and
// loading shared libraries was most of its start-up), so the name comes from
// the password file itself rather than from the name-service switch.
#pragma once

#include <string>
#include <string_view>

namespace vd {

// The name on the first line of a password file ("name:password:uid:...")
// whose uid is `uid`; empty when no line has it.
std::string passwd_name_for(std::string_view passwd_text, unsigned long uid);

// The login name of the effective user: the password file's, else $USER,
// else $LOGNAME; empty when none is known.
std::string login_name();

} // namespace vd
