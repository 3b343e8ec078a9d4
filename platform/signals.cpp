// Handlers only set flags, write to the self-pipe and call tcsetattr/fcntl,
// all of which are async-signal-safe. The handlers are installed without
// SA_RESTART so that a blocking poll() or write() returns at once with EINTR
// and the door notices the hang-up within its time limit.
#include "platform/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace vd {
namespace {

volatile std::sig_atomic_t g_hangup = 0;
int g_pipe[2] = {-1, -1};
bool g_installed = false;

// One remembered descriptor. `active` is written last on remember and first
// on forget, so a handler never sees half an entry.
struct RestoreEntry {
    int fd = -1;
    termios settings{};
    bool has_settings = false;
    int status_flags = -1;
    volatile std::sig_atomic_t active = 0;
};

constexpr int kRestoreSlots = 8;
RestoreEntry g_restore[kRestoreSlots];

void restore_entry(RestoreEntry& e) {
    if (e.has_settings) tcsetattr(e.fd, TCSANOW, &e.settings);
    if (e.status_flags >= 0) fcntl(e.fd, F_SETFL, e.status_flags);
}

extern "C" void on_hangup(int) {
    int saved = errno;
    g_hangup = 1;
    if (g_pipe[1] >= 0) {
        char c = 'h';
        ssize_t ignored = write(g_pipe[1], &c, 1);
        (void)ignored;
    }
    errno = saved;
}

extern "C" void on_fatal(int sig) {
    restore_all_descriptors();
    signal(sig, SIG_DFL);
    raise(sig);
}

extern "C" void restore_at_exit() { restore_all_descriptors(); }

extern "C" void on_wait_alarm(int) {}

void handle(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(sig, &sa, nullptr);
}

} // namespace

void install_signal_layer() {
    if (g_installed) return;
    g_installed = true;
    if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_pipe[0] = g_pipe[1] = -1;
    std::atexit(restore_at_exit);
    handle(SIGHUP, on_hangup);
    handle(SIGTERM, on_hangup);
    handle(SIGINT, on_fatal);
    handle(SIGQUIT, on_fatal);
    handle(SIGABRT, on_fatal);
    signal(SIGPIPE, SIG_IGN);
}

bool hangup_requested() { return g_hangup != 0; }

int hangup_wake_fd() { return g_pipe[0]; }

void drain_hangup_wake_fd() {
    if (g_pipe[0] < 0) return;
    char buffer[64];
    while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

int remember_restore(int fd, const termios* settings, int status_flags) {
    for (int i = 0; i < kRestoreSlots; ++i) {
        RestoreEntry& e = g_restore[i];
        if (e.active) continue;
        e.fd = fd;
        e.has_settings = settings != nullptr;
        if (settings != nullptr) e.settings = *settings;
        e.status_flags = status_flags;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        e.active = 1;
        return i;
    }
    return -1;
}

void restore_and_forget(int slot) {
    if (slot < 0 || slot >= kRestoreSlots || !g_restore[slot].active) return;
    RestoreEntry& e = g_restore[slot];
    e.active = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    restore_entry(e);
}

void restore_all_descriptors() {
    for (RestoreEntry& e : g_restore)
        if (e.active) restore_entry(e);
}

void arm_wait_alarm(double seconds) {
    static bool handled = false;
    if (!handled) {
        handled = true;
        handle(SIGALRM, on_wait_alarm);
    }
    long usec = static_cast<long>(seconds * 1e6);
    if (usec < 1000) usec = 1000;
    itimerval timer{};
    timer.it_value.tv_sec = usec / 1000000;
    timer.it_value.tv_usec = usec % 1000000;
    timer.it_interval = timer.it_value;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

void disarm_wait_alarm() {
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
}

} // namespace vd
