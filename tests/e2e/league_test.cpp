// Two kingdoms in a league, each behind its own binkd on the loopback: a
// pigeon written at D on the member crosses one binkd session to the hub and
// is read there at arrival, and the standings go both ways into each side's
// rankings. Skipped, saying so, where binkd is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kingdom/kingdom_files.h"
#include "records/player.h"
#include "tests/e2e/door_process.h"

namespace vd::e2e {
namespace {

namespace fs = std::filesystem;

std::string binkd_path() {
    std::vector<std::string> dirs = {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"};
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        for (std::size_t at = 0; at <= all.size();) {
            std::size_t end = all.find(':', at);
            if (end == std::string::npos) end = all.size();
            dirs.push_back(all.substr(at, end - at));
            at = end + 1;
        }
    }
    for (const std::string& dir : dirs)
        if (!dir.empty() && access((dir + "/binkd").c_str(), X_OK) == 0) return dir + "/binkd";
    return "";
}

// A loopback port nobody listens on now (an unprivileged one the kernel picks).
int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Waits until something listens on the loopback port (at most 15 seconds).
bool listening(int port) {
    for (int i = 0; i < 300; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        if (up) return true;
        usleep(50000);
    }
    return false;
}

struct Finished {
    int code = -1;
    std::string output;
};

// Runs a program to its end (at most `timeout` seconds), its output captured.
Finished run(const std::vector<std::string>& args, double timeout = 30) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        dup2(pipe_fds[1], 1);
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    Finished r;
    char buffer[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    for (;;) {
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) {
            r.output.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) r.output.append(buffer, static_cast<std::size_t>(n));
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            r.output += "\n(killed at the deadline)";
            break;
        }
        usleep(20000);
    }
    close(pipe_fds[0]);
    return r;
}

// One BBS of the league: a kingdom, its mailer's directories and config.
struct Bbs {
    Bbs(const std::string& kingdom_name, const std::string& address, const std::string& ruler_name)
        : name(kingdom_name), ftn(address) {
        for (const char* d : {"outb", "in", "in-nonsecure", "in-temp"}) fs::create_directories(home.dir / "mail" / d);
        // The sample King, renamed so that the two kingdoms' rulers differ.
        std::vector<std::uint8_t> roster;
        if (read_whole_file(home.dir / "vd2/users.vdl", roster) && roster.size() >= kPlayerRecordSize) {
            PlayerRecord king = decode_player(roster.data());
            king.noble_name = ruler_name;
            encode_player(king, roster.data());
            std::string error;
            replace_file(home.dir / "vd2/users.vdl", roster, error);
        }
        home.write_dorinfo(1);
    }
    fs::path mail(const char* sub) const { return home.dir / "mail" / sub; }

    // binkd's node and outbound settings, as the README shows them.
    void write_binkd_config(int own_port, const Bbs& peer, int peer_port) const {
        std::ofstream out(mail("binkd.cfg"));
        out << "domain fidonet " << mail("outb").string() << " " << ftn.substr(0, ftn.find(':')) << "\n"
            << "address " << ftn << "@fidonet\n"
            << "sysname \"" << name << "\"\nsysop \"Test\"\nlocation \"Loopback\"\nnodeinfo 115200,TCP,BINKP\n"
            << "iport " << own_port << "\noport " << peer_port << "\n"
            << "inbound " << mail("in").string() << "\n"
            << "inbound-nonsecure " << mail("in-nonsecure").string() << "\n"
            << "temp-inbound " << mail("in-temp").string() << "\n"
            << "log " << mail("binkd.log").string() << "\nloglevel 4\n"
            << "pid-file " << mail("binkd.pid").string() << "\n"
            << "node " << peer.ftn << "@fidonet 127.0.0.1:" << peer_port << " league-secret\n";
    }

    Finished sysop(std::vector<std::string> args) const {
        args.insert(args.begin(), VD_SYSOP_BINARY);
        return run(args);
    }

    KingdomDir home;
    std::string name, ftn;
};

// Plays one visit of the sample King to the Camelot menu, runs `play`, quits.
template <class F>
void visit(const Bbs& bbs, F play) {
    Door door(bbs.home, Setup::socket);
    play(door);
    door.send("x");
    EXPECT_TRUE(door.wait_for("Returning you to your BBS")) << door.transcript;
    ExitStatus end = door.wait_exit();
    EXPECT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0) << door.stderr_text;
}

// Answers "Press a Key" until `text` has been shown (the arrival's screens
// come before the pigeons).
bool keys_until(Door& door, const std::string& text) {
    std::size_t from = door.transcript.size(), answered = from;
    for (int i = 0; i < 1500; ++i) {
        if (door.transcript.find(text, from) != std::string::npos) return door.wait_for(text);
        std::size_t prompt = door.transcript.find("Press a Key <<*>>", answered);
        if (prompt != std::string::npos) {
            answered = prompt + 1;
            door.send("\r");
        }
        door.pump(20);
    }
    return false;
}

// R to the end: the rankings, then the league's page.
std::string league_page(Door& door) {
    door.send("r");
    EXPECT_TRUE(door.wait_for("ROYAL PECKING ORDER")) << door.transcript;
    std::size_t from = door.transcript.size();
    EXPECT_TRUE(door.reach_menu()) << door.transcript;
    std::string shown = door.transcript.substr(from);
    std::size_t page = shown.find("The League of Kingdoms");
    EXPECT_NE(page, std::string::npos) << shown;
    return page == std::string::npos ? "" : shown.substr(page);
}

