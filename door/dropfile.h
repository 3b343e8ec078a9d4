// The command line and the drop file: who is calling, on which port, for how
// long. Two drop-file layouts are read: DORINFO1.DEF (also RBBS) and WWIV's
// chain.txt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/visit.h"

namespace vd {

// Reads the arguments (drop-file path and port options), then the drop
// file, and checks a port named on the command line against it.
void parse_command_line(Visit& v, int argc, const char* const* argv);
std::uint16_t parse_hex_option(std::string_view text);
// A drop-file path containing ".txt" (case ignored) names a WWIV chain.txt.
bool names_chain_file(std::string_view path);
void read_drop_file(Visit& v, const std::string& path, std::uint16_t base_override);
void read_uart_settings(Visit& v, int port, std::uint16_t base_override);

// FOSSIL function 04h: 0x1954 when a driver serves the port (port number - 1).
std::uint16_t fossil_initialise(Visit& v, int port_index);

} // namespace vd
