// The command line and both drop-file layouts, read from real files: which
// fields each line sets, the port options and their errors, short and
// damaged files, and the line settings learned from the UART.
#include "door/dropfile.h"
#include "door/serial_driver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "door/printable.h"
#include "tests/harness.h"

namespace vd {
namespace {

using test::Channel;
using test::Harness;
using test::visit_end_code;
using test::write_file;

// Ends each line with a bare LF, the last one too, so a CR LF file comes from lines that already
// carry their own "\r". `count` cuts the text short: the old DOOR.SYS case passes 31 to write the
// first 31 of 52 lines.
std::string join_lines(const std::vector<std::string>& lines, std::size_t count = 1000) {
    std::string out;
    for (std::size_t i = 0; i < lines.size() && i < count; ++i) out += lines[i] + "\n";
    return out;
}

std::vector<std::string> dorinfo_lines(const std::string& port = "COM0", const std::string& first = "Gawain",
                                       const std::string& last = "Orkney") {
    return {"Avalon BBS", "Merlin", "Ambrosius", port, "2400 BAUD,N,8,1", "0",
            first,        last,     "Tintagel",  "1",  "100",             "60"};
}

std::vector<std::string> chain_lines() {
    return {"7",    "Percival", "Percival of Wales", "", "21",      "M",         "100",
            "3/1/99", "80",     "25",                "50", "0",     "0",         "1",
            "1",    "1234",     "data/",             "gfiles/", "sysop.log", "2400", "2"};
}

// Returns -1 when parsing leaves the visit running and 0 when it ends the visit, which is how
// every test here tells acceptance from refusal. argv[0] is the program's name, so the first real
// argument is at index 1. The pointers in `argv` point into `args`, which therefore has to outlive
// the call.
int parse(Visit& v, std::vector<std::string> args) {
    std::vector<const char*> argv{"valdremor"};
    for (const auto& a : args) argv.push_back(a.c_str());
    return visit_end_code([&] { parse_command_line(v, static_cast<int>(argv.size()), argv.data()); });
}

TEST(CommandLine, NamesTheDropFileAndItsKind) {
    struct Case {
        std::vector<std::string> args;
        const char* file;
        const char* kind;
    } cases[] = {
        {{}, "dorinfo1.def", "RBBS"},
        {{"/0"}, "dorinfo1.def", "RBBS"},
        {{"DORINFO2.DEF"}, "DORINFO2.DEF", "RBBS"},
        {{"CHAIN.TXT"}, "CHAIN.TXT", "WWIV"},
        {{"node2/chain.txt", "/0"}, "node2/chain.txt", "WWIV"},
        {{"node.txt.d/DORINFO1.DEF"}, "node.txt.d/DORINFO1.DEF", "RBBS"},  // the name tells, not its directory
    };
    for (const Case& c : cases) {
        Harness h;
        // The content has to match the layout the name selects, because a chain.txt parsed as a
        // DORINFO, or the reverse, would give the wrong name or be refused.
        bool wwiv = std::string(c.kind) == "WWIV";
        write_file(h, c.file, join_lines(wwiv ? chain_lines() : dorinfo_lines()));
        auto v = test::make_visit(h, false);
        EXPECT_EQ(parse(*v, c.args), -1) << c.file;
        EXPECT_EQ(v->st.drop_kind, c.kind) << c.file;
        EXPECT_EQ(v->st.caller_name, wwiv ? "Percival" : "Gawain Orkney") << c.file;
    }
}

// After the port number the options are, in order, base, interrupt mask and vector, in hex. One
// that is absent or reads as 0 leaves the port's own value: "/4 /3E8" changes the base and keeps
// 08h and 0Bh, while "/3 /12345" keeps all of port 3's 3E8h, 10h and 0Ch.
TEST(CommandLine, PortOptionsSetTheHardwareOfPort3Or4) {
    struct Case {
        std::string com;
        std::vector<std::string> args;
        PortHardware hardware;
    } cases[] = {
        {"COM3", {"dorinfo1.def", "/3", "/2E8", "/8", "/B"}, {0x2E8, 0x08, 0x0B}},
        {"COM3", {"/3", "/0x2E8", "/8", "/b"}, {0x2E8, 0x08, 0x0B}},
        {"COM4", {"/4", "/3E8"}, {0x3E8, 0x08, 0x0B}},
        {"COM3", {"/3", "/2E8", "8", "/B"}, {0x2E8, 0x10, 0x0C}},  // options stop at one without "/"
        {"COM3", {"/3", "/", "/8"}, {0x3E8, 0x10, 0x0C}},          // a bare "/" stops them too
        {"COM3", {"/3", "/12345"}, {0x3E8, 0x10, 0x0C}},           // too long to be a base
    };
    for (const Case& c : cases) {
        Harness h;
        h.channel = Channel::serial;
        // The simulated UART sits at the base the case expects, so the speed check further down
        // passes if the settings were read from that address: 115200 / 48 = 2400. Read elsewhere,
        // the speed would not come out as 2400.
        h.uart.base = c.hardware.base;
        h.uart.divisor = 48;
        write_file(h, "dorinfo1.def", join_lines(dorinfo_lines(c.com)));
        auto v = test::make_visit(h, false);
        BuiltinSerialPort driver(h.uart);
        v->dev.serial = &driver;
        ASSERT_EQ(parse(*v, c.args), -1) << c.args[1];
        // Takes the port from the last character, "COM3" giving 3. This works for one-digit ports,
        // and the driver's table starts at port 1, so port 3 is entry 2.
        int port = c.com.back() - '0';
        const PortHardware& got = driver.driver().ports[port - 1];
        EXPECT_EQ(got.base, c.hardware.base) << c.args[1];
        EXPECT_EQ(got.irq_mask, c.hardware.irq_mask) << c.args[1];
        EXPECT_EQ(got.vector, c.hardware.vector) << c.args[1];
        EXPECT_EQ(v->st.baud_rate, 2400) << "the UART was read at the port's base";
        // An override for port 3 or 4 must stay in that port's entry; port 1 keeps its usual base.
        EXPECT_EQ(driver.driver().ports[0].base, 0x3F8);
    }
}

TEST(CommandLine, PortOptionErrorsEndTheVisit) {
    struct Case {
        std::string com;
        std::vector<std::string> args;
        const char* logged;
    } cases[] = {
        {"COM1", {"/1"}, "Command line comm port data error.\n"},
        {"COM2", {"dorinfo1.def", "/2", "/2F8"}, "Command line comm port data error.\n"},
        {"COM3", {"/4"}, "Command line Port not the same as Port in user file!\n"},
        {"COM0", {"/3", "/2E8"}, "Command line Port not the same as Port in user file!\n"},
    };
    for (const Case& c : cases) {
        Harness h;
        h.channel = Channel::serial;
        write_file(h, "dorinfo1.def", join_lines(dorinfo_lines(c.com)));
        auto v = test::make_visit(h, false);
        EXPECT_EQ(parse(*v, c.args), 0) << c.logged;
        EXPECT_EQ(h.log_before_end(), std::string(c.logged) + "\n");
        EXPECT_EQ(h.local_out(), "Sorry, Valdremor! is not operational at this time.  Please try later\r\n\r\n");
        EXPECT_EQ(h.serial.sent, "") << "the port is not open yet";
        EXPECT_FALSE(h.serial.closed);
    }
}

// Blanks around the text and one leading 0x or 0X are dropped, then digits are read up to the
// first character that is not hex: "2E8G" gives 2E8h and "2 E8" gives 2. More than four digits
// give 0 instead of a truncated value. As 0 also means an absent option, unusable text leaves the
// port's default in place.
TEST(CommandLine, ParseHexOption) {
    struct Case {
        const char* text;
        std::uint16_t value;
    } cases[] = {
        {"2E8", 0x2E8},  {"0x2E8", 0x2E8}, {"0X2e8", 0x2E8}, {"ffff", 0xFFFF}, {"8", 0x8},
        {"B", 0xB},      {"12345", 0},     {"0x12345", 0},   {"", 0},          {"0x", 0},
        {"zz", 0},       {"2E8G", 0x2E8},  {" 2E8", 0x2E8},  {"2E8 ", 0x2E8},  {"    ", 0},
        {"2 E8", 0x2},   {"-1", 0},        {"0x0x2E8", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_hex_option(c.text), c.value) << '"' << c.text << '"';
}

TEST(DropFile, MissingFileIsLoggedAndEndsTheVisit) {
    for (const char* name : {"nothere.def", "nothere/chain.txt", "adirectory"}) {
        Harness h;
        std::filesystem::create_directories(h.path("adirectory"));
        h.channel = Channel::fossil;
        auto v = test::make_visit(h, false);
        EXPECT_EQ(parse(*v, {name}), 0);
        EXPECT_EQ(h.log_before_end(), std::string("Failed to open ") + name + "\n");
        EXPECT_NE(h.local_out().find("Sorry, Valdremor! is not operational at this time.  Please try later\r\n"),
                  std::string::npos);
    }
}

TEST(DropFile, ALocalLoginWithNoPrintableNameIsLoggedAsSuch) {
    Harness h;
    auto v = test::make_visit(h, false);
    v->drop.read = true;
    v->drop.local_login = true;
    v->drop.login_name = "\x01\x02";
    EXPECT_EQ(parse(*v, {}), 0);
    EXPECT_EQ(h.log_before_end(), "The local login cannot play: the login name holds no printable character\n");
}

TEST(Dorinfo, SysopPlaysUnderTheSysopsFullName) {
    struct Case {
        std::string first, last;
        bool sysop;
        std::string name;
    } cases[] = {
        {"SYSOP", "", true, "Merlin Ambrosius"},
        {"SYSOP", "Smith", true, "Merlin Ambrosius"},
        {"SYSOP  ", "Smith", true, "Merlin Ambrosius"},
        {"Merlin", "Ambrosius", true, "Merlin Ambrosius"},
        {"Merlin ", "Ambrosius  ", true, "Merlin Ambrosius"},
        {"merlin", "ambrosius", false, "merlin ambrosius"},
        {"Sysop", "Smith", false, "Sysop Smith"},
        {"Gawain", "SYSOP", false, "Gawain SYSOP"},
        {"Gawain", "Orkney   ", false, "Gawain Orkney"},
        {"Bartholomew-Fitzwilliam", "Montmorency-Smythe", false, "Bartholomew-Fitzwilliam Montmo"},
    };
    for (const Case& c : cases) {
        Harness h;
        std::vector<std::string> lines = dorinfo_lines("COM0", c.first, c.last);
        lines[1] = "Merlin   ";  // the sysop's names may carry trailing blanks
        lines[2] = "Ambrosius ";
        write_file(h, "dorinfo1.def", join_lines(lines));
        auto v = test::make_visit(h, false);
        ASSERT_EQ(parse(*v, {}), -1);
        EXPECT_EQ(v->st.sysop, c.sysop) << c.first << " " << c.last;
        EXPECT_EQ(v->st.caller_name, c.name) << c.first << " " << c.last;
    }
}

TEST(Dorinfo, PortLineDecidesLocalFossilOrBuiltInDriver) {
    struct Case {
        const char* line;
        Channel channel;
        int com_port;
        bool remote, fossil;
        std::int32_t baud;
    } cases[] = {
        {"COM0", Channel::fossil, 0, false, false, 0},
        {"  COM2  ", Channel::fossil, 2, true, true, 0},
        {"COM2\r", Channel::serial, 2, true, false, 1200},
        {"COM1", Channel::serial, 1, true, false, 0},  // no UART answers at 3F8h here
    };
    for (const Case& c : cases) {
        Harness h;
        h.channel = c.channel;
        // This is port 2's base. The COM1 row looks for its UART at another address, finds none
        // and gets speed 0, yet the caller still counts as remote.
        h.uart.base = 0x2F8;
        h.uart.divisor = 96;
        write_file(h, "dorinfo1.def", join_lines(dorinfo_lines(c.line)));
        auto v = test::make_visit(h, false);
        ASSERT_EQ(parse(*v, {}), -1);
        EXPECT_EQ(v->st.com_port, c.com_port) << c.line;
        EXPECT_EQ(v->st.remote, c.remote) << c.line;
        EXPECT_EQ(v->st.fossil, c.fossil) << c.line;
        EXPECT_EQ(v->st.baud_rate, c.baud) << c.line;
        EXPECT_EQ(v->st.log_file, "sysmsgs.vd2");
        EXPECT_EQ(v->st.time_allowance, 3600);
    }
}

TEST(Dorinfo, OverlongSpeedLineIsSkippedWhole) {
    Harness h;
    std::vector<std::string> lines = dorinfo_lines("COM0");
    lines[4] = "2400 BAUD,N,8,1" + std::string(200, ' ') + "trailing words";
    write_file(h, "dorinfo1.def", join_lines(lines));
    auto v = test::make_visit(h, false);
    ASSERT_EQ(parse(*v, {}), -1);
    EXPECT_EQ(v->st.caller_name, "Gawain Orkney");
    EXPECT_EQ(v->st.time_allowance, 3600);
}

TEST(Chain, FieldsAreReadLineByLine) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> changes;  // line number, new text
        std::string name;
        bool sysop, ansi, remote;
        std::int32_t seconds;
        std::string log;
        int com_port;
        std::int32_t baud;
    } cases[] = {
        {"as written", {}, "Percival", false, true, true, 1234, "data/sysop.log", 2, 2400},
        {"sysop", {{13, "1 yes"}}, "Percival", true, true, true, 1234, "data/sysop.log", 2, 2400},
        {"no ansi", {{14, "0"}}, "Percival", false, false, true, 1234, "data/sysop.log", 2, 2400},
        {"port 0 is local", {{21, "0"}}, "Percival", false, true, false, 1234, "data/sysop.log", 0, 0},
        {"local flag", {{15, "0"}, {21, "0"}}, "Percival", false, true, false, 1234, "data/sysop.log", 0, 0},
        {"long handle", {{2, std::string(40, 'h')}}, std::string(30, 'h'), false, true, true, 1234,
         "data/sysop.log", 2, 2400},
        {"long log name", {{17, std::string(50, 'd')}}, "Percival", false, true, true, 1234,
         std::string(39, 'd'), 2, 2400},
        {"log directory without a slash", {{17, "/bbs/logs"}}, "Percival", false, true, true, 1234,
         "/bbs/logs/sysop.log", 2, 2400},
        {"log directory with a slash", {{17, "/bbs/logs/"}}, "Percival", false, true, true, 1234,
         "/bbs/logs/sysop.log", 2, 2400},
        {"no log directory", {{17, ""}}, "Percival", false, true, true, 1234, "sysop.log", 2, 2400},
        {"CR LF line ends", {{2, "Lancelot\r"}, {17, "logs/\r"}}, "Lancelot", false, true, true, 1234,
         "logs/sysop.log", 2, 2400},
        {"blanks around the handle", {{2, "  Lancelot  "}}, "Lancelot", false, true, true, 1234, "data/sysop.log", 2,
         2400},
    };
    for (const Case& c : cases) {
        Harness h;
        h.channel = Channel::serial;  // no channel configured: the UART tells the speed
        h.uart.base = 0x2F8;
        h.uart.divisor = 48;
        std::vector<std::string> lines = chain_lines();
        for (const auto& [number, text] : c.changes) lines[number - 1] = text;
        write_file(h, "chain.txt", join_lines(lines));
        auto v = test::make_visit(h, false);
        ASSERT_EQ(parse(*v, {"chain.txt"}), -1) << c.what;
        EXPECT_EQ(v->st.caller_name, c.name) << c.what;
        EXPECT_EQ(v->st.sysop, c.sysop) << c.what;
        EXPECT_EQ(v->st.ansi, c.ansi) << c.what;
        EXPECT_EQ(v->st.remote, c.remote) << c.what;
        EXPECT_EQ(v->st.time_allowance, c.seconds) << c.what;
        EXPECT_EQ(v->st.log_file, c.log) << c.what;
        EXPECT_EQ(v->st.com_port, c.com_port) << c.what;
        EXPECT_EQ(v->st.baud_rate, c.baud) << c.what;
        EXPECT_FALSE(v->st.fossil) << c.what;
    }
}

// The channel, not the layout, decides whether FOSSIL is used: the same chain.txt that gives
// `fossil` false on a serial channel gives true here.
TEST(Chain, ConfiguredChannelCarriesAWwivCaller) {
    Harness h;
    h.channel = Channel::fossil;
    write_file(h, "chain.txt", join_lines(chain_lines()));
    auto v = test::make_visit(h, false);
    ASSERT_EQ(parse(*v, {"chain.txt"}), -1);
    EXPECT_TRUE(v->st.remote);
    EXPECT_TRUE(v->st.fossil);
    EXPECT_EQ(v->st.com_port, 2);
}

std::vector<std::string> door32_lines(const std::string& comm_type = "2", const std::string& handle = "5") {
    return {comm_type, handle, "38400", "Avalon BBS 1.0", "17", "Gawain Orkney", "Gawain", "50", "45", "1", "4"};
}

std::vector<std::string> door_sys_lines() {
    std::vector<std::string> lines(52, "");
    lines[0] = "COM1:";
    lines[1] = "19200";
    lines[2] = "8";
    lines[3] = "3";
    lines[9] = "Percival Wales";
    lines[10] = "Carbonek";
    lines[14] = "100";
    lines[17] = "1800";
    lines[18] = "30";
    lines[19] = "GR";
    lines[20] = "24";
    lines[34] = "Merlin Ambrosius";
    lines[35] = "Perci";
    return lines;
}

std::string with_crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
}

