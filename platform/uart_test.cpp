// The emulated 8250 at register level: reset state, the divisor latch, the
// interrupt priorities and the bits that clear when read, as a driver relies
// on them; and the door reading the line settings through it.
#include <gtest/gtest.h>

#include "door/dropfile.h"
#include "platform/emulated_pc.h"

namespace vd {
namespace {

using namespace uart_reg;

TEST(Uart8250, ResetStateIsEightNoneOneAt38400WithTransmitterEmpty) {
    Uart8250 u;
    EXPECT_EQ(u.read(kLcr), 0x03);
    EXPECT_EQ(u.read(kLsr), kLsrThre | kLsrTemt);
    EXPECT_EQ(u.read(kIirFcr), kIirNone);
    EXPECT_EQ(u.read(kIer), 0);
    EXPECT_EQ(u.read(kMcr), 0);
    u.write(kLcr, 0x83);
    EXPECT_EQ(u.read(kData), 3);
    EXPECT_EQ(u.read(kIer), 0);
}

TEST(Uart8250, DivisorLatchTakesOffsetsZeroAndOneOnlyWhileDlabIsSet) {
    Uart8250 u;
    u.write(kLcr, kLcrDlab);
    u.write(kData, 0x0C);
    u.write(kIer, 0x00);
    EXPECT_EQ(u.divisor(), 12);
    EXPECT_EQ(u.wire_take_transmitted(), "");  // the latch write sent nothing
    u.write(kLcr, 0x1B);
    u.write(kData, 'A');
    u.write(kIer, 0x05);
    EXPECT_EQ(u.wire_take_transmitted(), "A");
    EXPECT_EQ(u.read(kIer), 0x05);
    EXPECT_EQ(u.divisor(), 12);
    EXPECT_EQ(u.read(kLcr), 0x1B);
    u.write(kScr, 0x5A);
    EXPECT_EQ(u.read(kScr), 0x5A);
}

TEST(Uart8250, InterruptIdentificationFollowsPriorityAndEachSourceClearsItsOwnWay) {
    Uart8250 u;
    u.wire_receive('a');
    u.wire_receive('b');                         // overrun: line status
    u.set_modem_inputs(false, false, false, true);  // DCD change: modem status
    u.write(kIer, 0x0F);                         // transmitter empty is pending too
    u.write(kMcr, kMcrOut2);
    EXPECT_TRUE(u.irq());
    EXPECT_EQ(u.read(kIirFcr), kIirLineStatus);
    EXPECT_EQ(u.read(kLsr) & kLsrOverrun, kLsrOverrun);
    EXPECT_EQ(u.read(kIirFcr), kIirReceived);
    EXPECT_EQ(u.read(kData), 'b');               // the newer byte overwrote the older
    EXPECT_EQ(u.read(kIirFcr), kIirThre);        // reading IIR with THRE as source clears it
    EXPECT_EQ(u.read(kIirFcr), kIirModemStatus);
    EXPECT_EQ(u.read(kMsr), kMsrDcd | kMsrDeltaDcd);
    EXPECT_EQ(u.read(kIirFcr), kIirNone);
    EXPECT_FALSE(u.irq());
}

TEST(Uart8250, Out2GatesTheInterruptLine) {
    Uart8250 u;
    u.write(kIer, kIerReceived);
    u.wire_receive('z');
    EXPECT_FALSE(u.irq());
    u.write(kMcr, kMcrDtr | kMcrRts);
    EXPECT_FALSE(u.irq());
    u.write(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
    EXPECT_TRUE(u.irq());
    u.read(kData);
    EXPECT_FALSE(u.irq());
}

TEST(Uart8250, TransmitterEmptyInterruptComesBackWhenTheHoldingRegisterEmpties) {
    Uart8250 u;
    u.set_hold_transmit(true);
    u.write(kIer, kIerThre);
    EXPECT_EQ(u.read(kIirFcr), kIirThre);
    EXPECT_EQ(u.read(kIirFcr), kIirNone);
    u.write(kData, '1');  // straight into the shift register: holding empty again
    EXPECT_EQ(u.read(kLsr) & (kLsrThre | kLsrTemt), kLsrThre);
    EXPECT_EQ(u.read(kIirFcr), kIirThre);
    u.write(kData, '2');  // waits in the holding register
    EXPECT_EQ(u.read(kLsr) & kLsrThre, 0);
    EXPECT_EQ(u.read(kIirFcr), kIirNone);
    EXPECT_TRUE(u.wire_clock_out());
    EXPECT_EQ(u.wire_take_transmitted(), "1");
    EXPECT_EQ(u.read(kIirFcr), kIirThre);
    u.write(kData, '3');  // writing THR also clears a pending THRE interrupt
    EXPECT_EQ(u.read(kIirFcr), kIirNone);
    u.set_hold_transmit(false);
    EXPECT_EQ(u.wire_take_transmitted(), "23");
    EXPECT_EQ(u.read(kLsr) & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt);
}

TEST(Uart8250, LineErrorsAndModemDeltasClearWhenRead) {
    Uart8250 u;
    u.wire_receive('p', kLsrParity | kLsrFraming);
    EXPECT_EQ(u.read(kLsr) & (kLsrDataReady | kLsrParity | kLsrFraming),
              kLsrDataReady | kLsrParity | kLsrFraming);
    EXPECT_EQ(u.read(kLsr) & (kLsrDataReady | kLsrErrors), kLsrDataReady);  // data still there
    u.wire_receive(0, kLsrBreak);
    EXPECT_EQ(u.read(kLsr) & kLsrBreak, kLsrBreak);
    EXPECT_EQ(u.read(kLsr) & kLsrBreak, 0);

    u.set_modem_inputs(true, true, true, true);
    EXPECT_EQ(u.read(kMsr), 0xF0 | kMsrDeltaCts | kMsrDeltaDsr | kMsrDeltaDcd);
    EXPECT_EQ(u.read(kMsr), 0xF0);
    u.set_modem_inputs(true, true, false, true);  // ring ends: trailing edge
    EXPECT_EQ(u.read(kMsr), kMsrCts | kMsrDsr | kMsrDcd | kMsrTrailingRi);
    EXPECT_EQ(u.read(kIirFcr), kIirNone);  // modem interrupts not enabled
}

TEST(EmulatedPc, PortsAreIndependentAndAnyBaseAnswers) {
    EmulatedPc ports;
    ports.out(0x3F8 + kScr, 1);
    ports.out(0x2F8 + kScr, 2);
    ports.out(0x3220 + kScr, 3);
    EXPECT_EQ(ports.in(0x3F8 + kScr), 1);
    EXPECT_EQ(ports.in(0x2F8 + kScr), 2);
    EXPECT_EQ(ports.in(0x3220 + kScr), 3);
    EXPECT_EQ(ports.in(0x3E8 + kLcr), 0x03);
    EXPECT_EQ(ports.in(0x60), 0xFF);  // system board, not a UART
    ports.disable_interrupts();
    EXPECT_FALSE(ports.interrupts_enabled());
    ports.enable_interrupts();
    EXPECT_TRUE(ports.interrupts_enabled());
}

TEST(EmulatedPc, TheDoorReadsLineSettingsAndLeavesLcrAsFound) {
    EmulatedPc ports;
    Uart8250& com4 = ports.uart(0x2E8);
    com4.write(kLcr, kLcrDlab);
    com4.write(kData, 12);
    com4.write(kIer, 0);
    com4.write(kLcr, 0x1E);  // even parity, two stop bits, 7 data bits
    Visit v;
    v.dev.hw = &ports;
    read_uart_settings(v, 4, 0);
    EXPECT_EQ(v.st.baud_rate, 9600);
    EXPECT_EQ(v.st.parity_code, 0x18);
    EXPECT_EQ(v.st.stop_bit_code, 4);
    EXPECT_EQ(v.st.word_length_code, 2);
    EXPECT_EQ(com4.line_control(), 0x1E);

    read_uart_settings(v, 1, 0);  // a port left at its power-on state
    EXPECT_EQ(v.st.baud_rate, 38400);
    EXPECT_EQ(v.st.parity_code, 0);
    EXPECT_EQ(v.st.word_length_code, 3);
}

} // namespace
} // namespace vd
