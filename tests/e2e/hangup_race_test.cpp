// A caller who hangs up at an unlucky moment, on a loaded machine: every
// zero-time-out poll() of the door answers 30 ms late (a preloaded shim), so
// the hang-up is met first by a read-ahead, a write or the wait rather than
// by the carrier check. Whatever the moment, the door leaves within the few
// seconds a BBS allows, exits 0 and lets the next caller into the kingdom.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tests/e2e/door_process.h"

namespace vd::e2e {
namespace {

// The door's carrier checks are slowed once `arm` exists (the visit up to
// the moment of interest runs at full speed, keeping the test short).
std::vector<std::string> slowed_carrier_checks(const std::filesystem::path& arm) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Under the sanitizers the shim comes before their runtime in the load order.
    std::string asan_options = std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                               ":verify_asan_link_order=0";
    return {std::string("LD_PRELOAD=") + VD_SLOW_POLL_SHIM, "VD_SLOW_POLL_ARM=" + arm.string(), asan_options};
}

void touch(const std::filesystem::path& p) { std::ofstream(p) << ""; }

enum class Moment {
    at_prompt,          // the first prompt of arrival has arrived; the caller hangs up
    after_typed_key,    // a key answers the prompt and the line drops behind it
    during_output,      // a screen is being written when the line drops
};

struct RaceCase {
    Setup setup;
    Moment moment;
    int delay_ms;  // between the trigger and the hang-up
};

std::string case_name(const RaceCase& c) {
    const char* moment = c.moment == Moment::at_prompt ? "AtPrompt"
                         : c.moment == Moment::after_typed_key ? "AfterTypedKey"
                                                                : "DuringOutput";
    return std::string(setup_name(c.setup)) + "_" + moment + "_" + std::to_string(c.delay_ms) + "ms";
}

void PrintTo(const RaceCase& c, std::ostream* out) { *out << case_name(c); }

class HangUpRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(HangUpRace, DoorLeavesAtOnceAndTheNextCallerIsAdmitted) {
    const RaceCase& c = GetParam();
    KingdomDir kingdom;
    kingdom.write_dorinfo(1);
    {
        std::filesystem::path arm = kingdom.dir / "slow-polls";
        // The door as built is linked statically and no preload reaches it;
        // its twin linked against the shared C library runs the same code.
        Door door(kingdom, c.setup, {}, slowed_carrier_checks(arm), VD_PRELOADABLE_DOOR_BINARY);
        // On a socket the options screen is checked line by line before the
        // hang-up reaches the door; elsewhere a read may meet it first.
        if (c.moment == Moment::during_output && c.setup == Setup::socket) {
            ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;
            touch(arm);
            door.send("e", false);  // the options screen
        } else {
            ASSERT_TRUE(door.wait_for("Press a Key <<*>>")) << door.transcript << door.stderr_text;
            touch(arm);
            if (c.moment == Moment::after_typed_key) door.send("\r", false);
        }
        if (c.delay_ms > 0) usleep(static_cast<useconds_t>(c.delay_ms) * 1000);
        door.hang_up();
        ExitStatus end = door.wait_exit(8.0);
        ASSERT_TRUE(end.finished) << "the door still held the kingdom";
        EXPECT_EQ(end.code, 0) << door.stderr_text;
        EXPECT_LT(end.seconds, 5.0);
        // On a socket the options screen is checked line by line before the
        // hang-up reaches the door; elsewhere a read may meet it first.
        if (c.moment == Moment::during_output && c.setup == Setup::socket) {
            EXPECT_TRUE(std::filesystem::exists(kingdom.dir / "slow-polls.seen")) << "no carrier check was slowed";
        }
    }
    Door next(kingdom, Setup::socket);
    EXPECT_TRUE(next.reach_menu(10.0)) << next.transcript;
    EXPECT_EQ(next.transcript.find("Another noble is abroad"), std::string::npos);
    next.hang_up();
    EXPECT_EQ(next.wait_exit(5.0).code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HangUpRace,
    ::testing::Values(RaceCase{Setup::socket, Moment::at_prompt, 0}, RaceCase{Setup::socket, Moment::at_prompt, 10},
                      RaceCase{Setup::socket, Moment::at_prompt, 25}, RaceCase{Setup::socket, Moment::at_prompt, 45},
                      RaceCase{Setup::socket, Moment::after_typed_key, 0},
                      RaceCase{Setup::socket, Moment::after_typed_key, 15},
                      RaceCase{Setup::socket, Moment::during_output, 0},
                      RaceCase{Setup::socket, Moment::during_output, 5},
                      RaceCase{Setup::stdio_pty, Moment::at_prompt, 10},
                      RaceCase{Setup::stdio_pty, Moment::after_typed_key, 0},
                      RaceCase{Setup::tty, Moment::at_prompt, 10},
                      RaceCase{Setup::tty, Moment::during_output, 0}),
    [](const auto& info) { return case_name(info.param); });

} // namespace
} // namespace vd::e2e
