// The kingdom save stopped at every one of its file operations in turn: by a
// kill, a full disk, an I/O error and a power cut (what was not yet synced is
// lost), with and without hard links. After each,
// a start-up's recovery (itself killed part-way, again and again) must leave
// one whole generation: the new map with the new roster or the old with the
// old, their backups the generation before, and no scratch file or commit
// record. The generation an earlier visit saved is never lost.
//
// VD_FAULT_ROUNDS=N adds N rounds of random faults on a chain of saves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>

#include "kingdom/file_system.h"
#include "kingdom/kingdom_files.h"
#include "records/counties.h"
#include "records/player.h"
#include "tests/fault_fs.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(const fs::path& p) {
    std::vector<std::uint8_t> b;
    if (!read_whole_file(p, b)) b.clear();
    return b;
}

void put_bytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                                static_cast<std::streamsize>(b.size()));
}

struct Generation {
    std::vector<std::uint8_t> counties, users;
};

// Generation n of the sample kingdom: its mark is the dragon's hoard in the
// map and the first noble's purse in the roster, and it gains a noble.
Generation generation(const Generation& sample, int n) {
    Generation g;
    CountiesDecode map = decode_counties(sample.counties);
    map.file.dragon_hoard = 1000 + n;
    g.counties = encode_counties(map.file);
    g.users = sample.users;
    PlayerRecord first = decode_player(g.users.data());
    first.purse = n;
    encode_player(first, g.users.data());
    PlayerRecord extra;
    init_player(extra, "Caller " + std::to_string(n), "Noble " + std::to_string(n), true, false, true, "3/1/99");
    std::vector<std::uint8_t> record(kPlayerRecordSize);
    encode_player(extra, record.data());
    g.users.insert(g.users.end(), record.begin(), record.end());
    return g;
}

// The generation a map and a roster hold, or -1 when either would not load.
int map_mark(const std::vector<std::uint8_t>& bytes) {
    CountiesDecode d = decode_counties(bytes);
    if (d.status != CountiesStatus::ok || d.trailing_bytes != 0) return -1;
    return d.file.dragon_hoard - 1000;
}
int roster_mark(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty() || bytes.size() % kPlayerRecordSize != 0) return -1;
    int rulers = 0;
    for (std::size_t i = 0; i < bytes.size(); i += kPlayerRecordSize)
        if (decode_player(bytes.data() + i).flags & kFlagRuler) ++rulers;
    if (rulers != 1) return -1;
    return decode_player(bytes.data()).purse;
}

const char* const kScratchNames[] = {"counties.vdl.new", "users.vdl.new", "counties.bak.new",
                                     "users.bak.new",    "kingdom.cmt",   "kingdom.cmt.new"};
// The spaces a finished save sets aside for the saves after it.
const char* const kSpareNames[] = {"counties.vdl.spare", "users.vdl.spare", "kingdom.cmt.spare",
                                   "counties.vdl.reuse", "users.vdl.reuse", "kingdom.cmt.reuse"};

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override {
        h.install_sample_kingdom();
        vd2 = h.path("vd2");
        sample = {bytes_of(vd2 / "counties.vdl"), bytes_of(vd2 / "users.vdl")};
        for (int n = 0; n < 4; ++n) gens.push_back(generation(sample, n));
    }

    // The kingdom as an earlier visit left it: `current` saved over `current - 1`.
    void lay_down(int current) {
        put_bytes(vd2 / "counties.vdl", gens[current].counties);
        put_bytes(vd2 / "users.vdl", gens[current].users);
        put_bytes(vd2 / "counties.bak", gens[current - 1].counties);
        put_bytes(vd2 / "users.bak", gens[current - 1].users);
        for (const char* name : kScratchNames) fs::remove(vd2 / name);
        for (const char* name : kSpareNames) fs::remove(vd2 / name);
    }

    // What a start-up finds after recovery; `label` names the case.
    int expect_one_whole_generation(int older, int newer, const std::string& label) {
        int map = map_mark(bytes_of(vd2 / "counties.vdl"));
        int roster = roster_mark(bytes_of(vd2 / "users.vdl"));
        EXPECT_EQ(map, roster) << label << ": the map and the roster are of different generations";
        EXPECT_TRUE(map == older || map == newer) << label << ": generation " << map;
        int before = map == newer ? older : older - 1;
        EXPECT_EQ(map_mark(bytes_of(vd2 / "counties.bak")), before) << label << ": counties.bak";
        EXPECT_EQ(roster_mark(bytes_of(vd2 / "users.bak")), before) << label << ": users.bak";
        for (const char* name : kScratchNames) EXPECT_FALSE(fs::exists(vd2 / name)) << label << ": " << name;
        return map;
    }

    // A start-up's recovery, killed at its first operation, then its second,
    // and so on, until one run goes through; then an I/O error likewise.
    void recover_through_kills(const std::string& label) {
        for (Fault fault : {Fault::kill, Fault::power_cut, Fault::io_error}) {
            for (int at = 0;; ++at) {
                FaultyFileSystem faulty;
                faulty.watch_directory(vd2);
                faulty.fail_at = at;
                faulty.fault = fault;
                std::string error;
                SaveRecovery r = SaveRecovery::failed;
                try {
                    UseFileSystem use(faulty);
                    r = recover_kingdom_save(vd2, error);
                } catch (const SimulatedKill&) {
                    continue;
                }
                if (!faulty.fired) {
                    EXPECT_NE(r, SaveRecovery::failed) << label << ": " << error;
                    break;
                }
                ASSERT_LT(at, 100) << label;
            }
        }
        std::string error;
        EXPECT_EQ(recover_kingdom_save(vd2, error), SaveRecovery::clean) << label << ": " << error;
    }

    // Saves generation `next` with `faulty` in place; the result as the save saw it.
    bool save_with(FaultyFileSystem& faulty, int next, bool& decided, bool& killed, std::string& error) {
        killed = false;
        decided = false;
        try {
            UseFileSystem use(faulty);
            return save_kingdom_files(vd2, gens[next].counties, gens[next].users, error, &decided);
        } catch (const SimulatedKill&) {
            killed = true;
            return false;
        }
    }

    Harness h;
    fs::path vd2;
    Generation sample;
    std::vector<Generation> gens;
};

