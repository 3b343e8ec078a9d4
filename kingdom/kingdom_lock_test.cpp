// The kingdom's lock between processes, as two nodes meet it: a second
// taker is kept out while the first holds it, even when a clean-up job
// removes or replaces vd2/valdremor.lck in between, and gets in once the
// first lets go.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "kingdom/kingdom_files.h"

namespace vd {
namespace {

namespace fs = std::filesystem;

enum class Taken { yes, held_elsewhere, failed };

// lock_kingdom in a child process, as another node's door would call it.
Taken take_in_another_process(const fs::path& vd2) {
    pid_t child = fork();
    if (child == 0) {
        bool elsewhere = false;
        int fd = lock_kingdom(vd2, elsewhere);
        _exit(fd >= 0 ? 0 : elsewhere ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    return code == 0 ? Taken::yes : code == 1 ? Taken::held_elsewhere : Taken::failed;
}

TEST(KingdomLock, HoldsWhateverBecomesOfTheLockFile) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& lock)> damage;
    } cases[] = {
        {"left alone", [](const fs::path&) {}},
        {"removed", [](const fs::path& lock) { fs::remove(lock); }},
        {"replaced by a new file", [](const fs::path& lock) {
             fs::path other = lock.parent_path() / "other.tmp";
             std::ofstream(other) << "x";
             fs::rename(other, lock);
         }},
        {"removed and made again", [](const fs::path& lock) {
             fs::remove(lock);
             std::ofstream(lock) << "";
         }},
    };
    for (const Case& c : cases) {
        fs::path dir = fs::temp_directory_path() / ("vd-lock-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "vd2");
        fs::path vd2 = dir / "vd2";
        bool elsewhere = false;
        int held = lock_kingdom(vd2, elsewhere);
        ASSERT_GE(held, 0) << c.what;
        c.damage(vd2 / "valdremor.lck");
        EXPECT_EQ(take_in_another_process(vd2), Taken::held_elsewhere) << c.what;
        unlock_kingdom(held);
        EXPECT_EQ(take_in_another_process(vd2), Taken::yes) << c.what << ": the lock outlived its holder";
        fs::remove_all(dir);
    }
}

} // namespace
} // namespace vd
