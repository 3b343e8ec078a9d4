// Preloaded into the door by the hang-up race test: every poll() with a zero
// time-out (the carrier check while output drains) answers late, 30 ms after
// it looked, as on a loaded machine. A caller who hangs up meanwhile is then
// first met by whatever read or write comes next, not by the check. With
// VD_SLOW_POLL_ARM naming a file, polls are slowed only while it exists, so a
// test can slow just the moments around a hang-up; the first slowed poll
// leaves a file named as the arm with ".seen" added, so the test knows the
// preload reached the door.
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <dlfcn.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
    using PollFn = int (*)(struct pollfd*, nfds_t, int);
    static PollFn real = reinterpret_cast<PollFn>(dlsym(RTLD_NEXT, "poll"));
    static const char* arm = std::getenv("VD_SLOW_POLL_ARM");
    int result = real(fds, count, timeout);
    if (timeout == 0 && (arm == nullptr || access(arm, F_OK) == 0)) {
        static bool seen = false;
        if (arm != nullptr && !seen) {
            seen = true;
            int fd = open((std::string(arm) + ".seen").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        }
        timespec late{0, 30 * 1000 * 1000};
        while (nanosleep(&late, &late) != 0) {
        }
    }
    return result;
}
