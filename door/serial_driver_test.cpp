// The built-in serial driver on the emulated PC: the register values it
// programs, its rings, XON/XOFF in both directions, a shared interrupt line,
// the failures of open, and what close and the exit handler leave behind.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "door/dropfile.h"
#include "door/serial_driver.h"
#include "platform/emulated_pc.h"
#include "platform/poll_waiter.h"
#include "platform/real_clock.h"
#include "platform/uart_wire.h"

namespace vd {
namespace {

// Drives the serial driver from both ends: the test calls the port functions as the program would
// and plays the remote side through the emulated UART's wire calls. Rig holds one emulated PC and
// one driver on it, and pc.update() after a wire event lets the machine act on it. Holding the
// transmitter freezes bytes in the UART, so that ring contents and sending order can be checked.
// The last test replaces the wire calls with a socket pair and real time.
constexpr std::uint16_t kCom1 = 0x3F8, kCom3 = 0x3E8;
constexpr std::uint8_t kIrq4Vector = 0x0C;

struct Rig {
    EmulatedPc pc;
    // Declared after pc because it keeps a reference to it: members are destroyed in reverse
    // order, so the driver's destructor can still reach the hardware while it closes ports.
    SerialDriver driver{pc};
    Uart8250& com1 = pc.uart(kCom1);

