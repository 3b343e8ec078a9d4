// A command's writes stopped at each of their file operations in turn (a
// kill, a full disk, an I/O error, a power cut) while a second caller plays
// the same kingdom between and after: the thug contract the first caller
// hires and the fee for it in the roster stand or fall together, and the
// kingdom is one whole generation holding every command the second caller
// finished. Both visits run in this process, each with its own lock on the
// kingdom, one command at a time, as two nodes take turns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "justice/penalties.h"
#include "justice/penalty_file.h"
#include "justice/thugs.h"
#include "kingdom/court_file_names.h"
#include "kingdom/county_map.h"
#include "kingdom/crown.h"
#include "kingdom/file_system.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/roster.h"
#include "kingdom/transaction.h"
#include "records/counties.h"
#include "records/player.h"
#include "tests/fault_fs.h"
#include "tests/trade_kingdom.h"
#include "visit/command.h"
#include "visit/lifecycle.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kPurse = 1000;
constexpr int kKnights = 1000;
constexpr std::int32_t kFee = 200;  // the cutpurse's
// A cutpurse against Mordred, with his two moves and the closing key.
constexpr const char* kHireCutpurse = "rymordred\r3\r4\r\r ";

class SharedKingdomFaults : public TradeTest {
public:
    void SetUp() override {
        TradeTest::SetUp();
        fs::remove(h.dir / "sysmsgs.vd2");
        me().purse = kPurse;
        me().retinue = kKnights;
        mordred().retinue = kKnights;
        v->st.saving_off = false;
        v->st.log_file = "sysmsgs.vd2";
        v->st.caller_name = "Gawain";
        std::string error;
        ASSERT_TRUE(save_kingdom_files(h.dir / "vd2", counties_image(*v), roster_image(*v), error)) << error;
        v->hold = KingdomHold::per_command;
        note_map_read(*v);
        note_roster_read(*v);
        garrison = v->k.counties[kCamelotIndex].garrison;
        other_purse = mordred().purse;
        other = join("Mordred", other_h);
        sold = 0;
    }

    // A second visit on the same kingdom, as another node's door finds it.
    std::unique_ptr<Visit> join(const std::string& name, Harness& line) {
        line.console.screen.clear();
        auto visit = make_visit(line, false);
        visit->work_dir = h.dir;
        visit->st.time_allowance = 3600;
        visit->st.today = "3/1/99";
        visit->st.log_file = "sysmsgs.vd2";
        visit->st.caller_name = name;
        visit->st.saving_off = false;
        visit->hold = KingdomHold::per_command;
        read_counties(*visit);
        EXPECT_TRUE(load_roster(*visit, name));
        name_ruler(*visit);
        note_map_read(*visit);
        note_roster_read(*visit);
        return visit;
    }

    // The second caller sells one knight to the crown: its purse and retinue
    // in the roster, Camelot's guard in the map.
    void other_sells_a_knight() {
        run_command(*other, [&] {
            other->k.me.retinue -= 1;
            other->k.me.purse += 10;
            other->k.counties[kCamelotIndex].garrison += 1;
        });
        ++sold;
    }

    // The first caller's hire, with `faulty` in place; true when it was killed.
    bool hire(FaultyFileSystem& faulty) {
        try {
            UseFileSystem use(faulty);
            play(kHireCutpurse, [&] { run_command(*v, [&] { hire_thugs(*v); }); });
        } catch (const SimulatedKill&) {
            // The door is gone, and its lock with it.
            unlock_kingdom(v->kingdom_lock_fd);
            v->kingdom_lock_fd = -1;
            return true;
        }
        return false;
    }

