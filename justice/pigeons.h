// Carrier pigeons: four-line messages between nobles, kept in
// vd2/messages.vdl and delivered at the recipient's next arrival.
#pragma once

#include <array>
#include <string>

#include "door/visit.h"

namespace vd {

struct PigeonMessage {
    std::string recipient;             // display name, "MY SUBJECTS" or "PUBLIC NOTICE"
    std::string date;                  // M/D/YY
    std::array<std::string, 4> lines;
    std::string sender;
};

void post_pigeon(Visit& v, const PigeonMessage& message);
void show_message(Visit& v, const PigeonMessage& message);
void read_pigeons(Visit& v);
void send_pigeon(Visit& v);
void post_abdication_notices(Visit& v);

} // namespace vd