class League : public ::testing::Test {
protected:
    void SetUp() override {
        binkd = binkd_path();
        if (binkd.empty()) GTEST_SKIP() << "binkd is not installed (apt-get install binkd): the league's mailer test needs it";
    }
    void TearDown() override {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    // The hub's binkd answers calls; the member calls it once and hangs up
    // when both sides have sent everything.
    void start_server(const Bbs& hub, int port) {
        server = fork();
        if (server == 0) {
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            execl(binkd.c_str(), binkd.c_str(), "-s", hub.mail("binkd.cfg").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // A poll before the server listens would find nobody and give up.
        ASSERT_TRUE(listening(port)) << hub.home.read("mail/binkd.log");
    }
    void one_session(const Bbs& member, const Bbs& hub) {
        Finished poll = run({binkd, "-p", "-P", hub.ftn, member.mail("binkd.cfg").string()}, 60);
        ASSERT_EQ(poll.code, 0) << poll.output << member.home.read("mail/binkd.log") << hub.home.read("mail/binkd.log");
    }

    std::string binkd;
    pid_t server = -1;
};

TEST_F(League, APigeonAndTheStandingsCrossTwoBinkdNodes) {
    Bbs hub("Lyonesse", "1:2/1", "Arthur"), member("Avalon", "1:2/2", "Percival");
    int hub_port = free_port(), member_port = free_port();
    hub.write_binkd_config(hub_port, member, member_port);
    member.write_binkd_config(member_port, hub, hub_port);
    for (const Bbs* b : {&hub, &member}) {
        std::vector<std::string> init = {"league",
                                         "init",
                                         b->home.dir.string(),
                                         "--name=" + b->name,
                                         "--address=" + b->ftn,
                                         "--outbound=" + b->mail("outb").string(),
                                         "--inbound=" + b->mail("in").string()};
        if (b == &member) init.push_back("--hub=" + hub.ftn);
        Finished r = b->sysop(init);
        ASSERT_EQ(r.code, 0) << r.output;
    }

    // A visit on the member writes to the hub's King.
    visit(member, [](Door& door) {
        ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;
        door.send("d");
        ASSERT_TRUE(door.wait_for("@KINGDOM")) << door.transcript;
        door.send("king arthur@lyonesse\r");
        ASSERT_TRUE(door.wait_for("Enter line 1 : ")) << door.transcript;
        door.send("Hail, cousin, from over the sea!\r");
        for (const char* prompt : {"Enter line 2 : ", "Enter line 3 : ", "Enter line 4 : "}) {
            ASSERT_TRUE(door.wait_for(prompt)) << door.transcript;
            door.send("\r");
        }
        ASSERT_TRUE(door.wait_for("Is this alright")) << door.transcript;
        door.send("y");
        ASSERT_TRUE(door.wait_for("The carrier pigeon is on its way.")) << door.transcript;
        ASSERT_TRUE(door.reach_menu()) << door.transcript;
    });

    // Send, one binkd session, receive.
    Finished sent = member.sysop({"league", "send", member.home.dir.string()});
    ASSERT_EQ(sent.code, 0) << sent.output;
    EXPECT_NE(sent.output.find("1 pigeon"), std::string::npos) << sent.output;
    ASSERT_NO_FATAL_FAILURE(start_server(hub, hub_port));
    ASSERT_NO_FATAL_FAILURE(one_session(member, hub));
    Finished received = hub.sysop({"league", "receive", hub.home.dir.string()});
    ASSERT_EQ(received.code, 0) << received.output << hub.home.read("mail/binkd.log");
    EXPECT_NE(received.output.find("applied packet 1 from Avalon (1:2/2)"), std::string::npos) << received.output;
    // The mailer deleted what it sent, as the flow entry asked.
    EXPECT_TRUE(fs::is_empty(member.mail("outb"))) << member.home.read("mail/binkd.log");

    // The hub's King reads the pigeon at arrival, signed with Avalon's name,
    // and the league page lists the member's ruler.
    visit(hub, [](Door& door) {
        ASSERT_TRUE(keys_until(door, "*** A CARRIER PIGEON HATH ARRIVED ***")) << door.transcript;
        ASSERT_TRUE(door.wait_for("Hail, cousin, from over the sea!")) << door.transcript;
        ASSERT_TRUE(door.wait_for("King Percival@Avalon")) << door.transcript;
        ASSERT_TRUE(door.wait_for("(S)ave or (D)elete?")) << door.transcript;
        door.send("d");
        ASSERT_TRUE(door.reach_menu()) << door.transcript;
        std::string page = league_page(door);
        EXPECT_NE(page.find("Lyonesse"), std::string::npos) << page;
        EXPECT_NE(page.find("Avalon            King Percival"), std::string::npos) << page;
    });

    // The hub sends back; the member's next call fetches it.
    Finished back = hub.sysop({"league", "send", hub.home.dir.string()});
    ASSERT_EQ(back.code, 0) << back.output;
    ASSERT_NO_FATAL_FAILURE(one_session(member, hub));
    Finished home = member.sysop({"league", "receive", member.home.dir.string()});
    ASSERT_EQ(home.code, 0) << home.output << member.home.read("mail/binkd.log");
    visit(member, [](Door& door) {
        ASSERT_TRUE(door.reach_menu()) << door.transcript;
        std::string page = league_page(door);
        EXPECT_NE(page.find("Lyonesse          King Arthur"), std::string::npos) << page;
    });
}

} // namespace
} // namespace vd::e2e