    int open(int port = 1, bool flow = true, bool raise = true) {
        // The receive ring is the smallest that open_port accepts, which puts the high-water mark
        // at 85 and keeps the byte counts in the tests short.
        int result = open_port(driver, port, 2400, kParityNone, 3, kOneStopBit, 128, 2048, raise);
        if (result > 0 && flow) port_set_flow(driver, port, true);
        return result;
    }
    void receive(Uart8250& u, std::string_view bytes) {
        for (char c : bytes) {
            u.wire_receive(static_cast<std::uint8_t>(c));
            // Updating after each byte lets the service fetch it before the next one reaches the
            // UART's receive register.
            pc.update();
        }
    }
    void put(int port, std::string_view bytes) {
        // A failed ASSERT in a helper returns from the helper only, so the calling test carries on
        // after it.
        for (char c : bytes) ASSERT_EQ(port_put(driver, port, static_cast<std::uint8_t>(c)), 0);
    }
    std::string get_all(int port) {
        std::string got;
        // Received bytes come back as 0 to 255, so a negative result can only mean that the ring
        // is empty and a NUL byte does not end the loop.
        for (int c; (c = port_get(driver, port)) >= 0;) got.push_back(static_cast<char>(c));
        return got;
    }
    // Lets the line send everything the UART will give it.
    std::string clock_out(Uart8250& u) {
        while (u.wire_clock_out()) pc.update();
        return u.wire_take_transmitted();
    }
};

TEST(SerialDriver, OpenProgramsTheUartAndTheController) {
    Rig r;
    ASSERT_EQ(r.open(), 1);
    // 115200 / 2400 = 48.
    EXPECT_EQ(r.com1.divisor(), 48);
    EXPECT_EQ(r.com1.line_control(), 0x03);
    EXPECT_EQ(r.com1.modem_control(), kMcrOut2 | kMcrDtr | kMcrRts);
    EXPECT_EQ(r.pc.in(kCom1 + uart_reg::kIer), 0x0F);
    EXPECT_EQ(r.pc.pic().mask() & 0x10, 0) << "IRQ 4 unmasked";
    EXPECT_EQ(r.pc.pic().mask() & 0x08, 0x08) << "IRQ 3 left as the BIOS had it";
    EXPECT_NE(r.pc.get_vector(kIrq4Vector).entry, nullptr);
    // 128 * 2 / 3 = 85 in whole numbers.
    EXPECT_EQ(r.driver.table[0]->high_water, 85);

    // The door reads the speed back from the UART the driver set.
    Visit v;
    v.dev.hw = &r.pc;
    read_uart_settings(v, 1, 0);
    EXPECT_EQ(v.st.baud_rate, 2400);
    // Reading the speed back must leave the line-control register as it was, with the divisor
    // latch bit clear.
    EXPECT_EQ(r.com1.line_control(), 0x03);
}

TEST(SerialDriver, OpenFailuresLeaveNothingBehind) {
    struct Case {
        const char* what;
        int port;
        long baud;
        int parity, word, stop, rx, tx;
    } cases[] = {
        {"port 0", 0, 2400, 0, 3, 0, 128, 2048},
        {"port 5", 5, 2400, 0, 3, 0, 128, 2048},
        {"receive ring of 127", 1, 2400, 0, 3, 0, 127, 2048},
        {"transmit ring of 63", 1, 2400, 0, 3, 0, 128, 63},
        {"parity 10h", 1, 2400, 0x10, 3, 0, 128, 2048},
        {"word length 4", 1, 2400, 0, 4, 0, 128, 2048},
        {"stop bits 2", 1, 2400, 0, 3, 2, 128, 2048},
        {"no speed", 1, 0, 0, 3, 0, 128, 2048},
        {"receive ring past 16 bits", 1, 2400, 0, 3, 0, 65536, 2048},
        {"transmit ring past 16 bits", 1, 2400, 0, 3, 0, 128, 65536},
        {"receive ring of INT_MAX", 1, 2400, 0, 3, 0, 2147483647, 2048},
    };
    for (const Case& c : cases) {
        // A new machine for each row, so one failure cannot hide what another left behind. The
        // ring-size and port rows fail before the vector is changed; the parity, word, stop and
        // speed rows fail inside configure_port and so exercise the undo in open_port.
        Rig r;
        std::uint8_t mask = r.pc.pic().mask();
        EXPECT_EQ(open_port(r.driver, c.port, c.baud, c.parity, c.word, c.stop, c.rx, c.tx, true), -1) << c.what;
        for (auto& slot : r.driver.table) EXPECT_EQ(slot, nullptr) << c.what;
        EXPECT_EQ(r.pc.get_vector(kIrq4Vector), InterruptVector{}) << c.what;
        EXPECT_EQ(r.pc.pic().mask(), mask) << c.what;
        EXPECT_FALSE(r.driver.exit_handler_registered) << c.what;
    }
    {
        Rig widest;
        ASSERT_EQ(open_port(widest.driver, 1, 2400, 0, 3, 0, 65535, 65535, true), 1);
        // 65535 * 2 = 131070, and a third of that is 43690: the largest ring allowed stays far
        // from overflowing an int.
        EXPECT_EQ(widest.driver.table[0]->high_water, 43690);
    }
    Rig r;
    ASSERT_EQ(r.open(), 1);
    EXPECT_EQ(r.open(), -1) << "a port already open";
    EXPECT_EQ(port_get(r.driver, 2), -1) << "a port never opened";
    EXPECT_EQ(close_port(r.driver, 2, false), -1);
}

TEST(SerialDriver, CloseKeepsOrDropsDtrAndPutsTheOldVectorBack) {
    for (bool drop : {false, true}) {
        Rig r;
        // The unary plus turns the lambda into a plain function pointer, which the comparison
        // after the close needs to recognise the old handler.
        InterruptVector bios{+[](void*) {}, nullptr};
        r.pc.set_vector(kIrq4Vector, bios);
        ASSERT_EQ(r.open(), 1);
        EXPECT_EQ(close_port(r.driver, 1, drop), 0);
        // OUT2 is expected to be gone even when DTR and RTS stay.
        EXPECT_EQ(r.com1.modem_control(), drop ? 0 : (kMcrDtr | kMcrRts)) << drop;
        EXPECT_EQ(r.pc.pic().mask() & 0x10, 0x10) << drop;
        EXPECT_EQ(r.pc.get_vector(kIrq4Vector), bios) << drop;
        EXPECT_EQ(r.driver.table[0], nullptr);
    }
    Rig lowered;
    // Opened with OUT2 alone, so masking with the DTR and RTS bits leaves 0.
    ASSERT_EQ(lowered.open(1, true, false), 1);
    close_port(lowered.driver, 1, false);
    EXPECT_EQ(lowered.com1.modem_control(), 0) << "DTR and RTS were never raised";
}

TEST(SerialDriver, TheExitHandlerClosesEveryPortWithDtrDropped) {
    EmulatedPc pc;
    {
        // The inner scope destroys the driver while the PC lives on, so the checks below see what
        // the destructor wrote.
        SerialDriver driver(pc);
        ASSERT_EQ(open_port(driver, 1, 9600, 0, 3, 0, 128, 2048, true), 1);
        ASSERT_EQ(open_port(driver, 2, 9600, 0, 3, 0, 128, 2048, true), 2);
        EXPECT_EQ(pc.uart(0x2F8).modem_control(), kMcrOut2 | kMcrDtr | kMcrRts);
    }
    EXPECT_EQ(pc.uart(kCom1).modem_control(), 0);
    EXPECT_EQ(pc.uart(0x2F8).modem_control(), 0);
    // 0x18 covers both lines, 0x10 for port 1 and 0x08 for port 2.
    EXPECT_EQ(pc.pic().mask() & 0x18, 0x18);
    EXPECT_EQ(pc.get_vector(0x0B), InterruptVector{});
    EXPECT_EQ(pc.get_vector(kIrq4Vector), InterruptVector{});
}

TEST(SerialDriver, RingsCarryBytesBothWaysAndAFullRingDrops) {
    Rig r;
    // Flow control stays off here, or the 86th byte received would add an XOFF to the transmitted
    // bytes.
    ASSERT_EQ(r.open(1, false), 1);
    r.put(1, "Hail, traveller");
    EXPECT_EQ(r.com1.wire_take_transmitted(), "Hail, traveller");
    EXPECT_EQ(port_output_count(r.driver, 1), 0);

    std::string typed;
    for (int i = 0; i < 200; ++i) typed.push_back(static_cast<char>('A' + i % 26));
    r.receive(r.com1, typed);
    EXPECT_EQ(port_peek(r.driver, 1), 'A');
    // 200 bytes meet 128 slots: the first 128 survive and the last 72 are dropped, so older input
    // is not overwritten.
    EXPECT_EQ(r.get_all(1), typed.substr(0, 128)) << "what found the ring full is lost";
    r.receive(r.com1, "xyz");
    port_flush_input(r.driver, 1);
    EXPECT_EQ(port_peek(r.driver, 1), -1);
    r.receive(r.com1, "ok");
    EXPECT_EQ(r.get_all(1), "ok");

    // A line that does not drain: the ring fills and refuses.
    r.com1.set_hold_transmit(true);
    int queued = 0;
    while (port_put(r.driver, 1, 'z') == 0) ++queued;
    // The first byte moves on to the shift register and the second waits in the holding register;
    // only the 2048 after them occupy ring slots.
    EXPECT_EQ(queued, 2048 + 2) << "the ring plus the holding and shift registers";
    EXPECT_EQ(port_output_count(r.driver, 1), 2048);
    EXPECT_EQ(r.clock_out(r.com1), std::string(2050, 'z'));
    EXPECT_EQ(port_output_count(r.driver, 1), 0);
}

// XOFF holds the remote once 85 wait and another arrives; XON lets it go
// when the game has read the ring down to a third (42), and the next
// filling holds it again.
TEST(SerialDriver, XoffHoldsTheRemoteAtTheMarkAndXonReleasesItAtAThird) {
    Rig r;
    ASSERT_EQ(r.open(), 1);
    r.receive(r.com1, std::string(85, 'k'));
    EXPECT_EQ(r.com1.wire_take_transmitted(), "") << "85 waiting, nothing more arrived yet";
    r.receive(r.com1, "k");
    EXPECT_EQ(r.com1.wire_take_transmitted(), "\x13");
    r.receive(r.com1, std::string(30, 'k'));
    EXPECT_EQ(r.com1.wire_take_transmitted(), "") << "sent once while the remote is held";
    for (int i = 0; i < 116 - 43; ++i) ASSERT_EQ(port_get(r.driver, 1), 'k');
    EXPECT_EQ(r.com1.wire_take_transmitted(), "") << "43 still waiting";
    ASSERT_EQ(port_get(r.driver, 1), 'k');
    EXPECT_EQ(r.com1.wire_take_transmitted(), "\x11");
    r.get_all(1);
    EXPECT_EQ(r.com1.wire_take_transmitted(), "") << "one XON";
    r.receive(r.com1, std::string(86, 'k'));
    EXPECT_EQ(r.com1.wire_take_transmitted(), "\x13");
    // Without flow control the driver never holds the remote.
    Rig off;
    ASSERT_EQ(off.open(1, false), 1);
    off.receive(off.com1, std::string(120, 'k'));
    off.get_all(1);
    EXPECT_EQ(off.com1.wire_take_transmitted(), "");
}

TEST(SerialDriver, OurXoffNeverOverwritesACharacterInFlight) {
    Rig r;
    ASSERT_EQ(r.open(), 1);
    r.com1.set_hold_transmit(true);
    r.put(1, "abcdef");  // a in the shift register, b in the holding register
    r.receive(r.com1, std::string(86, 'k'));
    // The XOFF follows the two bytes already in the UART and overtakes the four still in the ring.
    EXPECT_EQ(r.clock_out(r.com1), "ab\x13" "cdef");

    // Also with the transmit ring all but full.
    Rig full;
    ASSERT_EQ(full.open(), 1);
    full.com1.set_hold_transmit(true);
    full.put(1, std::string(2049, 'z'));  // shift and holding registers, and 2047 in the ring
    full.receive(full.com1, std::string(86, 'k'));
    std::string sent = full.clock_out(full.com1);
    // 2049 characters plus one XOFF make 2050, so the XOFF took no character's place.
    EXPECT_EQ(sent.size(), 2050u) << "every character and the XOFF";
    EXPECT_EQ(sent.substr(0, 3), "zz\x13");
}

TEST(SerialDriver, RemoteXoffStopsOutputAndXonRestartsIt) {
    Rig r;
    ASSERT_EQ(r.open(), 1);
    r.com1.set_hold_transmit(true);
    r.put(1, "0123456789");
    r.receive(r.com1, "\x13");
    EXPECT_EQ(r.clock_out(r.com1), "01") << "what was in flight still goes";
    // Ten bytes less the two in the UART; the transmitter-empty interrupts found the port paused
    // and took nothing from the ring.
    EXPECT_EQ(port_output_count(r.driver, 1), 8);
    r.receive(r.com1, "\x11");
    // The transmitter went idle during the pause, so no interrupt was due and receive_character
    // itself had to start the next byte.
    EXPECT_TRUE(r.com1.shifting()) << "XON restarts at once";
    EXPECT_EQ(r.clock_out(r.com1), "23456789");
    // Flow control off: XOFF is only a character.
    port_set_flow(r.driver, 1, false);
    r.receive(r.com1, "\x13");
    r.put(1, "go");
    EXPECT_EQ(r.clock_out(r.com1), "go");
}

TEST(SerialDriver, XonAndXoffNeverReachTheGame) {
    struct Case {
        bool flow;
        std::string sent, got;
    } cases[] = {
        {true, "a\x13" "b\x11" "c", "abc"},
        {true, "\x93" "d\x91", "d"},  // compared on their low seven bits
        {false, "a\x13" "b\x11", "a\x13" "b\x11"},
    };
    for (const Case& c : cases) {
        Rig r;
        ASSERT_EQ(r.open(1, c.flow), 1);
        r.receive(r.com1, c.sent);
        EXPECT_EQ(r.get_all(1), c.got);
    }
}

TEST(SerialDriver, Port3SharesIrq4WithPort1AndOneInterruptServesBoth) {
    Rig r;
    ASSERT_EQ(r.open(1), 1);
    // Opened second, port 3 finds port 1's entry on the shared vector and keeps it as old_vector,
    // which lets run_entry pass the interrupt on.
    ASSERT_EQ(r.open(3), 3);
    Uart8250& com3 = r.pc.uart(kCom3);
    EXPECT_EQ(com3.divisor(), 48);
    long before = r.pc.interrupts_taken(4);
    // With interrupts held off both bytes are waiting before the first service runs, so a single
    // interrupt has to deal with two UARTs.
    r.pc.disable_interrupts();
    r.receive(r.com1, "1");
    r.receive(com3, "3");
    r.pc.enable_interrupts();
    EXPECT_EQ(r.pc.interrupts_taken(4) - before, 1);
    EXPECT_EQ(r.get_all(1), "1");
    EXPECT_EQ(r.get_all(3), "3");
    // The line fell again: each port alone is still heard.
    r.receive(r.com1, "a");
    r.receive(com3, "b");
    EXPECT_EQ(r.get_all(1), "a");
    EXPECT_EQ(r.get_all(3), "b");
}

TEST(SerialDriver, SettablePortsTakeTheCommandLineHardware) {
    Rig r;
    // Ports 1 and 2 are fixed; only 3 and 4 accept other hardware.
    EXPECT_EQ(set_port_hardware(r.driver, 1, 0x2E8, 0x08, 0x0B), -1);
    EXPECT_EQ(set_port_hardware(r.driver, 4, 0x2A0, 0, 0), 0);
    EXPECT_EQ(r.driver.ports[3].irq_mask, 0x08) << "0 keeps the default";
    // The base of 0 leaves the 0x2A0 from the call before in place.
    EXPECT_EQ(set_port_hardware(r.driver, 4, 0, 0x20, 0x0D), 0);
    EXPECT_EQ(r.driver.ports[3].base, 0x2A0);
    EXPECT_EQ(r.driver.ports[3].irq_mask, 0x20);
    EXPECT_EQ(r.driver.ports[3].vector, 0x0D);
    r.pc.wire_irq(0x2A0, 5);  // the card's jumper: IRQ 5, vector 0Dh
    ASSERT_EQ(r.open(4), 4);
    // Bit 0x20 is IRQ 5, so open_port used the mask set above and not the default 0x08.
    EXPECT_EQ(r.pc.pic().mask() & 0x20, 0);
    r.receive(r.pc.uart(0x2A0), "q");
    EXPECT_EQ(r.get_all(4), "q");
}

TEST(SerialDriver, ModemAndLineStatusAreKept) {
    Rig r;
    // Set before the open, because open_port reads the modem status once and that first reading is
    // what the next check sees.
    r.com1.set_modem_inputs(true, true, false, true);
    ASSERT_EQ(r.open(), 1);
    EXPECT_EQ(port_modem_status(r.driver, 1) & 0x80, 0x80);
    r.com1.set_modem_inputs(true, true, false, false);
    r.pc.update();
    // Bit 0x80 has gone with the carrier, and the change bit tells that it moved since the last
    // read.
    EXPECT_EQ(port_modem_status(r.driver, 1), kMsrCts | kMsrDsr | kMsrDeltaDcd);
    EXPECT_EQ(port_modem_status(r.driver, 1), kMsrCts | kMsrDsr) << "change bits cleared by the read";

    r.com1.wire_receive(0, kLsrBreak | kLsrFraming);
    r.pc.update();
    EXPECT_TRUE(r.driver.table[0]->break_seen);
    // The break bit goes to break_seen and the 0x0E mask keeps it out of line_status, so only the
    // framing error remains.
    EXPECT_EQ(r.driver.table[0]->line_status, kLsrFraming);
    EXPECT_EQ(port_get(r.driver, 1), 0) << "the break's character is still received";
}

// The emulated UART's wire on a socket pair, as --no-fossil runs it: a
// screen leaves through the ring in one write, a key comes back through the
// ring, the waiter blocks until the key or the deadline, and a hang-up drops
// carrier detect.
TEST(UartWire, BytesPassTheDriverAndTheWaiterBlocksUntilOneArrives) {
    // fds[1] becomes the line behind the UART, and the test plays the remote caller on fds[0].
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    RealClock clock;
    EmulatedPc pc;
    UartWire wire(pc, kCom1, std::make_unique<FdLine>(clock, fds[1], fds[1], true));
    BuiltinSerialPort port(pc);
    ASSERT_EQ(port.open_port(1, 38400, kParityNone, 3, kOneStopBit, 128, 2048, true), 1);
    ASSERT_EQ(port.port_set_flow(true), 0);
    PollWaiter waiter(clock, nullptr, nullptr, &wire);
    EXPECT_EQ(port.port_modem_status() & 0x80, 0x80);

    std::string screen(1500, '=');
    for (char c : screen) ASSERT_EQ(port.port_put(static_cast<std::uint8_t>(c)), 0);
    EXPECT_LT(port.port_output_count(), 10) << "the wire drains the ring as the UART empties";
    double start = clock.now();
    waiter.wait(start + 0.3);  // flushes, then blocks: nothing comes back
    // Slightly less than the 0.3 seconds asked for, to allow for timer rounding.
    EXPECT_GE(clock.now() - start, 0.28);
    std::string got(4096, '\0');
    // MSG_DONTWAIT makes a missing screen fail the comparison instead of blocking the test; the -1
    // it returns is raised to 0 before it is used as a length.
    ssize_t n = recv(fds[0], got.data(), got.size(), MSG_DONTWAIT);
    EXPECT_EQ(std::string(got.data(), static_cast<std::size_t>(std::max<ssize_t>(n, 0))), screen);
    EXPECT_EQ(wire.line().counters().writes, 1);

    ASSERT_EQ(send(fds[0], "k\x13", 2, 0), 2);
    start = clock.now();
    waiter.wait(start + 5.0);
    EXPECT_LT(clock.now() - start, 1.0) << "a key ends the wait";
    // If the first wait ended before the key reached the ring, a second one gives it until the
    // same deadline.
    if (port.port_peek() < 0) waiter.wait(start + 5.0);
    EXPECT_EQ(port.port_get(), 'k');
    EXPECT_EQ(port.port_get(), -1) << "XOFF stays with the driver";

    // Closing the remote end plays the hang-up.
    close(fds[0]);
    waiter.wait(clock.now() + 5.0);
    // Of the carrier bit 0x80 and its change bit 0x08 only the second may be set: carrier is gone
    // and the loss has not been read yet.
    EXPECT_EQ(port.port_modem_status() & 0x88, 0x08) << "carrier detect fell";
    port.close_port(true);
}

// A paste longer than the receive ring: the wire holds the caller's bytes
// from the driver's XOFF to its XON, so all of them reach the game, in
// order, as it reads; the flow characters never reach the caller.
TEST(UartWire, APasteLongerThanTheRingArrivesWholeAsTheGameReadsIt) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    RealClock clock;
    EmulatedPc pc;
    UartWire wire(pc, kCom1, std::make_unique<FdLine>(clock, fds[1], fds[1], true));
    BuiltinSerialPort port(pc);
    ASSERT_EQ(port.open_port(1, 38400, kParityNone, 3, kOneStopBit, 128, 2048, true), 1);
    ASSERT_EQ(port.port_set_flow(true), 0);
    PollWaiter waiter(clock, nullptr, nullptr, &wire);

    std::string paste;
    for (int i = 0; i < 200; ++i) paste.push_back(static_cast<char>('a' + i % 26));
    ASSERT_EQ(send(fds[0], paste.data(), paste.size(), 0), 200);
    waiter.wait(clock.now() + 1.0);
    EXPECT_TRUE(wire.input_held()) << "the ring filled: the driver sent XOFF";
    std::string got;
    for (double give_up = clock.now() + 5.0; got.size() < paste.size() && clock.now() < give_up;) {
        for (int c; (c = port.port_get()) >= 0;) got.push_back(static_cast<char>(c));
        waiter.wait(clock.now() + 0.2);
    }
    EXPECT_EQ(got, paste);
    EXPECT_FALSE(wire.input_held());
    char back[64];
    EXPECT_LT(recv(fds[0], back, sizeof back, MSG_DONTWAIT), 1) << "XOFF and XON stay on the wire";
    port.close_port(true);
    close(fds[0]);
}

} // namespace
} // namespace vd
