// The command line and the drop file: who is calling, on which port, for how
// long. Four drop-file layouts are read, told apart by the file's name (case
// ignored): DORINFOn.DEF (also RBBS; any other name too), WWIV's chain.txt,
// DOOR32.SYS and DOOR.SYS.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "door/visit.h"

namespace vd {

// Reads the arguments (drop-file path and port options), then the drop
// file, and checks a port named on the command line against it.
void parse_command_line(Visit& v, int argc, const char* const* argv);

// The port options as parse_command_line reads them: the port number and
// the base address, interrupt-controller mask bit and vector (0 when absent).
struct PortOptions {
    bool given = false;
    int port = 0;
    std::uint16_t values[3] = {0, 0, 0};
};
PortOptions read_port_options(int argc, const char* const* argv, int first_option);
// Where the port options start: 2 when the first argument is a drop-file
// path, otherwise 1.
int first_port_option(int argc, const char* const* argv);
std::uint16_t parse_hex_option(std::string_view text);
// A drop file whose name (not its directory) contains ".txt", case ignored,
// is a WWIV chain.txt.
bool names_chain_file(std::string_view path);

// True for an argument of the DOS port-option form: "/" followed only by
// digits. Anything else in the first place is the drop file's path, so an
// absolute path such as /bbs/node1/DORINFO1.DEF is a path.
bool is_port_option(std::string_view arg);
// The drop-file path the arguments name ("dorinfo1.def" when none does).
std::string drop_file_argument(int argc, const char* const* argv);
// The layout a drop file's name selects: "DOOR32" for door32.sys, "DOORSYS"
// for door.sys, "WWIV" for a name containing ".txt", "RBBS" otherwise.
std::string drop_kind_of(std::string_view path);

// Reads the drop file once, a relative path from `work_dir`.
DropFileText load_drop_file(const std::filesystem::path& work_dir, const std::string& path);

// What a drop file says, before it is applied to a visit.
struct DropSettings {
    std::string problem;                 // empty when the file can be used
    std::vector<std::string> lines_read; // what was read, for the log when refused
    std::string caller_name;             // at most 30 characters, printable
    bool sysop = false;
    bool ansi = false;
    bool remote = true;
    int com_port = 0;
    std::int32_t baud_rate = 0;          // 0: not in the file (or not used)
    std::int32_t time_allowance = 0;     // seconds
    std::string log_file = "sysmsgs.vd2";
    int node = 0;
    int comm_type = -1;                  // DOOR32.SYS line 1; -1 for the other layouts
    int handle = -1;                     // DOOR32.SYS line 2: the caller's descriptor; -1 when none
};

// Parses a drop file of the given kind without touching any visit: main uses
// it to choose the channel and start-up to fill the visit, from the same bytes.
DropSettings parse_drop_file(std::string_view kind, const DropFileText& text, std::string_view path);

// The name DOS readers give a layout, for messages: "DORINFO1.DEF" and so on.
const char* drop_kind_label(std::string_view kind);
// The sentence on a refused drop file that the BBS log and the sysop's
// console both give after "Drop file ": "<path> cannot be read as a
// <layout>: <problem>". Control bytes are left in; each place shows them
// its own way.
std::string drop_problem_text(std::string_view path, std::string_view kind, const DropSettings& s);

void read_drop_file(Visit& v, const std::string& path, std::uint16_t base_override);
void read_uart_settings(Visit& v, int port, std::uint16_t base_override);

// FOSSIL function 04h: 0x1954 when a driver serves the port (port number - 1).
std::uint16_t fossil_initialise(Visit& v, int port_index);

} // namespace vd