TEST_F(SaveFaults, CompletedSaveLeavesExactlyTheFilesAndTheirBackups) {
    lay_down(1);
    FaultyFileSystem counting;
    bool decided = false, killed = false;
    std::string error;
    ASSERT_TRUE(save_with(counting, 2, decided, killed, error)) << error;
    EXPECT_TRUE(decided);
    EXPECT_EQ(expect_one_whole_generation(1, 2, "clean save"), 2);
    // Every operation the save makes passes the seam: both scratch files, both
    // backups, the commit record and its setting aside as a spare.
    std::string trace;
    for (const std::string& step : counting.trace) trace += step + "\n";
    for (const char* expected : {"write counties.vdl.new", "fsync users.vdl.new", "link counties.vdl counties.bak.new",
                                 "rename kingdom.cmt.new kingdom.cmt", "rename users.vdl.new users.vdl",
                                 "rename kingdom.cmt kingdom.cmt.spare"})
        EXPECT_NE(trace.find(expected), std::string::npos) << expected << "\n" << trace;
}

TEST_F(SaveFaults, EveryOperationStoppedLeavesOneWholeGeneration) {
    for (bool links : {true, false}) {
        lay_down(1);
        FaultyFileSystem counting;
        counting.hard_links = links;
        bool decided = false, killed = false;
        std::string error;
        ASSERT_TRUE(save_with(counting, 2, decided, killed, error)) << error;
        int operations = counting.operations;
        ASSERT_GT(operations, 10);
        for (Fault fault : {Fault::kill, Fault::no_space, Fault::io_error, Fault::power_cut}) {
            for (int at = 0; at < operations; ++at) {
                lay_down(1);
                FaultyFileSystem faulty;
                faulty.watch_directory(vd2);
                faulty.hard_links = links;
                faulty.fail_at = at;
                faulty.fault = fault;
                bool saved = save_with(faulty, 2, decided, killed, error);
                std::string label = std::string(fault_name(fault)) + " at operation " + std::to_string(at) + " (" +
                                    faulty.trace.back() + ")" + (links ? "" : " without hard links");
                // What the save reported holds before any recovery.
                if (saved) {
                    EXPECT_EQ(map_mark(bytes_of(vd2 / "counties.vdl")), 2) << label;
                    EXPECT_EQ(roster_mark(bytes_of(vd2 / "users.vdl")), 2) << label;
                } else if (!killed && !decided) {
                    EXPECT_FALSE(error.empty()) << label;
                    EXPECT_EQ(map_mark(bytes_of(vd2 / "counties.vdl")), 1) << label;
                    EXPECT_EQ(roster_mark(bytes_of(vd2 / "users.vdl")), 1) << label;
                    EXPECT_EQ(map_mark(bytes_of(vd2 / "counties.bak")), 0) << label;
                    EXPECT_EQ(roster_mark(bytes_of(vd2 / "users.bak")), 0) << label;
                }
                recover_through_kills(label);
                int now = expect_one_whole_generation(1, 2, label);
                if (decided) {
                    EXPECT_EQ(now, 2) << label << ": a decided save was lost";
                }
            }
        }
    }
}