// Every layout, told apart by its name in any case, at a relative or an
// absolute path, with LF or CR LF line ends, and what each sets.
TEST(DropFile, EachKindSetsTheVisit) {
    // A DORINFO gets its node from its path, 1, 3 and 11 in these rows, while DOOR32.SYS and
    // DOOR.SYS carry it inside and chain.txt leaves it 0. DOOR32.SYS gives no port number, so a
    // remote caller is put on port 1, for comm type 1 as for 2, and a local one on port 0. A
    // handle of -1 does not make the file unusable.
    struct Case {
        const char* what;
        std::string file;       // relative to the working directory
        std::string content;
        bool absolute;          // named on the command line by its absolute path
        const char* kind;
        std::string name;
        bool remote, fossil, ansi;
        int com_port, node;
        std::int32_t seconds;
    } cases[] = {
        {"DORINFO1.DEF, CR LF", "DORINFO1.DEF", with_crlf(dorinfo_lines("COM1")), false, "RBBS", "Gawain Orkney",
         true, true, false, 1, 1, 3600},
        {"DORINFO3.DEF absolute", "node3/DORINFO3.DEF", join_lines(dorinfo_lines("COM0")), true, "RBBS",
         "Gawain Orkney", false, false, false, 0, 3, 3600},
        {"dorinfob.def, node 11", "node11/dorinfob.def", join_lines(dorinfo_lines("COM2")), false, "RBBS",
         "Gawain Orkney", true, true, false, 2, 11, 3600},
        {"chain.txt absolute", "wwiv/CHAIN.TXT", with_crlf(chain_lines()), true, "WWIV", "Percival", true, true,
         true, 2, 0, 1234},
        {"door32.sys, telnet socket", "node4/door32.sys", join_lines(door32_lines("2", "5")), false, "DOOR32",
         "Gawain", true, true, true, 1, 4, 2700},
        {"DOOR32.SYS serial, CR LF", "DOOR32.SYS", with_crlf(door32_lines("1", "7")), true, "DOOR32", "Gawain", true,
         true, true, 1, 4, 2700},
        {"door32.sys, no handle", "node4/door32.sys", join_lines(door32_lines("2", "-1")), false, "DOOR32",
         "Gawain", true, true, true, 1, 4, 2700},
        {"door32.sys local", "door32.sys", join_lines(door32_lines("0", "0")), false, "DOOR32", "Gawain", false,
         false, true, 0, 4, 2700},
        {"door.sys, CR LF", "node3/DOOR.SYS", with_crlf(door_sys_lines()), true, "DOORSYS", "Percival Wales", true,
         true, true, 1, 3, 1800},
        {"door.sys, old 31 lines", "door.sys", join_lines(door_sys_lines(), 31), false,
         "DOORSYS", "Percival Wales", true, true, true, 1, 3, 1800},
    };
    for (const Case& c : cases) {
        Harness h;
        h.channel = Channel::fossil;
        write_file(h, c.file, c.content);
        auto v = test::make_visit(h, false);
        std::string arg = c.absolute ? h.path(c.file).string() : c.file;
        // Makes sure an absolute row really begins with "/", the character that also starts a port
        // option, since telling those two apart is what such a row is for.
        ASSERT_EQ(arg[0] == '/', c.absolute);
        ASSERT_EQ(parse(*v, {arg}), -1) << c.what << "\n" << h.log();
        EXPECT_EQ(v->st.drop_kind, c.kind) << c.what;
        EXPECT_EQ(v->st.caller_name, c.name) << c.what;
        EXPECT_EQ(v->st.remote, c.remote) << c.what;
        EXPECT_EQ(v->st.fossil, c.fossil) << c.what;
        EXPECT_EQ(v->st.ansi, c.ansi) << c.what;
        EXPECT_EQ(v->st.com_port, c.com_port) << c.what;
        EXPECT_EQ(v->st.node, c.node) << c.what;
        EXPECT_EQ(v->st.time_allowance, c.seconds) << c.what;
        EXPECT_EQ(h.log(), "") << c.what;
    }
}

