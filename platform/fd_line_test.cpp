// The caller's line over real descriptors: output waits for the flush and
// leaves in one write, input keeps every byte value, a flood is capped, each
// kind of hang-up is carrier loss, a line that stops draining is reported as
// stalled after the limit, and a terminal line is raw only while in use.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/wait.h>

#include "platform/fd_line.h"
#include "platform/poll_waiter.h"
#include "platform/real_clock.h"
#include "platform/signals.h"
#include "platform/test_support.h"

namespace vd {
namespace {

using test::drain;
using test::Pty;

struct SocketPair {
    int door = -1, caller = -1;
    SocketPair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            door = fds[0];
            caller = fds[1];
        }
    }
    ~SocketPair() {
        if (door >= 0) close(door);
        close_caller();
    }
    void close_caller() {
        if (caller >= 0) close(caller);
        caller = -1;
    }
};

TEST(FdLine, OutputWaitsForTheFlushAndLeavesInOneWrite) {
    SocketPair s;
    RealClock clock;
    FdLine line(clock, s.door, s.door);
    std::string screen;
    for (int i = 0; i < 3000; ++i) screen.push_back(static_cast<char>('A' + i % 26));
    for (char c : screen) line.transmit(&c, 1);
    EXPECT_EQ(line.pending_output(), 3000u);
    EXPECT_EQ(drain(s.caller, 20), "");
    EXPECT_EQ(line.flush(5.0), FlushResult::drained);
    EXPECT_EQ(line.pending_output(), 0u);
    EXPECT_EQ(line.counters().writes, 1);
    EXPECT_EQ(drain(s.caller), screen);
    EXPECT_EQ(line.flush(5.0), FlushResult::drained);  // nothing queued: no write
    EXPECT_EQ(line.counters().writes, 1);
}