// A finished save leaves its renames and the record's setting aside to the
// directory's next sync, and a later save writes over the spaces it set
// aside. A power cut anywhere in a save after one or more finished ones (the
// first operation included) must still find the last finished save: either
// put in place again from its record, or overtaken by the cut save whole.
// Three finished saves before it bring the spares of the first into use.
TEST_F(SaveFaults, PowerCutAfterFinishedSavesKeepsTheLast) {
    while (gens.size() < 6) gens.push_back(generation(sample, static_cast<int>(gens.size())));
    for (bool links : {true, false}) {
        for (int finished : {1, 3}) {
            int last = 1 + finished, cut = last + 1;
            auto run = [&](FaultyFileSystem& faulty, bool& killed) {
                bool decided = false;
                std::string error;
                for (int g = 2; g <= last; ++g) ASSERT_TRUE(save_with(faulty, g, decided, killed, error)) << error;
                save_with(faulty, cut, decided, killed, error);
            };
            lay_down(1);
            FaultyFileSystem counting;
            counting.hard_links = links;
            bool killed = false;
            run(counting, killed);
            // The operations of the finished saves alone, counted on a second run.
            lay_down(1);
            FaultyFileSystem prefix;
            prefix.hard_links = links;
            {
                bool decided = false;
                std::string error;
                for (int g = 2; g <= last; ++g) ASSERT_TRUE(save_with(prefix, g, decided, killed, error)) << error;
            }
            int first = prefix.operations, second = counting.operations - first;
            ASSERT_GT(second, 10);
            for (int at = 0; at < second; ++at) {
                lay_down(1);
                FaultyFileSystem faulty;
                faulty.watch_directory(vd2);
                faulty.hard_links = links;
                faulty.fail_at = first + at;
                faulty.fault = Fault::power_cut;
                run(faulty, killed);
                std::string label = "power cut at operation " + std::to_string(at) + " of the save after " +
                                    std::to_string(finished) + " (" + faulty.trace.back() + ")" +
                                    (links ? "" : " without hard links");
                ASSERT_TRUE(killed) << label;
                recover_through_kills(label);
                EXPECT_NE(expect_one_whole_generation(last, cut, label), last - 1)
                    << label << ": a finished save was lost";
            }
        }
    }
}

// The spares bring the same files back as the map and the roster in turn, so
// a visit that knows a file by its identity and times must find the times
// moved on, however quickly the saves follow one another and even when the
// clock has been set back since the kingdom was last saved.
TEST_F(SaveFaults, EachGenerationIsLaterThanTheOneBeforeThoughItsFileComesBack) {
    lay_down(1);
    auto time_of = [&](const char* name, ino_t& inode) {
        struct stat info;
        EXPECT_EQ(::stat((vd2 / name).c_str(), &info), 0) << name;
        inode = info.st_ino;
        return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    };
    // The last save as a clock an hour fast stamped it.
    timespec fast{};
    clock_gettime(CLOCK_REALTIME, &fast);
    fast.tv_sec += 3600;
    const timespec times[2] = {fast, fast};
    for (const char* name : {"counties.vdl", "users.vdl"})
        ASSERT_EQ(::utimensat(AT_FDCWD, (vd2 / name).c_str(), times, 0), 0);
    ino_t inode = 0;
    std::int64_t last = time_of("counties.vdl", inode);
    std::set<ino_t> files;
    int saves = 8;
    for (int round = 0; round < saves; ++round) {
        std::string error;
        ASSERT_TRUE(save_kingdom_files(vd2, gens[2 + round % 2].counties, gens[2 + round % 2].users, error)) << error;
        std::int64_t map = time_of("counties.vdl", inode);
        files.insert(inode);
        std::int64_t roster = time_of("users.vdl", inode);
        EXPECT_GT(map, last) << "save " << round << ": the map's time did not move on";
        EXPECT_GT(roster, last) << "save " << round << ": the roster's time did not move on";
        last = std::max(map, roster);
    }
    EXPECT_LT(files.size(), static_cast<std::size_t>(saves)) << "every save took a new file: no spare was written over";
}