TEST(DropFile, DoorSysSysopAndMinutesOnly) {
    Harness h;
    std::vector<std::string> lines = door_sys_lines();
    lines[9] = "Merlin Ambrosius";
    lines[17] = "";
    lines[0] = "COM0:";
    write_file(h, "DOOR.SYS", join_lines(lines));
    auto v = test::make_visit(h, false);
    ASSERT_EQ(parse(*v, {"DOOR.SYS"}), -1) << h.log();
    EXPECT_TRUE(v->st.sysop);
    EXPECT_FALSE(v->st.remote);
    EXPECT_EQ(v->st.time_allowance, 30 * 60);
}

// A file that cannot be read as its layout is refused whole: one log entry
// saying what is wrong, then every line read; the caller gets the notice and
// nothing of the visit is set.
TEST(DropFile, UnusableFilesAreRefusedWithWhatWasRead) {
    auto cut = [](std::vector<std::string> lines, std::size_t n) {
        lines.resize(n);
        return join_lines(lines);
    };
    std::vector<std::string> blank_name = dorinfo_lines("COM1", "   ", "");
    std::vector<std::string> control_name = chain_lines();
    control_name[1] = "\x1b[2J\a\x0c";
    std::vector<std::string> bad_comm = door32_lines("3");
    std::vector<std::string> bad_port = door_sys_lines();
    bad_port[0] = "Sysop Smith";
    std::vector<std::string> overlong_first = dorinfo_lines("COM1", std::string(5000, 'G'));
    std::vector<std::string> overlong_handle = chain_lines();
    overlong_handle[1] = std::string(78, 'H');
    struct Case {
        const char* file;
        std::string content;
        std::string problem;
        std::size_t lines_logged;
    } cases[] = {
        {"dorinfo1.def", "", "it is empty", 0},
        {"dorinfo1.def", cut(dorinfo_lines(), 3), "it ends after line 3, but a DORINFO1.DEF has 12 lines", 3},
        {"dorinfo1.def", cut(dorinfo_lines(), 11), "it ends after line 11, but a DORINFO1.DEF has 12 lines", 11},
        {"dorinfo1.def", "Avalon\rMerlin\rAmbrosius\rCOM1\r",
         "its lines end in CR alone; it must have LF or CR LF line ends", 1},
        {"dorinfo1.def", join_lines(blank_name), "it names no caller (lines 7 and 8 are blank)", 8},
        {"chain.txt", "", "it is empty", 0},
        {"chain.txt", cut(chain_lines(), 5), "it ends after line 5, but a chain.txt has at least 21 lines", 5},
        {"chain.txt", join_lines(control_name), "it names no caller (line 2 is blank)", 2},
        {"door32.sys", cut(door32_lines(), 10), "it ends after line 10, but a DOOR32.SYS has 11 lines", 10},
        {"door32.sys", join_lines(bad_comm),
         "line 1 (comm type) is \"3\", not 0 (local), 1 (serial) or 2 (telnet)", 11},
        {"DOOR.SYS", join_lines(bad_port),
         "line 1 is \"Sysop Smith\", not a port such as COM1: (COM0: for a local caller)", 52},
        {"DOOR.SYS", cut(door_sys_lines(), 19), "it ends after line 19, but a DOOR.SYS has at least 20 lines", 19},
        // A line longer than its field is refused, never read on as the next lines.
        {"dorinfo1.def", join_lines(overlong_first), "line 7 is longer than the 37 characters it can hold", 7},
        {"chain.txt", join_lines(overlong_handle), "line 2 is longer than the 77 characters it can hold", 2},
        // A DOOR32.SYS under another name is read as a DORINFO and fails as one.
        {"node1.drop", cut(door32_lines(), 11), "it ends after line 11, but a DORINFO1.DEF has 12 lines", 11},
    };
    for (const Case& c : cases) {
        Harness h;
        h.channel = Channel::fossil;
        write_file(h, c.file, c.content);
        auto v = test::make_visit(h, false);
        v->st.caller_name = "unchanged";
        v->st.time_allowance = 77;
        EXPECT_EQ(parse(*v, {c.file}), 0) << c.problem;
        std::string log = h.log();
        std::string first = log.substr(0, log.find('\n'));
        EXPECT_NE(first.find(std::string("Drop file ") + c.file + " cannot be read as a "), std::string::npos) << log;
        EXPECT_NE(first.find(": " + c.problem), std::string::npos) << log;
        std::size_t logged = 0;
        for (std::size_t at = log.find("    line "); at != std::string::npos; at = log.find("    line ", at + 1))
            ++logged;
        EXPECT_EQ(logged, c.lines_logged) << log;
        EXPECT_EQ(log.find('\x1b'), std::string::npos) << "control bytes are shown, never sent";
        EXPECT_EQ(v->st.caller_name, "unchanged") << c.problem;
        EXPECT_EQ(v->st.time_allowance, 77) << c.problem;
        EXPECT_NE(h.local_out().find("Sorry, Valdremor! is not operational"), std::string::npos) << c.problem;
    }
}

