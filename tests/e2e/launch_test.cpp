// The launches a Linux BBS makes: a DORINFO1.DEF named by its absolute path
// with the caller on a stdio pty, and a DOOR32.SYS whose handle is the
// inherited socket, a door that connects to the BBS on loopback, and a raw
// telnet connection from a real telnet client. A new caller arrives, becomes a noble, marches a square
// and leaves, and the saved roster holds the noble where the march ended.
// Also the faults a new sysop meets first: a missing or unusable drop file is
// explained once in the log and on the console, and --local, --version.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "records/player.h"
#include "tests/e2e/door_process.h"

namespace vd::e2e {
namespace {

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string dorinfo(const std::string& port, const std::string& first, const std::string& last) {
    return "Avalon BBS\r\nMerlin\r\nAmbrosius\r\n" + port + "\r\n38400 BAUD,N,8,1\r\n0\r\n" + first + "\r\n" + last +
           "\r\nTintagel\r\n1\r\n100\r\n60\r\n";
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Answers "Press a Key" until `text` turns up, then types `keys`.
class Caller {
public:
    explicit Caller(Door& door) : door_(door) {}
    bool at(const std::string& text, const std::string& keys, double timeout = 20.0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        std::size_t answered = mark_;
        while (std::chrono::steady_clock::now() < end) {
            std::size_t found = door_.transcript.find(text, mark_);
            std::size_t prompt = door_.transcript.find("Press a Key <<*>>", answered);
            if (found != std::string::npos && (prompt == std::string::npos || prompt > found)) {
                mark_ = found + text.size();
                door_.send(keys);
                return true;
            }
            if (prompt != std::string::npos) {
                answered = prompt + 1;
                door_.send("\r");
                continue;
            }
            door_.pump(20);
        }
        return false;
    }

private:
    Door& door_;
    std::size_t mark_ = 0;
};

// A new caller takes citizenship as a Lord, sets out from Camelot, marches
// north one square and quits.
void new_noble_marches_north(Door& door) {
    Caller caller(door);
    ASSERT_TRUE(caller.at("(Y/N)", "y")) << door.transcript << door.stderr_text;
    ASSERT_TRUE(caller.at("which art thou, a ", "Lord\r")) << door.transcript;
    ASSERT_TRUE(caller.at("alias", "n")) << door.transcript;
    ASSERT_TRUE(caller.at("ANSI", "n")) << door.transcript;
    ASSERT_TRUE(caller.at("80 char", "y")) << door.transcript;
    ASSERT_TRUE(caller.at("Enter your selection : ", "q")) << door.transcript;
    ASSERT_TRUE(caller.at("What wouldst thou do now?", "t")) << door.transcript;
    ASSERT_TRUE(caller.at("Direction? (+ to remain)  ", "N\r")) << door.transcript;
    ASSERT_TRUE(caller.at("Thou art at M4", "")) << door.transcript;
    ASSERT_TRUE(caller.at("What wouldst thou do now?", "x")) << door.transcript;
    ASSERT_TRUE(door.wait_for("Returning you to your BBS")) << door.transcript;
    ExitStatus end = door.wait_exit();
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0) << door.stderr_text;
}

// The saved noble of `user`, or a record with an empty user name.
PlayerRecord saved_noble(const KingdomDir& kingdom, const std::string& user) {
    std::string roster = kingdom.read("vd2/users.vdl");
    for (std::size_t at = 0; at + kPlayerRecordSize <= roster.size(); at += kPlayerRecordSize) {
        PlayerRecord r = decode_player(reinterpret_cast<const uint8_t*>(roster.data() + at));
        if (r.user_name == user) return r;
    }
    return {};
}

TEST(Launch, StdioPtyWithAnAbsoluteDorinfoPath) {
    KingdomDir kingdom;
    write_text(kingdom.dir / "node1" / "DORINFO1.DEF", dorinfo("COM1", "Gawain", "Orkney"));
    Door door(kingdom, Setup::stdio_pty, {"--seed=7", (kingdom.dir / "node1" / "DORINFO1.DEF").string()});
    new_noble_marches_north(door);
    PlayerRecord noble = saved_noble(kingdom, "Gawain Orkney");
    EXPECT_EQ(noble.noble_name, "Gawain Orkney");
    EXPECT_EQ(noble.location, "M4");
    EXPECT_NE(kingdom.read("sysmsgs.vd2").find("New player in Valdremor!"), std::string::npos);
}

TEST(Launch, Door32SysHandsOverTheInheritedSocket) {
    KingdomDir kingdom;
    write_text(kingdom.dir / "node2" / "door32.sys",
               "2\r\n3\r\n38400\r\nAvalon BBS 1.0\r\n17\r\nPercival of Wales\r\nPercival\r\n50\r\n45\r\n1\r\n2\r\n");
    Door door(kingdom, Setup::socket_by_drop_file, {"--seed=7", "node2/door32.sys"});
    new_noble_marches_north(door);
    PlayerRecord noble = saved_noble(kingdom, "Percival");
    EXPECT_EQ(noble.location, "M4");
    // Remote: the caller got CR LF line ends and nothing went to standard output.
    EXPECT_NE(door.transcript.find("\r\n"), std::string::npos);
    EXPECT_EQ(door.stdout_text, "");
    // The log tells the node from line 11, and the visit's end; the saved
    // visit left the web page beside the bulletins.
    std::string log = kingdom.read("sysmsgs.vd2");
    EXPECT_NE(log.find(" node 2 Percival played Valdremor!\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" node 2 Visit ended: Percival: "), std::string::npos) << log;
    std::string page = kingdom.read("vd2stats.html");
    EXPECT_NE(page.find("<td class=\"noble\">Lord Percival</td>"), std::string::npos);
    EXPECT_NE(page.find("data-square=\"M5\""), std::string::npos);
}

TEST(Launch, LocalPlaysWithTheLoginNameAndNoDropFile) {
    KingdomDir kingdom;
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    std::string login = pw->pw_name;
    Door door(kingdom, Setup::local_pty, {"--local"});
    Caller caller(door);
    ASSERT_TRUE(caller.at(login, "")) << door.transcript << door.stderr_text;
    ASSERT_TRUE(caller.at("(Y/N)", "n")) << door.transcript;
    ExitStatus end = door.wait_exit();
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0);
    std::string log = kingdom.read("sysmsgs.vd2");
    EXPECT_NE(log.find(login + " played Valdremor!"), std::string::npos) << log;
    EXPECT_NE(log.find("Refused citizenship."), std::string::npos) << log;

    Door refused(kingdom, Setup::null_stdin, {"--local", "dorinfo1.def"});
    EXPECT_EQ(refused.wait_exit().code, 2);
}

TEST(Launch, LocalPlayWhereThereIsNoKingdomSaysWhereItLooked) {
    KingdomDir nowhere;
    std::filesystem::remove_all(nowhere.dir / "vd2");
    std::string dir = std::filesystem::canonical(nowhere.dir).string();
    Door door(nowhere, Setup::local_pty, {"--local"});
    ExitStatus end = door.wait_exit();
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0);
    EXPECT_NE(door.transcript.find("Sorry, Valdremor! is not operational at this time."), std::string::npos);
    std::string told = "No kingdom in " + dir + ": it holds no vd2/ directory. Start the door in the directory "
                       "that holds vd2/, or make a kingdom there with: valdremor-sysop new-kingdom " + dir;
    std::string log = nowhere.read("sysmsgs.vd2");
    EXPECT_NE(log.find("Failed to open COUNTIES.VDL\n"), std::string::npos) << log;
    EXPECT_NE(log.find(told + "\n"), std::string::npos) << log;
    // The sysop at the terminal reads it there too, after the notice.
    EXPECT_NE((door.transcript + door.stderr_text).find("valdremor: " + told), std::string::npos)
        << door.transcript << door.stderr_text;
}

TEST(Launch, BothProgramsTellTheirVersion) {
    KingdomDir kingdom;
    Door door(kingdom, Setup::null_stdin, {"--version"});
    ExitStatus end = door.wait_exit();
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(door.transcript, "valdremor 3.7\n");
}

// Each fault is told once in the BBS log, with what was wrong, and on the
// sysop's console (standard error); the caller gets the notice and the door
// exits 0 without trying to open a port.
TEST(Launch, UnusableDropFilesAreExplainedOnce) {
    struct Case {
        const char* what;
        const char* file;
        std::string content;  // absent file when empty and `missing`
        bool missing;
        std::string logged;
        bool fifo = false;    // a named pipe with no writer instead of a file
    } cases[] = {
        {"missing", "/nonexistent/node1/DORINFO1.DEF", "", true, "Failed to open /nonexistent/node1/DORINFO1.DEF"},
        {"empty DORINFO", "dorinfo1.def", "", false, "it is empty"},
        {"three lines", "dorinfo1.def", "Avalon BBS\nMerlin\nAmbrosius\n", false,
         "it ends after line 3, but a DORINFO1.DEF has 12 lines"},
        {"CR-only line ends", "dorinfo1.def", "Avalon BBS\rMerlin\rAmbrosius\rCOM1\r", false,
         "its lines end in CR alone"},
        {"blank name", "dorinfo1.def", dorinfo("COM1", " ", " "), false,
         "it names no caller (lines 7 and 8 are blank)"},
        {"short chain.txt", "chain.txt", "7\nPercival\n", false,
         "it ends after line 2, but a chain.txt has at least 21 lines"},
        {"named pipe", "dorinfo1.def", "", false, "it is a named pipe, not a regular file", true},
    };
    for (const Case& c : cases) {
        KingdomDir kingdom;
        if (c.fifo) ASSERT_EQ(mkfifo((kingdom.dir / c.file).c_str(), 0644), 0);
        else if (!c.missing) write_text(kingdom.dir / c.file, c.content);
        Door door(kingdom, Setup::null_stdin, {c.file});
        ExitStatus end = door.wait_exit(5.0);
        ASSERT_TRUE(end.finished) << c.what;
        EXPECT_EQ(end.code, 0) << c.what;
        std::string log = kingdom.read("sysmsgs.vd2");
        EXPECT_EQ(count_of(log, c.logged), 1u) << c.what << "\n" << log;
        EXPECT_EQ(log.find("Error opening port"), std::string::npos) << c.what;
        EXPECT_NE(door.stderr_text.find(c.missing ? "cannot read the drop file" : c.logged), std::string::npos)
            << c.what << "\n" << door.stderr_text;
        EXPECT_NE(door.transcript.find("Sorry, Valdremor! is not operational"), std::string::npos) << c.what;
    }
}

// A caller's name from the drop file with terminal controls in it: the noble
// is stored, logged and shown to the sysop without them.
TEST(Launch, ControlBytesInTheCallersNameAreDropped) {
    KingdomDir kingdom;
    write_text(kingdom.dir / "dorinfo1.def", dorinfo("COM0", "Ga\x1b[2Jwa\x9bin\a", "Or\x0ckney\b"));
    Door door(kingdom, Setup::null_stdin, {"dorinfo1.def"});
    ExitStatus end = door.wait_exit();
    ASSERT_TRUE(end.finished);
    std::string log = kingdom.read("sysmsgs.vd2");
    EXPECT_NE(log.find("Gawain Orkney played Valdremor!"), std::string::npos) << log;
    for (char control : {'\x1b', '\a', '\x0c', '\b', '\x9b'})
        EXPECT_EQ(log.find(control), std::string::npos) << int(control);
}

// ENiGMA's socket mode: the BBS listens on loopback and the door calls it.
TEST(Launch, ConnectsToTheBbsListeningOnLoopback) {
    KingdomDir kingdom;
    write_text(kingdom.dir / "node3" / "DORINFO3.DEF", dorinfo("COM1", "Tristan", "Lyonesse"));
    Door door(kingdom, Setup::connect, {"--seed=7", "node3/DORINFO3.DEF"});
    new_noble_marches_north(door);
    EXPECT_EQ(saved_noble(kingdom, "Tristan Lyonesse").location, "M4");
    EXPECT_EQ(door.stdout_text, "");
}

// A real telnet client, through a launcher that accepts its connection and
// hands the raw socket to the door as a BBS does: the door negotiates
// character mode, so single keys answer prompts and each Enter is one Enter.
TEST(Launch, TelnetClientThroughALauncherPlaysInCharacterMode) {
    if (telnet_client_path().empty())
        GTEST_SKIP() << "no telnet client installed (.ci/run installs the telnet package)";
    KingdomDir kingdom;
    write_text(kingdom.dir / "node4" / "DORINFO4.DEF", dorinfo("COM1", "Lamorak", "Gaunes"));
    Door door(kingdom, Setup::telnet_client, {"--seed=7", "node4/DORINFO4.DEF"});
    new_noble_marches_north(door);
    PlayerRecord noble = saved_noble(kingdom, "Lamorak Gaunes");
    EXPECT_EQ(noble.noble_name, "Lamorak Gaunes");
    EXPECT_EQ(noble.location, "M4");
    std::string log = kingdom.read("sysmsgs.vd2");
    EXPECT_NE(log.find("New player in Valdremor!"), std::string::npos) << log;
    EXPECT_EQ(log.find("Refused citizenship."), std::string::npos) << log;
}

// A raw telnet connection whose client refuses character mode and offers
// options of its own: the door refuses once, never asks again, and the
// visit plays as usual.
TEST(Launch, TelnetClientThatRefusesCharacterModeStillPlays) {
    KingdomDir kingdom;
    kingdom.write_dorinfo(1);
    write_text(kingdom.dir / "dorinfo1.def", dorinfo("COM1", "Dinadan", "Cornwall"));
    Door door(kingdom, Setup::socket, {"--seed=7", "--telnet"});
    const std::string offer = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";
    ASSERT_TRUE(door.wait_for(offer)) << door.transcript;
    // DONT ECHO, DONT SGA, WONT SGA; WILL TERMINAL-TYPE and a stray
    // subnegotiation with its value.
    static const char refusals[] = "\xff\xfe\x01\xff\xfe\x03\xff\xfc\x03\xff\xfb\x18\xff\xfa\x18\x00XTERM\xff\xf0";
    door.send(std::string_view(refusals, sizeof refusals - 1));
    new_noble_marches_north(door);
    EXPECT_EQ(saved_noble(kingdom, "Dinadan Cornwall").location, "M4");
    EXPECT_EQ(count_of(door.transcript, offer), 1u);
    EXPECT_EQ(count_of(door.transcript, "\xff\xfe\x18"), 1u) << "terminal type refused once";
    EXPECT_EQ(count_of(door.transcript, "\xff\xfc\x01"), 0u) << "a refusal of an offer needs no answer";
}

// A DOOR32.SYS of comm type 2 from a launcher that hands over the raw telnet
// connection: with --telnet the door negotiates character mode on the socket
// the drop file names, and a client that agrees plays the whole visit.
// Every file of the kingdom by name, to show that a refused visit left it alone.
std::map<std::string, std::string> kingdom_files(const KingdomDir& kingdom) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(kingdom.dir / "vd2"))
        files[entry.path().filename().string()] = kingdom.read("vd2/" + entry.path().filename().string());
    return files;
}

