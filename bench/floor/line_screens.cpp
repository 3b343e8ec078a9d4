// The least a visit's line costs a door, for the bench to set the door's CPU
// beside: a static program that writes SCREENS screens of BYTES bytes each to
// the socket on descriptor 3, waiting in poll() for the caller's answer to
// each and reading it. It prints nothing and touches no file.
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    long screens = std::strtol(argv[1], nullptr, 10);
    long bytes = std::strtol(argv[2], nullptr, 10);
    if (screens < 0 || bytes < 1) return 2;
    std::vector<char> screen(static_cast<std::size_t>(bytes), 'x');
    char answer[64];
    for (long i = 0; i < screens; ++i) {
        if (send(3, screen.data(), screen.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(screen.size())) return 1;
        pollfd p{3, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1 || recv(3, answer, sizeof answer, MSG_DONTWAIT) <= 0) return 1;
    }
    return 0;
}