TEST(DropFile, ControlBytesNeverReachTheStoredName) {
    Harness h;
    write_file(h, "dorinfo1.def", join_lines(dorinfo_lines("COM0", "Ga\x1b[31mwa\x9bin\a", "Ork\bney\x0c")));
    auto v = test::make_visit(h, false);
    ASSERT_EQ(parse(*v, {}), -1);
    EXPECT_EQ(v->st.caller_name, "Gawain Orkney");

    // Accented letters keep their base letter, from a UTF-8 or a PC-character-set BBS.
    for (const char* first : {"S\xC3\xA9verine", "S\x82verine"}) {
        Harness accented;
        write_file(accented, "dorinfo1.def", join_lines(dorinfo_lines("COM0", first, "\xC3\x86lfric")));
        auto w = test::make_visit(accented, false);
        ASSERT_EQ(parse(*w, {}), -1);
        EXPECT_EQ(w->st.caller_name, "Severine AElfric");
    }
}

// This form is asked of the first argument, where a path could stand instead. "/2E8" fails because
// E is not a decimal digit, yet it is a valid base once a port number precedes it. A bare "/" has
// the form although no digit follows.
TEST(CommandLine, OnlyTheDosPortFormIsAnOption) {
    struct Case {
        const char* arg;
        bool option;
    } cases[] = {
        {"/3", true}, {"/0", true}, {"/", true}, {"/12345", true}, {"/bbs/node1/DORINFO1.DEF", false},
        {"/3x", false}, {"/2E8", false}, {"dorinfo1.def", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_port_option(c.arg), c.option) << c.arg;
}

// Overlong lines and binary junk in every layout: the reader finishes, and
// either refuses the file with a log entry or keeps every field within its
// size and the caller's name printable.
TEST(DropFile, DamagedFilesNeverCrash) {
    std::vector<std::string> contents;
    std::vector<std::string> lines = dorinfo_lines("COM1");
    for (auto& line : lines) line += std::string(300, 'x');
    contents.push_back(join_lines(lines));
    contents.push_back(std::string(5000, 'y'));               // no line end at all
    contents.push_back(std::string(100, '\r'));
    contents.push_back(std::string(100, '\0'));
    // Sixty lines are enough for every layout, so these files get past the length checks and the
    // odd values reach the number and port parsing. The digit strings here and in the next entry
    // lie far outside 64 bits.
    contents.push_back(join_lines(std::vector<std::string>(60, std::string(100, '9'))));
    contents.push_back(join_lines(std::vector<std::string>(60, "-99999999999999999999")));
    contents.push_back(join_lines(std::vector<std::string>(60, "COM7")));
    contents.push_back(join_lines(std::vector<std::string>(60, "2")));
    // The fixed seed yields the same bytes on each run, so a failure can be repeated. About one
    // byte in five is a line end, which gives many short lines and lets longer junk files reach
    // the later fields.
    std::mt19937 junk(7);
    for (int i = 0; i < 20; ++i) {
        std::string bytes(static_cast<std::size_t>(junk() % 3000), '\0');
        for (char& b : bytes) b = static_cast<char>(junk() % 5 == 0 ? '\n' : junk() % 256);
        contents.push_back(bytes);
    }
    for (const std::string& content : contents) {
        // The same bytes are tried under all four names, since the name alone picks the parser: 28
        // contents make 112 visits.
        for (const char* file : {"dorinfo1.def", "chain.txt", "door32.sys", "DOOR.SYS"}) {
            Harness h;
            write_file(h, file, content);
            auto v = test::make_visit(h, false);
            int code = parse(*v, {file});
            if (code == 0) {
                // Finding the text at position 0 means the refusal is the first thing in the log,
                // with no other entry ahead of it.
                EXPECT_EQ(h.log().rfind(std::string("Drop file ") + file + " cannot be read as a ", 0), 0u)
                    << h.log();
                continue;
            }
            ASSERT_EQ(code, -1);
            EXPECT_LE(v->st.caller_name.size(), 30u);
            EXPECT_FALSE(v->st.caller_name.empty());
            EXPECT_EQ(printable_text(v->st.caller_name), v->st.caller_name);
            EXPECT_LE(v->st.log_file.size(), 39u);
            // A huge negative time must not come through as a negative allowance, nor an
            // overflowing one wrap round to it.
            EXPECT_GE(v->st.time_allowance, 0);
            EXPECT_EQ(v->st.line_width, 80);
        }
    }
}

// The expected codes are bits of the line control register left in place: 0 and 1 for word length,
// 2 for stop bits, 3 and 4 for parity. 1Ah thus gives 2, 0 and 18h. Bit 5 is dropped, so 2Bh gives
// parity 08h, and a length code of 1 is replaced by 3. Speed is 115200 / divisor, with a divisor
// of 0 giving 0 instead of a division.
TEST(UartSettings, LearnedFromTheLineControlRegisterAndDivisor) {
    struct Case {
        std::uint8_t lcr;
        std::uint16_t divisor;
        std::int32_t baud;
        int word_length, parity, stop_bits;
    } cases[] = {
        {0x03, 12, 9600, 3, 0x00, 0}, {0x03, 1, 115200, 3, 0x00, 0}, {0x1A, 96, 1200, 2, 0x18, 0},
        {0x0B, 48, 2400, 3, 0x08, 0}, {0x07, 6, 19200, 3, 0x00, 4},  {0x2B, 12, 9600, 3, 0x08, 0},
        {0x3A, 12, 9600, 2, 0x18, 0}, {0x01, 12, 9600, 3, 0x00, 0},  {0x03, 0, 0, 3, 0x00, 0},
    };
    for (const Case& c : cases) {
        Harness h;
        h.uart.lcr = c.lcr;
        h.uart.divisor = c.divisor;
        auto v = test::make_visit(h, false);
        // Cleared first so that the 3 expected in most rows must come from the call and not from
        // an earlier value.
        v->st.word_length_code = 0;
        read_uart_settings(*v, 1, 0x2E8);  // ports 1 and 2 ignore a base override
        EXPECT_EQ(v->st.baud_rate, c.baud) << int(c.lcr) << "/" << c.divisor;
        EXPECT_EQ(v->st.word_length_code, c.word_length) << int(c.lcr);
        EXPECT_EQ(v->st.parity_code, c.parity) << int(c.lcr);
        EXPECT_EQ(v->st.stop_bit_code, c.stop_bits) << int(c.lcr);
        // Reading the divisor means setting the register's top bit, which makes the divisor appear
        // at the addresses of the data and interrupt-enable registers. Left set, it would send
        // later data bytes into the divisor.
        EXPECT_EQ(h.uart.lcr, c.lcr) << "the line control register is restored";
    }
    // 2A0h is not the usual base of either port, so the speed is found if the override is
    // followed: 115200 / 24 = 4800.
    for (int port : {3, 4}) {
        Harness h;
        h.uart.base = 0x2A0;
        h.uart.divisor = 24;
        auto v = test::make_visit(h, false);
        read_uart_settings(*v, port, 0x2A0);
        EXPECT_EQ(v->st.baud_rate, 4800) << port;
    }
}

} // namespace
} // namespace vd