TEST(FdLine, InputKeepsEveryByteValueAndPeekDoesNotTake) {
    SocketPair s;
    RealClock clock;
    FdLine line(clock, s.door, s.door);
    EXPECT_EQ(line.peek(), -1);
    // On a socket a 255 arrives doubled, as telnet sends it.
    const char bytes[] = {'\0', 'x', '\x7f', '\x80', '\xff', '\xff'};
    ASSERT_EQ(write(s.caller, bytes, sizeof bytes), 6);
    pollfd p{line.wait_fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    EXPECT_EQ(line.peek(), 0);
    EXPECT_EQ(line.peek(), 0);
    std::vector<int> got;
    while (line.peek() >= 0) got.push_back(line.receive());
    EXPECT_EQ(got, (std::vector<int>{0, 'x', 0x7F, 0x80, 0xFF}));
    EXPECT_TRUE(line.carrier());
}

TEST(FdLine, AFloodIsCappedAndTheRestDropped) {
    SocketPair s;
    RealClock clock;
    FdLine line(clock, s.door, s.door);
    const std::size_t total = 4 * FdLine::kInputCap;
    std::string chunk(8192, '\xee');
    std::size_t sent = 0;
    for (int round = 0; round < 100000 && (sent < total || line.counters().dropped_input +
                                                               static_cast<long>(line.buffered_input()) <
                                                               static_cast<long>(total));
         ++round) {
        if (sent < total) {
            ssize_t n = send(s.caller, chunk.data(), std::min(chunk.size(), total - sent), MSG_DONTWAIT);
            if (n > 0) sent += static_cast<std::size_t>(n);
        }
        line.carrier();  // reads ahead, as every put_text does
    }
    EXPECT_EQ(line.buffered_input(), FdLine::kInputCap);
    EXPECT_EQ(line.counters().dropped_input, static_cast<long>(total - FdLine::kInputCap));
    EXPECT_EQ(line.peek(), 0xEE);
}

// One caller's line of each kind a BBS hands the door, with the caller's
// side that can hang up.
struct Channel {
    const char* name;
    std::unique_ptr<FdLine> line;
    std::function<void()> hang_up;
    std::vector<int> fds;  // closed at the end
    std::unique_ptr<SocketPair> socket;
    std::unique_ptr<Pty> pty;
    ~Channel() {
        line.reset();
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
};

std::unique_ptr<Channel> open_channel(Clock& clock, const std::string& kind) {
    auto c = std::make_unique<Channel>();
    if (kind == "socket") {
        c->socket = std::make_unique<SocketPair>();
        c->line = std::make_unique<FdLine>(clock, c->socket->door, c->socket->door);
        SocketPair* s = c->socket.get();
        c->hang_up = [s] { s->close_caller(); };
    } else if (kind == "pipe") {
        int in[2], out[2];  // standard input and output are pipes from the BBS
        if (pipe(in) != 0 || pipe(out) != 0) return nullptr;
        c->fds = {in[0], out[1], in[1], out[0]};
        c->line = std::make_unique<FdLine>(clock, in[0], out[1]);
        Channel* raw = c.get();
        c->hang_up = [raw] {
            for (int i : {2, 3}) {
                close(raw->fds[static_cast<std::size_t>(i)]);
                raw->fds[static_cast<std::size_t>(i)] = -1;
            }
        };
    } else {
        c->pty = std::make_unique<Pty>();
        if (!c->pty->ok()) return nullptr;
        if (kind == "pty") c->line = std::make_unique<FdLine>(clock, c->pty->slave, c->pty->slave);
        else c->line = FdLine::open_tty(clock, c->pty->slave_path);  // --tty
        Pty* p = c->pty.get();
        c->hang_up = [p] { p->close_master(); };
    }
    c->name = kind == "socket" ? "socket" : kind == "pipe" ? "pipe" : kind == "pty" ? "pty" : "tty";
    return c;
}

// Whichever path meets the hang-up first, the line remembers it and reports
// it the same way on every kind of channel, and no wait blocks on it.
TEST(FdLine, AHangUpNoticedByAnyPathIsRememberedAndEndsEveryWait) {
    signal(SIGPIPE, SIG_IGN);  // as the door's signal layer does: a write to a closed pipe fails instead
    RealClock clock;
    NullConsole console;
    enum class First { read_ahead, carrier_check, write, wait };
    const char* first_names[] = {"read-ahead", "carrier check", "write", "wait"};
    for (std::string kind : {"socket", "pipe", "pty", "tty"}) {
        for (First first : {First::read_ahead, First::carrier_check, First::write, First::wait}) {
            auto c = open_channel(clock, kind);
            ASSERT_TRUE(c && c->line);
            SCOPED_TRACE(std::string(c->name) + ", noticed first by the " +
                         first_names[static_cast<int>(first)]);
            FdLine& line = *c->line;
            PollWaiter waiter(clock, &console, &line);
            EXPECT_TRUE(line.carrier());
            EXPECT_FALSE(line.hung_up_noticed());
            c->hang_up();
            switch (first) {
            case First::read_ahead: EXPECT_EQ(line.peek(), -1); break;
            case First::carrier_check: EXPECT_FALSE(line.carrier()); break;
            case First::write:
                line.transmit("bye", 3);
                EXPECT_EQ(line.flush(5.0), FlushResult::hung_up);
                break;
            case First::wait: break;  // the wait's own read-ahead meets it
            }
            double start = clock.now();
            waiter.wait(start + 3.0);
            EXPECT_LT(clock.now() - start, 0.5) << "the wait blocked on a hung-up line";
            EXPECT_TRUE(line.hung_up_noticed());
            EXPECT_FALSE(line.carrier());
            EXPECT_EQ(line.peek(), -1);
            EXPECT_GE(line.wait_fd(), 0) << "the line stays in the poll set";
            line.transmit("more", 4);
            EXPECT_EQ(line.flush(5.0), FlushResult::hung_up);
            start = clock.now();
            waiter.wait(start + 3.0);  // nor does any later wait
            EXPECT_LT(clock.now() - start, 0.5);
        }
    }
    signal(SIGPIPE, SIG_DFL);
}

TEST(FdLine, ALineThatStopsDrainingIsReportedStalledAfterTheLimit) {
    SocketPair s;
    int small = 4096;
    setsockopt(s.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(s.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    RealClock clock;
    FdLine line(clock, s.door, s.door);
    std::string lots(1 << 20, 'y');
    line.transmit(lots.data(), lots.size());
    double start = clock.now();
    EXPECT_EQ(line.flush(0.3), FlushResult::stalled);
    double took = clock.now() - start;
    EXPECT_GE(took, 0.29);
    EXPECT_LT(took, 3.0);
    std::size_t left = line.pending_output();
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, lots.size());
    EXPECT_TRUE(line.carrier());  // stalled is not hung up
}

TEST(FdLine, ATerminalLineIsRawOnlyWhileInUseAndSharedDescriptorsStayBlocking) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    termios before{};
    tcgetattr(pty.slave, &before);
    RealClock clock;
    {
        FdLine line(clock, pty.slave, pty.slave);  // as standard input/output
        termios during{};
        tcgetattr(pty.slave, &during);
        EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
        EXPECT_EQ(during.c_oflag & OPOST, 0u);
        EXPECT_EQ(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0);
        ASSERT_EQ(write(pty.master, "k\r", 2), 2);
        pollfd p{line.wait_fd(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1);
        EXPECT_EQ(line.receive(), 'k');
        EXPECT_EQ(line.receive(), '\r');  // no CR to LF mapping
        line.transmit("A\r\n", 3);
        EXPECT_EQ(line.flush(5.0), FlushResult::drained);
        EXPECT_EQ(drain(pty.master), "A\r\n");  // no echo of "k", no output processing
    }
    termios after{};
    tcgetattr(pty.slave, &after);
    EXPECT_TRUE(test::same_modes(before, after));
}

TEST(PollWaiter, SleepsUntilTheDeadlineOrInput) {
    SocketPair s;
    RealClock clock;
    FdLine line(clock, s.door, s.door);
    NullConsole console;
    PollWaiter waiter(clock, &console, &line);
    double start = clock.now();
    waiter.wait(start + 0.2);
    EXPECT_GE(clock.now() - start, 0.19);
    EXPECT_LT(clock.now() - start, 1.5);
    ASSERT_EQ(write(s.caller, "k", 1), 1);
    start = clock.now();
    waiter.wait(start + 10.0);
    EXPECT_LT(clock.now() - start, 1.0);
    // The key now sits in the line's read-ahead (a carrier check took it),
    // out of poll()'s sight: the wait must not sleep on it.
    EXPECT_TRUE(line.carrier());
    start = clock.now();
    waiter.wait(start + 10.0);
    EXPECT_LT(clock.now() - start, 1.0);
    EXPECT_EQ(line.receive(), 'k');
    EXPECT_FALSE(waiter.hangup_signalled());
}

// In a child process, since the hang-up flag stays raised for the process.
TEST(PollWaiter, HangUpSignalEndsAWaitWithoutDeadlineOnce) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        install_signal_layer();
        RealClock clock;
        PollWaiter waiter(clock, nullptr, nullptr);
        alarm(10);  // a wait that never ends kills the child
        waiter.wait(-1.0);
        bool woke = waiter.hangup_signalled() && clock.now() < 5.0;
        // Later waits (the farewell's) block again rather than spin.
        double before = clock.now();
        waiter.wait(before + 0.3);
        bool blocked = clock.now() - before >= 0.25;
        _exit(woke && blocked ? 0 : 1);
    }
    usleep(200 * 1000);
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace vd