    // The kingdom as the next door finds it once its save is settled.
    struct Found {
        bool whole = false;
        std::int32_t gawain_purse = -1;
        std::int32_t mordred_purse = -1, mordred_knights = -1;
        int garrison = -1;
        std::size_t contracts = 0;
    };
    Found found() {
        std::string error;
        EXPECT_NE(recover_kingdom_save(h.dir / "vd2", error), SaveRecovery::failed) << error;
        Found f;
        std::vector<std::uint8_t> map, users, thugs;
        if (!read_whole_file(h.dir / "vd2" / "counties.vdl", map) || !read_whole_file(h.dir / "vd2" / "users.vdl", users))
            return f;
        CountiesDecode counties = decode_counties(map);
        f.whole = counties.status == CountiesStatus::ok && counties.trailing_bytes == 0 &&
                  users.size() % kPlayerRecordSize == 0;
        f.garrison = counties.file.counties[kCamelotIndex].garrison;
        for (std::size_t at = 0; at + kPlayerRecordSize <= users.size(); at += kPlayerRecordSize) {
            PlayerRecord r = decode_player(users.data() + at);
            if (r.user_name == "Gawain") f.gawain_purse = r.purse;
            if (r.user_name == "Mordred") {
                f.mordred_purse = r.purse;
                f.mordred_knights = r.retinue;
            }
        }
        // A torn piece after the last whole contract (a kill half-way
        // through its write) is no contract; the next append writes over it.
        if (read_whole_file(h.dir / "vd2" / "thugs.vdl", thugs)) f.contracts = thugs.size() / kThugContractSize;
        return f;
    }

    Harness other_h;
    std::unique_ptr<Visit> other;
    int garrison = 0;
    std::int32_t other_purse = 0;
    int sold = 0;
};

TEST_F(SharedKingdomFaults, AHiredContractAndItsFeeStandOrFallTogether) {
    // The whole run once, counting the hire's file operations.
    other_sells_a_knight();
    FaultyFileSystem counting;
    ASSERT_FALSE(hire(counting));
    ASSERT_FALSE(ended);
    int operations = counting.operations;
    // The roster's save comes first, then the contract's append. From the
    // save's commit record on, the fee is paid.
    int decided = -1, append_ends = -1;
    for (int i = 0; i < operations; ++i) {
        const std::string& step = counting.trace[static_cast<std::size_t>(i)];
        if (step == "rename kingdom.cmt.new kingdom.cmt") decided = i;
        if (step.find("thugs.vdl") != std::string::npos) append_ends = i;
    }
    ASSERT_GT(decided, 0);
    ASSERT_GT(append_ends, decided);
    Found clean = found();
    EXPECT_EQ(clean.contracts, 1u);
    EXPECT_EQ(clean.gawain_purse, kPurse - kFee);

    for (Fault fault : {Fault::kill, Fault::no_space, Fault::io_error, Fault::power_cut}) {
        for (int at = 0; at < operations; ++at) {
            SetUp();
            other_sells_a_knight();
            FaultyFileSystem faulty;
            faulty.watch_directory(h.dir / "vd2");
            faulty.fail_at = at;
            faulty.fault = fault;
            bool killed = hire(faulty);
            std::string label = std::string(fault_name(fault)) + " at operation " + std::to_string(at) + " (" +
                                faulty.trace.back() + ")";
            bool gone = killed || fault == Fault::power_cut;
            if (!gone) {
                // The caller was told what became of the gold.
                std::string screen = h.console.screen;
                bool refunded = screen.find("thy gold is returned") != std::string::npos;
                EXPECT_EQ(refunded, me().purse == kPurse) << label;
            }
            // The other caller plays on, and the first one too when its door
            // lives; the power cut took both doors. A full disk is full for
            // both, so the caller who met it is the next to save once it
            // frees (had the other saved first, the first caller's refund
            // would give way to it, as the log then says).
            if (fault != Fault::power_cut) {
                if (!killed) run_command(*v, [&] { me().purse += 1; });
                other_sells_a_knight();
                other_sells_a_knight();
            }
            Found f = found();
            ASSERT_TRUE(f.whole) << label;
            EXPECT_EQ(f.mordred_knights, kKnights - sold) << label << ": a sale of the other caller was lost";
            EXPECT_EQ(f.mordred_purse, other_purse + 10 * sold) << label;
            EXPECT_EQ(f.garrison, garrison + sold) << label;
            std::int32_t tip = !gone ? 1 : 0;
            bool paid = f.gawain_purse == kPurse - kFee + tip;
            bool kept = f.gawain_purse == kPurse + tip;
            EXPECT_TRUE(paid || kept) << label << ": purse " << f.gawain_purse;
            // Only a door stopped once the fee is decided and before the
            // contract is written can keep the one without the other: the
            // hirer's gold is then gone, but no band rides unpaid.
            bool the_moment = (fault == Fault::kill || fault == Fault::power_cut) && at > decided &&
                              at <= append_ends + 1;
            if (f.contracts == 1) {
                EXPECT_TRUE(paid) << label << ": a contract without its fee";
            } else if (!the_moment) {
                EXPECT_FALSE(paid) << label << ": a fee without its contract";
            }
        }
    }
}

