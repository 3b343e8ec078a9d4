// Penalties and fines: the review at a noble's first status report of a
// visit, which turns running sentences into the noble's flags and strikes out
// expired ones for everybody, and the F command. Each payment is written to
// the penalties file before the purse is touched and before the next fine is
// asked for, so a visit that ends half-way through the command has paid
// exactly what the file records.
#include "justice/penalties.h"

#include <cstdlib>
#include <vector>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textlib.h"
#include "justice/court_files.h"
#include "justice/penalty_file.h"
#include "justice/pigeons.h"
#include "justice/thugs.h"
#include "kingdom/court_file_names.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/transaction.h"
#include "records/codec.h"
#include "records/wrap.h"

namespace vd {
namespace {

std::vector<std::uint8_t> penalty_bytes(const PenaltyRecord& p) {
    std::vector<std::uint8_t> bytes(kPenaltyRecordSize);
    encode_penalty(p, bytes.data());
    return bytes;
}

RecordFile load_penalties(Visit& v) {
    RecordFile file = load_records(vd2_path(v, kPenaltyFile), kPenaltyRecordSize);
    if (file.status == RecordFile::Status::unreadable) log_line(v, "vd2/penaltys.vdl: cannot read");
    return file;
}

// Tells the caller of one of his own records; a running banishment or
// confinement sets its flag.
void tell_sentence(Visit& v, const PenaltyRecord& p, bool expired) {
    std::string date = printable_text(p.date);
    PlayerRecord& me = v.k.me;
    switch (p.kind) {
    case kFine:
        put_formatted(v, "You owe %d gold pieces for a fine which was levied on %s.\n", p.amount, date.c_str());
        break;
    case kBanishedFromCamelot:
        put_formatted(v, "Thou wast banished from Camelot for %d days from %s.\n", p.amount, date.c_str());
        if (expired)
            put_text(v, "Thy banishment is now over.  Thou art free to enter Camelot.\n");
        else
            me.flags |= kFlagBanished;
        break;
    case kConfinedToCamelot:
        put_formatted(v, "Thou wast confined to Camelot for %d days from %s.\n", p.amount, date.c_str());
        if (expired)
            put_text(v, "Thy confinement is now over.  Thou art free to leave Camelot.\n");
        else
            me.flags |= kFlagConfined;
        break;
    case kBanishedFromKingdom:
        put_formatted(v, "Thou wast ostracized from the game on %s for a period of %d days.\n", date.c_str(), p.amount);
        if (expired) put_text(v, "Thy sentence is complete, welcome back to Valdremor!\n");
        break;
    default: log_line(v, "Bug in penaltys.vdl."); break;
    }
}

} // namespace

void review_penalties(Visit& v) {
    if (v.st.penalties_reviewed) return;
    arm_thugs(v);
    PlayerRecord& me = v.k.me;
    me.flags &= static_cast<std::uint16_t>(~(kFlagBanished | kFlagConfined));

    bool shown = false;
    RecordFile file = load_penalties(v);
    if (file.status == RecordFile::Status::ok) {
        std::string display = noble_display_name(me);
        int today = day_number(v.st.today);
        bool changed = file.torn != 0;
        std::vector<std::vector<std::uint8_t>> kept;
        for (const auto& record : file.records) {
            PenaltyRecord p = decode_penalty(record.data());
            bool expired = penalty_expired(p, today);
            if (same_name(p.name, display)) {
                shown = true;
                tell_sentence(v, p, expired);
            }
            if (expired)
                changed = true;
            else
                kept.push_back(record);
        }
        put_text(v, "\n");
        if (changed) rewrite_penalties(v, kept);
    }
    if (shown) press_a_key(v);
    v.st.penalties_reviewed = true;
}

void pay_fines(Visit& v) {
    put_text(v, "\n");
    put_text(v, "\n");
    RecordFile file = load_penalties(v);
    bool exists = file.status == RecordFile::Status::ok;

    if (is_ruler(v.k.me)) {
        bool listed = false;
        for (const auto& record : file.records) {
            PenaltyRecord p = decode_penalty(record.data());
            if (p.kind != kFine) continue;
            if (!listed) show_text(v, 1, "MONIES", false);
            listed = true;
            put_formatted(v, "%-33.33s %4d              %s\n", printable_text(p.name).c_str(), p.amount,
                          printable_text(p.date).c_str());
        }
        if (!listed) put_text(v, "Your Majesty, there are no unpaid fines on record.\n\n");
    } else {
        PlayerRecord& me = v.k.me;
        std::string display = noble_display_name(me);
        bool had_fine = false;
        // The records met so far that still owe something; the file as it
        // would be written is these and then, from `rest` on, the records as read.
        std::vector<std::vector<std::uint8_t>> met;
        auto file_from = [&](std::size_t rest) {
            auto records = met;
            for (std::size_t i = rest; i < file.records.size(); ++i) records.push_back(file.records[i]);
            return records;
        };
        std::vector<std::vector<std::uint8_t>> written;
        bool paid = false;
        std::size_t rest = 0;
        for (; rest < file.records.size(); ++rest) {
            const auto& record = file.records[rest];
            PenaltyRecord p = decode_penalty(record.data());
            if (!same_name(p.name, display) || p.kind != kFine) {
                if (p.amount > 0) met.push_back(record);
                continue;
            }
            had_fine = true;
            put_formatted(v, "Thou hast a fine of %d.  Thou hast %ld gold pieces with thee.\n", p.amount,
                          static_cast<long>(me.purse));
            put_text(v, "How much dost thou wish to pay this day? ");
            long sum = read_amount(v, 5);
            if (sum < 0 || sum > me.purse) {
                rebuke_rogue(v);
                break;  // this record and the rest stay as they were
            }
            if (sum > p.amount) put_text(v, "Sorry, we cannot make change.  Thank you for the overpayment.\n");
            if (sum == 0) {
                if (p.amount > 0) met.push_back(record);
                continue;
            }
            int before = p.amount;
            p.amount = static_cast<std::int16_t>(sum >= p.amount ? 0 : p.amount - sum);
            // The gold moves and is saved first, then the fine is written
            // down; a fine that cannot be written down gives the gold back.
            // A door stopped between the two leaves the fine owing, never
            // paid off for nothing.
            auto met_before = met;
            if (p.amount > 0) met.push_back(penalty_bytes(p));
            auto records = file_from(rest + 1);
            std::int32_t purse_before = me.purse;
            std::int32_t vault_before = v.st.ruler != nullptr ? v.st.ruler->vault : 0;
            me.purse = sub32(me.purse, static_cast<std::int32_t>(sum));
            if (v.st.ruler != nullptr) v.st.ruler->vault = add32(v.st.ruler->vault, static_cast<std::int32_t>(sum));
            if (!save_command_so_far(v) || !rewrite_penalties(v, records)) {
                me.purse = purse_before;
                if (v.st.ruler != nullptr) v.st.ruler->vault = vault_before;
                save_command_so_far(v);
                met = std::move(met_before);
                put_text(v, "The royal treasury cannot record thy payment this day; thou keepest thy gold.\n");
                break;
            }
            written = std::move(records);
            paid = true;
            PigeonMessage notice;
            notice.recipient = v.st.ruler_display;
            notice.date = v.st.today;
            notice.sender = v.st.ruler_display;
            notice.lines = {display, "hast made payment on a fine.",
                            format_line("Original balance: %d,  payment: %ld", before, sum),
                            format_line("Balance remaining due: %d", p.amount)};
            post_pigeon(v, notice);
            put_formatted(v, "Your payment is being recorded.  Your balance due is %d.\n", p.amount);
            put_text(v, "The royal treasury thanks you.\n");
        }
        if (!had_fine) put_text(v, "Good citizen, there is no record of any fines levied upon thee.\n");
        // Records owing nothing that were met after the last payment leave the
        // file too, since a payment rewrites it whole.
        if (paid) {
            auto records = file_from(rest);
            if (records != written) rewrite_penalties(v, records);
        }
    }
    if (exists && file.records.empty()) {
        std::string why;
        remove_kingdom_file(vd2_path(v, kOldFinesFile), why);
    }
    put_text(v, "\n");
    press_a_key(v);
}

} // namespace vd
