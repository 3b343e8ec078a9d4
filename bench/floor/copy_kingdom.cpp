// The least a visit must do with the kingdom, for the bench to set the
// door's CPU beside: a static program that reads the map and the roster in
// the working directory's vd2/ and writes both back beside them.
#include <fcntl.h>
#include <unistd.h>

namespace {

bool copy(const char* from, const char* to) {
    static char buffer[1 << 16];
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    ssize_t n = read(in, buffer, sizeof buffer);
    close(in);
    if (n < 0) return false;
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return false;
    bool ok = write(out, buffer, static_cast<size_t>(n)) == n;
    return close(out) == 0 && ok;
}

} // namespace

int main() {
    bool ok = copy("vd2/counties.vdl", "vd2/counties.copy") && copy("vd2/users.vdl", "vd2/users.copy");
    return ok ? 0 : 1;
}
