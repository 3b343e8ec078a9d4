#include "platform/login.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

TEST(PasswdNameFor, FindsTheLineWithTheUidAndSkipsDamagedOnes) {
    const std::string passwd =
        "root:x:0:0:root:/root:/bin/bash\n"
        ":x:1000:1000::/home:/bin/sh\n"           // no name
        "broken line without fields\n"
        "half:x:1001\n"                          // uid is the last field
        "tom:x:10010:10010:Tom:/home/tom:/bin/sh\n"
        "sysop:x:1002:1002:Sysop,,,:/home/sysop:/bin/bash\n"
        "twin:x:1002:1002::/home/twin:/bin/sh";  // only the first counts, and no final newline
    struct Case { unsigned long uid; const char* want; };
    const Case cases[] = {{0, "root"}, {1000, ""}, {1001, "half"}, {1002, "sysop"}, {1, ""}, {10010, "tom"}, {100, ""}};
    for (const Case& c : cases) EXPECT_EQ(passwd_name_for(passwd, c.uid), c.want) << c.uid;
    EXPECT_EQ(passwd_name_for("", 0), "");
    EXPECT_EQ(passwd_name_for("x:y:0z:0::/:/bin/sh\n", 0), "") << "a uid field with trailing junk is no uid";
}

}  // namespace
}  // namespace vd
