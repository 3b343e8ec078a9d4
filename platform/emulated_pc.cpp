// Interrupts are delivered synchronously: every register access, every
// change on a wire and every return to interrupts-enabled samples the request
// lines, so an interrupt "arrives" at the first instruction boundary after
// its cause, as on the real machine. The processor clears its interrupt flag
// on entry and the return restores it; an entry that enables interrupts
// itself can be interrupted by a higher-priority line only, because the
// controller holds back everything at or below the level in service until
// the end-of-interrupt command.
#include "platform/emulated_pc.h"

#include "platform/uart_wire.h"

namespace vd {

namespace {
// IRQ 0-7 of the master controller arrive on vectors 08h-0Fh.
constexpr int kFirstIrqVector = 0x08;
} // namespace

std::uint8_t Pic8259::read(std::uint16_t port) const { return port == kMaskPort ? imr_ : irr_; }

void Pic8259::write(std::uint16_t port, std::uint8_t value) {
    if (port == kMaskPort) {
        imr_ = value;
        return;
    }
    if (value == kEndOfInterrupt) {
        // Non-specific: ends the highest-priority level in service.
        for (int irq = 0; irq < 8; ++irq)
            if (isr_ & (1u << irq)) {
                isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << irq));
                break;
            }
    }
    // Initialisation and other operation words are not used by the door.
}

void Pic8259::sample(std::uint8_t levels) {
    irr_ = static_cast<std::uint8_t>(irr_ | (levels & ~levels_));
    levels_ = levels;
}

int Pic8259::acknowledge() {
    for (int irq = 0; irq < 8; ++irq) {
        std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
        if (isr_ & bit) return -1;  // this level or a higher one is in service
        if (!(irr_ & bit) || (imr_ & bit)) continue;
        irr_ = static_cast<std::uint8_t>(irr_ & ~bit);
        if (!(levels_ & bit)) continue;  // the request went away before it was taken
        isr_ = static_cast<std::uint8_t>(isr_ | bit);
        return irq;
    }
    return -1;
}

EmulatedPc::EmulatedPc() {
    const std::pair<std::uint16_t, int> com[] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};
    for (auto [base, irq] : com) {
        uart(base);
        wire_irq(base, irq);
    }
}

Uart8250& EmulatedPc::uart(std::uint16_t base) {
    auto& slot = uarts_[static_cast<std::uint16_t>(base & ~7u)];
    if (!slot) slot = std::make_unique<Uart8250>();
    return *slot;
}

void EmulatedPc::wire_irq(std::uint16_t base, int irq) {
    uart(base);
    irq_of_[static_cast<std::uint16_t>(base & ~7u)] = irq;
}

Uart8250* EmulatedPc::find(std::uint16_t port) {
    if (port < 0x100) return nullptr;
    return &uart(port);
}

std::uint8_t EmulatedPc::levels() {
    std::uint8_t lines = 0;
    for (auto& [base, u] : uarts_) {
        auto wired = irq_of_.find(base);
        if (wired != irq_of_.end() && wired->second >= 0 && wired->second < 8 && u->irq())
            lines = static_cast<std::uint8_t>(lines | (1u << wired->second));
    }
    return lines;
}

std::uint8_t EmulatedPc::in(std::uint16_t port) {
    std::uint8_t value = 0xFF;
    if (port == Pic8259::kCommandPort || port == Pic8259::kMaskPort) value = pic_.read(port);
    else if (Uart8250* u = find(port)) value = u->read(port & 7);
    update();
    return value;
}

void EmulatedPc::out(std::uint16_t port, std::uint8_t value) {
    if (port == Pic8259::kCommandPort || port == Pic8259::kMaskPort) pic_.write(port, value);
    else if (Uart8250* u = find(port)) u->write(port & 7, value);
    update();
}

void EmulatedPc::enable_interrupts() {
    interrupts_enabled_ = true;
    update();
    if (depth_ == 0) run_wires();
}

void EmulatedPc::update() {
    pic_.sample(levels());
    while (interrupts_enabled_) {
        int irq = pic_.acknowledge();
        if (irq < 0) return;
        ++taken_[irq];
        InterruptVector vector = vectors_[kFirstIrqVector + irq];
        interrupts_enabled_ = false;
        ++depth_;
        if (vector.entry != nullptr) vector.entry(vector.data);
        else pic_.write(Pic8259::kCommandPort, Pic8259::kEndOfInterrupt);  // the BIOS's default
        --depth_;
        interrupts_enabled_ = true;  // the return restores the flag
        pic_.sample(levels());
    }
}

void EmulatedPc::run_wires() {
    if (running_wires_ || depth_ != 0 || !interrupts_enabled_) return;
    running_wires_ = true;
    for (UartWire* wire : wires_) wire->advance();
    running_wires_ = false;
}

} // namespace vd
