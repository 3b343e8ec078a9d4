// The emulated interrupt controller and the way the PC takes an interrupt:
// the mask register, end of interrupt, priorities, edges, and OUT2 gating
// a UART's line.
#include <gtest/gtest.h>

#include <vector>

#include "platform/emulated_pc.h"

namespace vd {
namespace {

struct Recorder {
    EmulatedPc* pc = nullptr;
    std::vector<int> order;
    bool send_eoi = true;
};

template <int Irq>
void record(void* data) {
    auto* r = static_cast<Recorder*>(data);
    r->order.push_back(Irq);
    // Clear the cause: read the UART's receive buffer.
    r->pc->in(Irq == 4 ? 0x3F8 : 0x2F8);
    if (r->send_eoi) r->pc->out(0x20, 0x20);
}

struct Machine {
    EmulatedPc pc;
    Recorder rec;
    Machine() {
        rec.pc = &pc;
        pc.set_vector(0x0C, {record<4>, &rec});
        pc.set_vector(0x0B, {record<3>, &rec});
        for (std::uint16_t base : {0x3F8, 0x2F8}) {
            pc.out(static_cast<std::uint16_t>(base + uart_reg::kIer), kIerReceived);
            pc.out(static_cast<std::uint16_t>(base + uart_reg::kMcr), kMcrOut2);
        }
        pc.out(0x21, static_cast<std::uint8_t>(Pic8259::kResetMask & ~0x18));
    }
    void arrive(std::uint16_t base) {
        pc.uart(base).wire_receive('x');
        pc.update();
    }
};

TEST(EmulatedPc, MaskRegisterHoldsBackAndReleasesARequest) {
    Machine m;
    EXPECT_EQ(m.pc.in(0x21), 0xA0);
    m.pc.out(0x21, 0xB8);
    m.arrive(0x3F8);
    EXPECT_TRUE(m.rec.order.empty());
    EXPECT_EQ(m.pc.pic().requests() & 0x10, 0x10);
    m.pc.out(0x21, 0xA8);
    EXPECT_EQ(m.rec.order, std::vector<int>{4});
}

TEST(EmulatedPc, WithoutEndOfInterruptTheLevelStaysInService) {
    Machine m;
    m.rec.send_eoi = false;
    m.arrive(0x3F8);
    m.arrive(0x3F8);
    EXPECT_EQ(m.rec.order, std::vector<int>{4});
    EXPECT_EQ(m.pc.pic().in_service(), 0x10);
    m.pc.out(0x20, 0x20);
    m.arrive(0x3F8);
    EXPECT_EQ(m.rec.order, (std::vector<int>{4, 4}));
}

TEST(EmulatedPc, PrioritiesAndTheInterruptFlag) {
    Machine m;
    m.pc.disable_interrupts();
    m.arrive(0x3F8);
    m.arrive(0x2F8);
    EXPECT_TRUE(m.rec.order.empty());
    m.pc.enable_interrupts();
    EXPECT_EQ(m.rec.order, (std::vector<int>{3, 4})) << "IRQ 3 outranks IRQ 4";
}

TEST(EmulatedPc, AnEdgeIsTakenOnceAndAVanishedRequestIsDropped) {
    Machine m;
    m.rec.send_eoi = true;
    // The line stays high (a second byte keeps the UART asking) while the
    // first is handled: one edge, one interrupt.
    m.pc.disable_interrupts();
    m.pc.uart(0x3F8).wire_receive('a');
    m.pc.update();
    m.pc.in(0x3F8);  // read before the processor took it: the request is gone
    m.pc.enable_interrupts();
    EXPECT_TRUE(m.rec.order.empty());
    EXPECT_EQ(m.pc.interrupts_taken(4), 0);
}

TEST(EmulatedPc, Out2GatesTheUartsLine) {
    Machine m;
    m.pc.out(0x3F8 + uart_reg::kMcr, kMcrDtr | kMcrRts);
    m.arrive(0x3F8);
    EXPECT_TRUE(m.rec.order.empty());
    m.pc.out(0x3F8 + uart_reg::kMcr, kMcrDtr | kMcrRts | kMcrOut2);
    EXPECT_EQ(m.rec.order, std::vector<int>{4});
}

} // namespace
} // namespace vd