// A fine of 300 paid off by 100 likewise: the balance on file falls only with
// the gold saved out of the purse into the ruler's vault, and a payment whose
// balance cannot be written keeps the gold where it was. Only a door stopped
// once the gold's save is decided and before the balance is written leaves
// the fine owing in full with the gold paid.
TEST_F(SharedKingdomFaults, AFinesPaymentAndItsGoldStandOrFallTogether) {
    auto lay_fine = [&] {
        std::uint8_t record[kPenaltyRecordSize];
        encode_penalty({"Lord Gawain", kFine, "2/27/99", 300}, record);
        write_file(h, "vd2/penaltys.vdl", std::string(reinterpret_cast<const char*>(record), kPenaltyRecordSize));
    };
    auto owed = [&] {
        std::vector<std::uint8_t> bytes;
        if (!read_whole_file(h.dir / "vd2" / kPenaltyFile, bytes) || bytes.size() < kPenaltyRecordSize) return -1;
        return static_cast<int>(decode_penalty(bytes.data()).amount);
    };
    auto vault = [&] {
        std::vector<std::uint8_t> users;
        read_whole_file(h.dir / "vd2" / "users.vdl", users);
        for (std::size_t at = 0; at + kPlayerRecordSize <= users.size(); at += kPlayerRecordSize)
            if (decode_player(users.data() + at).flags & kFlagRuler) return decode_player(users.data() + at).vault;
        return -1;
    };
    auto pay = [&](FaultyFileSystem& faulty) {
        try {
            UseFileSystem use(faulty);
            play("100\r ", [&] { run_command(*v, [&] { pay_fines(*v); }); });
        } catch (const SimulatedKill&) {
            unlock_kingdom(v->kingdom_lock_fd);
            return true;
        }
        return false;
    };
    lay_fine();
    const std::int32_t vault_before = vault();
    FaultyFileSystem counting;
    ASSERT_FALSE(pay(counting));
    ASSERT_EQ(owed(), 200) << h.console.screen;
    int decided = -1, written = -1;
    for (int i = 0; i < counting.operations; ++i) {
        const std::string& step = counting.trace[static_cast<std::size_t>(i)];
        if (decided < 0 && step == "rename kingdom.cmt.new kingdom.cmt") decided = i;
        if (step.find("rename penaltys.new") != std::string::npos) written = i;
    }
    ASSERT_GT(decided, 0);
    ASSERT_GT(written, decided);
    for (Fault fault : {Fault::kill, Fault::no_space, Fault::io_error, Fault::power_cut}) {
        for (int at = 0; at < counting.operations; ++at) {
            SetUp();
            lay_fine();
            FaultyFileSystem faulty;
            faulty.watch_directory(h.dir / "vd2");
            faulty.fail_at = at;
            faulty.fault = fault;
            bool killed = pay(faulty);
            std::string label = std::string(fault_name(fault)) + " at operation " + std::to_string(at) + " (" +
                                faulty.trace.back() + ")";
            // As for the hire: the caller who met a full disk saves next.
            std::int32_t tip = 0;
            if (fault != Fault::power_cut) {
                if (!killed) {
                    run_command(*v, [&] { me().purse += 1; });
                    tip = 1;
                }
                other_sells_a_knight();
            }
            Found f = found();
            ASSERT_TRUE(f.whole) << label;
            EXPECT_EQ(f.mordred_knights, kKnights - sold) << label;
            bool paid = f.gawain_purse == kPurse - 100 + tip && vault() == vault_before + 100;
            bool kept = f.gawain_purse == kPurse + tip && vault() == vault_before;
            ASSERT_TRUE(paid || kept) << label << ": purse " << f.gawain_purse << ", vault " << vault();
            if (owed() == 200) {
                EXPECT_TRUE(paid) << label << ": the fine fell without the gold";
            } else {
                EXPECT_EQ(owed(), 300) << label;
                bool the_moment = (killed || fault == Fault::power_cut) && at > decided && at <= written + 1;
                if (!the_moment) {
                    EXPECT_FALSE(paid) << label << ": the gold paid and the fine still owed";
                }
            }
        }
    }
}

