#include "platform/ansi.h"

namespace vd {

std::string ansi_sequence(int attribute) {
    static const char* const kCodes[8] = {"30;", "34;", "32;", "36;", "31;", "35;", "33;", "37;"};
    std::string seq = "\x1b[";
    seq += (attribute & 0x80) ? "5;" : "0;";
    if ((attribute & 0x0F) > 7) seq += "1;";
    seq += kCodes[attribute & 0x07];
    seq += "40m";
    return seq;
}

} // namespace vd