// The descriptor named for the caller must be a line before the door opens
// anything of its own: a DOOR32.SYS handle the BBS never passed (descriptor
// 3 closed), standard output that is a pipe, standard input that is
// /dev/null. Each is refused with the descriptor and the reason in the log,
// exit code 1, and the kingdom as it was.
TEST(Launch, ACallerDescriptorThatIsNoLineIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* logged;
    } cases[] = {
        {"DOOR32.SYS names a closed descriptor", {"door32.sys"}, "descriptor 3 (DOOR32.SYS line 2) is not open"},
        {"--socket names a pipe", {"--socket=1", "dorinfo1.def"}, "descriptor 1 (--socket=1) is a pipe"},
        {"--socket names /dev/null", {"--socket=0", "dorinfo1.def"}, "descriptor 0 (--socket=0) is /dev/null"},
    };
    for (const Case& c : cases) {
        KingdomDir kingdom;
        kingdom.write_dorinfo(1);
        write_text(kingdom.dir / "door32.sys",
                   "2\r\n3\r\n38400\r\nAvalon BBS 1.0\r\n17\r\nKing Arthur\r\nKing Arthur\r\n50\r\n45\r\n1\r\n2\r\n");
        auto before = kingdom_files(kingdom);
        Door door(kingdom, Setup::null_stdin, c.args);
        ExitStatus end = door.wait_exit();
        ASSERT_TRUE(end.finished) << c.what;
        EXPECT_EQ(end.code, 1) << c.what;
        std::string log = kingdom.read("sysmsgs.vd2");
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(log.find("played Valdremor"), std::string::npos) << c.what << "\n" << log;
        EXPECT_TRUE(kingdom_files(kingdom) == before) << c.what << ": the kingdom was touched";
    }
}