// The long form of the shared kingdom: two callers sell knights to the crown
// in turn, the first caller's commands stopped by random faults at random
// operations (a killed or powered-off door comes back as a new visit). Every
// sale of the second caller is kept, the map and the roster never part (the
// knights sold are in Camelot's guard, the gold for them in the purses), and
// the first caller's next command works from the kingdom as it was saved.
// VD_FAULT_ROUNDS=N plays N rounds.
TEST_F(SharedKingdomFaults, RandomFaultsWhileAnotherCallerPlays) {
    const char* env = std::getenv("VD_FAULT_ROUNDS");
    int rounds = env != nullptr ? std::atoi(env) : 30;
    std::mt19937 random(20270102);
    const std::int32_t gawain_knights = me().retinue;
    for (int round = 0; round < rounds; ++round) {
        other_sells_a_knight();
        FaultyFileSystem faulty;
        faulty.watch_directory(h.dir / "vd2");
        faulty.fail_at = static_cast<int>(random() % 30);
        faulty.fault = static_cast<Fault>(random() % 5);
        bool killed = false;
        try {
            UseFileSystem use(faulty);
            run_command(*v, [&] {
                me().retinue -= 1;
                me().purse += 10;
                v->k.counties[kCamelotIndex].garrison += 1;
            });
        } catch (const SimulatedKill&) {
            unlock_kingdom(v->kingdom_lock_fd);
            killed = true;
        }
        std::string label = "round " + std::to_string(round) + ": " + fault_name(faulty.fault) + " at " +
                            std::to_string(faulty.fail_at);
        if (killed || faulty.fault == Fault::power_cut) {
            // The door comes back as a new visit on what the disk holds.
            std::string error;
            ASSERT_NE(recover_kingdom_save(h.dir / "vd2", error), SaveRecovery::failed) << label << ": " << error;
            v = join("Gawain", h);
            if (faulty.fault == Fault::power_cut) other = join("Mordred", other_h);
        }
        other_sells_a_knight();
        Found f = found();
        ASSERT_TRUE(f.whole) << label;
        ASSERT_EQ(f.mordred_knights, kKnights - sold) << label;
        ASSERT_EQ(f.mordred_purse, other_purse + 10 * sold) << label;
        std::vector<std::uint8_t> users;
        ASSERT_TRUE(read_whole_file(h.dir / "vd2" / "users.vdl", users));
        std::int32_t knights = -1;
        for (std::size_t at = 0; at + kPlayerRecordSize <= users.size(); at += kPlayerRecordSize) {
            PlayerRecord r = decode_player(users.data() + at);
            if (r.user_name == "Gawain") knights = r.retinue;
        }
        int gawain_sold = gawain_knights - knights;
        ASSERT_EQ(f.gawain_purse, kPurse + 10 * gawain_sold) << label;
        ASSERT_EQ(f.garrison, garrison + sold + gawain_sold) << label << ": the map and the roster parted";
        // The first caller's next command works from the kingdom as saved
        // (a sale whose save failed gave way to the other caller's save).
        refresh_kingdom(*v);
        ASSERT_EQ(me().retinue, knights) << label;
    }
}

// A contract that cannot be written once the fee is saved gives the fee back
// in the roster at once, before another caller can commit: the hirer is told
// the gold is returned, and it is.
TEST_F(SharedKingdomFaults, AFeeThatCannotBeSavedTakesTheContractBack) {
    FaultyFileSystem counting;
    ASSERT_FALSE(hire(counting));
    int append_op = -1;
    for (std::size_t i = 0; i < counting.trace.size(); ++i)
        if (append_op < 0 && counting.trace[i].find("thugs.vdl") != std::string::npos) append_op = static_cast<int>(i);
    ASSERT_GT(append_op, 0);
    SetUp();
    FaultyFileSystem faulty;
    faulty.fail_at = append_op;
    faulty.fault = Fault::io_error;
    ASSERT_FALSE(hire(faulty));
    EXPECT_NE(h.console.screen.find("thy gold is returned"), std::string::npos);
    EXPECT_EQ(me().purse, kPurse);
    other_sells_a_knight();
    Found f = found();
    EXPECT_EQ(f.contracts, 0u);
    EXPECT_EQ(f.gawain_purse, kPurse);
    EXPECT_EQ(f.mordred_knights, kKnights - 1);
}

} // namespace
} // namespace vd::test