TEST_F(SaveFaults, FullDiskWithoutHardLinksKeepsBothBackups) {
    lay_down(1);
    FaultyFileSystem faulty;
    faulty.hard_links = false;
    faulty.disk_full = true;
    bool decided = false, killed = false;
    std::string error;
    EXPECT_FALSE(save_with(faulty, 2, decided, killed, error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(expect_one_whole_generation(1, 2, "full disk"), 1);
}

// A save killed at any point after its commit record was made, then one byte
// of the record damaged on disk: the record never counts. While nothing of
// the save has moved, it is undone and the previous generation (whole) is the
// kingdom; once a backup has rotated, the save is finished. Either way the
// recovery (killed again and again) leaves one whole generation with its
// backups and no scratch file, and the next visit plays.
TEST_F(SaveFaults, ADamagedCommitRecordIsUndoneOrFinished) {
    lay_down(1);
    FaultyFileSystem counting;
    bool decided = false, killed = false;
    std::string error;
    ASSERT_TRUE(save_with(counting, 2, decided, killed, error)) << error;
    int damaged = 0;
    for (int at = 0; at < counting.operations; ++at) {
        lay_down(1);
        FaultyFileSystem faulty;
        faulty.fail_at = at;
        faulty.fault = Fault::kill;
        save_with(faulty, 2, decided, killed, error);
        if (!killed || !fs::exists(vd2 / "kingdom.cmt")) continue;
        std::vector<std::uint8_t> record = bytes_of(vd2 / "kingdom.cmt");
        record[record.size() / 2] ^= 0x04;
        put_bytes(vd2 / "kingdom.cmt", record);
        std::string label = "killed at " + faulty.trace.back();
        if (++damaged == 1) {
            // Killed right after the record, before anything moved: undone.
            EXPECT_EQ(recover_kingdom_save(vd2, error), SaveRecovery::damaged_record_undone) << label << ": " << error;
            EXPECT_EQ(expect_one_whole_generation(1, 2, label), 1) << label;
        } else {
            recover_through_kills(label);
            expect_one_whole_generation(1, 2, label);
        }
        EXPECT_FALSE(save_pending(vd2)) << label;
    }
    ASSERT_GT(damaged, 0);
}

// A map or roster on disk that would not load (here a city's terrain bit
// flipped, which shifts every record after it) is never made the backup:
// the save puts the new generation in place and keeps both old backups, so
// the backups stay one generation and the good copy is not lost.
TEST_F(SaveFaults, AFileThatWouldNotLoadNeverBecomesTheBackup) {
    for (const char* damaged : {"counties.vdl", "users.vdl"}) {
        lay_down(1);
        std::vector<std::uint8_t> bytes = bytes_of(vd2 / damaged);
        if (std::string(damaged) == "counties.vdl") {
            CountiesDecode map = decode_counties(bytes);
            std::size_t at = 0;
            int i = 0;
            for (; !map.file.counties[i].city || i == kCamelotIndex; ++i)
                at += kCountyRecordSize + (map.file.counties[i].city ? kCityRecordSize : 0);
            bytes[at + kCountyTerrainOffset] ^= 0x01;
        } else {
            bytes.pop_back();
        }
        put_bytes(vd2 / damaged, bytes);
        std::string error;
        ASSERT_TRUE(save_kingdom_files(vd2, gens[2].counties, gens[2].users, error)) << error;
        EXPECT_EQ(map_mark(bytes_of(vd2 / "counties.vdl")), 2) << damaged;
        EXPECT_EQ(roster_mark(bytes_of(vd2 / "users.vdl")), 2) << damaged;
        EXPECT_EQ(map_mark(bytes_of(vd2 / "counties.bak")), 0) << damaged;
        EXPECT_EQ(roster_mark(bytes_of(vd2 / "users.bak")), 0) << damaged;
        for (const char* name : kScratchNames) EXPECT_FALSE(fs::exists(vd2 / name)) << damaged << ": " << name;
    }
}

// The long form: a chain of saves, each stopped at a random operation by a
// random fault (or not at all), each followed by a start-up's recovery. The
// kingdom only ever moves forward one whole generation at a time.
TEST_F(SaveFaults, RandomFaultsOnAChainOfSaves) {
    const char* env = std::getenv("VD_FAULT_ROUNDS");
    int rounds = env != nullptr ? std::atoi(env) : 40;
    std::mt19937 random(20261220);
    lay_down(1);
    // Generations alternate between marks so each save's "new" is distinct.
    int current = 1;
    for (int round = 0; round < rounds; ++round) {
        int next = current == 3 ? 2 : current + 1;
        FaultyFileSystem faulty;
        faulty.hard_links = random() % 2 == 0;
        faulty.fail_at = static_cast<int>(random() % 40);
        faulty.fault = static_cast<Fault>(random() % 4);
        bool decided = false, killed = false;
        std::string error;
        save_with(faulty, next, decided, killed, error);
        std::string error2;
        ASSERT_NE(recover_kingdom_save(vd2, error2), SaveRecovery::failed) << error2;
        int map = map_mark(bytes_of(vd2 / "counties.vdl"));
        ASSERT_EQ(map, roster_mark(bytes_of(vd2 / "users.vdl"))) << "round " << round;
        ASSERT_TRUE(map == current || map == next) << "round " << round;
        ASSERT_EQ(map_mark(bytes_of(vd2 / "counties.bak")), roster_mark(bytes_of(vd2 / "users.bak")))
            << "round " << round;
        if (decided) {
            ASSERT_EQ(map, next) << "round " << round;
        }
        current = map;
    }
}

} // namespace
} // namespace vd::test