TEST(Launch, Door32SysRawTelnetSocketWithTelnetOption) {
    KingdomDir kingdom;
    write_text(kingdom.dir / "node5" / "door32.sys",
               "2\r\n3\r\n38400\r\nLauncher 1.0\r\n9\r\nTristan of Lyonesse\r\nTristan\r\n50\r\n45\r\n1\r\n5\r\n");
    Door door(kingdom, Setup::socket_by_drop_file, {"--seed=7", "--telnet", "node5/door32.sys"});
    const std::string offer = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";
    ASSERT_TRUE(door.wait_for(offer)) << door.transcript << door.stderr_text;
    door.send("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03");  // DO ECHO, DO SGA, WILL SGA
    new_noble_marches_north(door);
    EXPECT_EQ(saved_noble(kingdom, "Tristan").location, "M4");
    EXPECT_EQ(count_of(door.transcript, offer), 1u);
}

} // namespace
} // namespace vd::e2e

namespace vd::e2e {
namespace {

namespace fs = std::filesystem;

int run_command(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// cmake --install into a temporary prefix, then the installed tree is moved
// to another prefix: the sysop tool finds the sample kingdom beside itself
// (and fails without it: nothing falls back to the source or build tree),
// and the installed door plays a whole visit.
TEST(Install, InstalledTreeWorksWhereverItIsMoved) {
    KingdomDir scratch;
    fs::path first = scratch.dir / "prefix";
    ASSERT_EQ(run_command(std::string(VD_CMAKE_COMMAND) + " --install " + VD_BUILD_DIR + " --prefix " +
                          first.string()),
              0);
    for (const char* file : {"bin/valdremor", "bin/valdremor-sysop", "share/valdremor/vd2/textmsg.vdl",
                             "share/valdremor/source/counties.txt", "share/man/man6/valdremor.6",
                             "share/man/man8/valdremor-sysop.8"})
        EXPECT_TRUE(fs::exists(first / file)) << file;
    // Installed stripped: no symbol table, and smaller than the build's copy
    // with its debug information (a fraction of it in a release build).
    for (const char* program : {"valdremor", "valdremor-sysop"}) {
        std::ifstream in(first / "bin" / program, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(".symtab"), std::string::npos) << program << " was installed unstripped";
        EXPECT_LT(bytes.size(), fs::file_size(fs::path(VD_BUILD_DIR) / program)) << program;
    }
    fs::path moved = scratch.dir / "elsewhere" / "opt";
    fs::create_directories(moved.parent_path());
    fs::rename(first, moved);
    std::string sysop = (moved / "bin" / "valdremor-sysop").string();

    KingdomDir kingdom;
    fs::remove_all(kingdom.dir / "vd2");
    fs::rename(moved / "share" / "valdremor", moved / "share" / "hidden");
    EXPECT_NE(run_command("cd / && env -u VALDREMOR_DATA " + sysop + " new-kingdom " + kingdom.dir.string()), 0);
    fs::rename(moved / "share" / "hidden", moved / "share" / "valdremor");
    ASSERT_EQ(run_command("cd / && env -u VALDREMOR_DATA " + sysop + " new-kingdom " + kingdom.dir.string()), 0);
    EXPECT_EQ(run_command(sysop + " check " + (kingdom.dir / "vd2").string()), 0);
    EXPECT_EQ(run_command(sysop + " --version"), 0);

    write_text(kingdom.dir / "DORINFO1.DEF", dorinfo("COM1", "Gawain", "Orkney"));
    Door door(kingdom, Setup::stdio_pty, {"--seed=7", "DORINFO1.DEF"}, {}, (moved / "bin" / "valdremor").string());
    new_noble_marches_north(door);
    EXPECT_EQ(saved_noble(kingdom, "Gawain Orkney").location, "M4");
}

} // namespace
} // namespace vd::e2e
