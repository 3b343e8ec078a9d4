// The caller's line over real descriptors: output waits for the flush and
// leaves in one write, input keeps every byte value, a flood is capped, each
// kind of hang-up is carrier loss, a line that stops draining is reported as
// stalled after the limit, and a terminal line is raw only while in use.
#include <gtest/gtest.h>

#include <csignal>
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
    const char bytes[] = {'\0', 'x', '\x7f', '\x80', '\xff'};
    ASSERT_EQ(write(s.caller, bytes, sizeof bytes), 5);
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

TEST(FdLine, EveryKindOfHangUpIsCarrierLoss) {
    RealClock clock;
    {
        SocketPair s;  // the caller's socket closes
        FdLine line(clock, s.door, s.door);
        EXPECT_TRUE(line.carrier());
        s.close_caller();
        EXPECT_FALSE(line.carrier());
        EXPECT_EQ(line.wait_fd(), -1);
        line.transmit("bye", 3);
        EXPECT_EQ(line.flush(5.0), FlushResult::hung_up);
    }
    {
        SocketPair s;  // a write finds the far end gone before any read does
        FdLine line(clock, s.door, s.door);
        s.close_caller();
        line.transmit("bye", 3);
        EXPECT_EQ(line.flush(5.0), FlushResult::hung_up);
        EXPECT_FALSE(line.carrier());
    }
    {
        Pty pty;  // the pseudo-terminal's master side closes
        ASSERT_TRUE(pty.ok());
        auto line = FdLine::open_tty(clock, pty.slave_path);
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->carrier());
        pty.close_master();
        EXPECT_FALSE(line->carrier());
    }
    {
        int in[2], out[2];  // standard input at end of file
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        FdLine line(clock, in[0], out[1]);
        EXPECT_TRUE(line.carrier());
        close(in[1]);
        EXPECT_FALSE(line.carrier());
        for (int fd : {in[0], out[0], out[1]}) close(fd);
    }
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
