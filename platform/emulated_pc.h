// The part of a PC that the built-in serial driver programs: the I/O bus
// with four 8250 UARTs, the 8259 interrupt controller at 20h/21h, the
// interrupt vector table and the processor's interrupt flag. An interrupt is
// taken the way the hardware takes it: a UART raises its line (through OUT2),
// the controller latches the rising edge, and when the line is unmasked,
// nothing of equal or higher priority is in service and the processor has
// interrupts enabled, the vector's entry runs at once, in the middle of
// whatever the program was doing. Wires (platform/uart_wire.h) may carry a
// UART's bytes to and from a Linux descriptor.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/devices.h"
#include "platform/uart.h"

namespace vd {

// The master 8259 as a PC programs it after start-up: edge-triggered, fully
// nested priorities (IRQ 0 highest), non-specific end of interrupt.
class Pic8259 {
public:
    // Ports 20h (command; reads the request register) and 21h (mask).
    static constexpr std::uint16_t kCommandPort = 0x20, kMaskPort = 0x21;
    static constexpr std::uint8_t kEndOfInterrupt = 0x20;
    // As the BIOS leaves it: timer, keyboard, cascade and diskette enabled.
    static constexpr std::uint8_t kResetMask = 0xB8;

    std::uint8_t read(std::uint16_t port) const;
    void write(std::uint16_t port, std::uint8_t value);
    // The level of each request line now; a rising edge latches a request.
    void sample(std::uint8_t levels);
    // The request the processor would take now (acknowledging it moves it
    // to in-service), or -1. A latched request whose line has fallen again
    // before it is acknowledged is dropped.
    int acknowledge();

    std::uint8_t mask() const { return imr_; }
    std::uint8_t requests() const { return irr_; }
    std::uint8_t in_service() const { return isr_; }

private:
    std::uint8_t imr_ = kResetMask, irr_ = 0, isr_ = 0, levels_ = 0;
};

class UartWire;

class EmulatedPc : public HardwarePorts {
public:
    // COM1-COM4 at 3F8h, 2F8h, 3E8h and 2E8h, wired to IRQ 4, 3, 4 and 3.
    EmulatedPc();

    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    void disable_interrupts() override { interrupts_enabled_ = false; }
    void enable_interrupts() override;
    InterruptVector get_vector(std::uint8_t number) override { return vectors_[number]; }
    void set_vector(std::uint8_t number, InterruptVector vector) override { vectors_[number] = vector; }

    // The UART at `base` (created when new: a sysop may name any base from
    // 100h up for ports 3 and 4; addresses below that belong to the system
    // board and read FFh). A new UART is wired to no interrupt line.
    Uart8250& uart(std::uint16_t base);
    // Which interrupt request line (0-7) the UART at `base` drives; -1 none.
    void wire_irq(std::uint16_t base, int irq);

    // Samples the request lines and takes every interrupt the processor
    // would take now. Wires call it after each change they make.
    void update();
    // Lets the attached wires move bytes (without system calls); called when
    // the main flow enables interrupts, the moment a real line would have
    // been seen to move.
    void run_wires();
    void attach(UartWire* wire) { wires_.push_back(wire); }

    bool interrupts_enabled() const { return interrupts_enabled_; }
    const Pic8259& pic() const { return pic_; }
    // Interrupts taken so far on each request line.
    long interrupts_taken(int irq) const { return taken_[irq & 7]; }

private:
    Uart8250* find(std::uint16_t port);
    std::uint8_t levels();

    std::map<std::uint16_t, std::unique_ptr<Uart8250>> uarts_;
    std::map<std::uint16_t, int> irq_of_;
    Pic8259 pic_;
    InterruptVector vectors_[256];
    std::vector<UartWire*> wires_;
    bool interrupts_enabled_ = true;
    int depth_ = 0;           // interrupt entries running
    bool running_wires_ = false;
    long taken_[8] = {};
};

} // namespace vd
