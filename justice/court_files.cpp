// Court records field by field, and the docket and judgment files read,
// appended and rewritten through the kingdom's one save path.
#include "justice/court_files.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "kingdom/court_file_names.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/record_files.h"
#include "records/codec.h"

namespace vd {
namespace {

void put_text_lines(std::uint8_t* out, const CaseText& lines) {
    for (std::size_t i = 0; i < kCaseLineCount; ++i)
        put_fixed_text(out + i * kCaseLineSize, kCaseLineSize, lines[i]);
}

CaseText get_text_lines(const std::uint8_t* in) {
    CaseText lines;
    for (std::size_t i = 0; i < kCaseLineCount; ++i) lines[i] = get_fixed_text(in + i * kCaseLineSize, kCaseLineSize);
    return lines;
}

// The vector starts zeroed and the encoding depends only on the case, so two equal cases give
// equal bytes; settle_case relies on this to detect a change.
std::vector<std::uint8_t> case_bytes(const CourtCase& c) {
    std::vector<std::uint8_t> bytes(kCourtCaseSize);
    encode_case(c, bytes.data());
    return bytes;
}

} // namespace

// Each field goes to its own offset, so the order of these calls is free, but decode_case must
// mirror every offset and width used here.
void encode_case(const CourtCase& c, std::uint8_t out[kCourtCaseSize]) {
    put_i16(out + kCaseDayOffset, c.case_day);
    put_i16(out + kCaseStageOffset, c.stage);
    put_fixed_text(out + kCaseAccusedOffset, kCaseNameSize, c.accused);
    put_fixed_text(out + kCasePlaintiffOffset, kCaseNameSize, c.plaintiff);
    put_text_lines(out + kCaseAccusationOffset, c.accusation);
    put_text_lines(out + kCaseStatementOffset, c.statement);
    put_text_lines(out + kCaseDefenceOffset, c.defence);
    put_i16(out + kCaseGuiltyOffset, c.guilty_votes);
    put_i16(out + kCaseInnocentOffset, c.innocent_votes);
}

CourtCase decode_case(const std::uint8_t in[kCourtCaseSize]) {
    CourtCase c;
    c.case_day = get_i16(in + kCaseDayOffset);
    c.stage = get_i16(in + kCaseStageOffset);
    c.accused = get_fixed_text(in + kCaseAccusedOffset, kCaseNameSize);
    c.plaintiff = get_fixed_text(in + kCasePlaintiffOffset, kCaseNameSize);
    c.accusation = get_text_lines(in + kCaseAccusationOffset);
    c.statement = get_text_lines(in + kCaseStatementOffset);
    c.defence = get_text_lines(in + kCaseDefenceOffset);
    c.guilty_votes = get_i16(in + kCaseGuiltyOffset);
    c.innocent_votes = get_i16(in + kCaseInnocentOffset);
    return c;
}

// The case is encoded in place as the first 994 bytes, exactly as it stands on the docket, and the
// outcome fields follow it.
void encode_judgment(const Judgment& j, std::uint8_t out[kJudgmentSize]) {
    encode_case(j.court_case, out + kJudgmentCaseOffset);
    put_fixed_text(out + kJudgedOnOffset, kJudgedOnSize, j.judged_on);
    for (std::size_t i = 0; i < kCommentLineCount; ++i)
        put_fixed_text(out + kCommentOffset + i * kCaseLineSize, kCaseLineSize, j.comment[i]);
    put_fixed_text(out + kVerdictOffset, kVerdictSize, j.verdict);
}

Judgment decode_judgment(const std::uint8_t in[kJudgmentSize]) {
    Judgment j;
    j.court_case = decode_case(in + kJudgmentCaseOffset);
    j.judged_on = get_fixed_text(in + kJudgedOnOffset, kJudgedOnSize);
    for (std::size_t i = 0; i < kCommentLineCount; ++i)
        j.comment[i] = get_fixed_text(in + kCommentOffset + i * kCaseLineSize, kCaseLineSize);
    j.verdict = get_fixed_text(in + kVerdictOffset, kVerdictSize);
    return j;
}

// Only the first line is compared, and with the exact word, so a first line left empty counts as
// given.
bool is_prosecuted(const CourtCase& c) { return c.statement[0] != kPending; }
bool is_defended(const CourtCase& c) { return c.defence[0] != kPending; }

// Going through the unsigned type reduces the day modulo 65536: 40000 is stored as -25536.
std::int16_t day16(int day) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(day)); }

std::string shown_line(std::string_view stored) {
    std::string line = printable_text(stored);
    // The break is looked for in the stored text because the cleaned line holds printable
    // characters only; just one at the very end is put back.
    if (!stored.empty() && stored.back() == '\n') line += '\n';
    return line;
}

// The index turns into a prompt counted from 1, so n = 2 asks with "3: ". The limit of 75
// characters leaves the field's last byte for the terminating NUL.
std::string read_case_line(Visit& v, std::size_t n) {
    put_formatted(v, "%c: ", static_cast<char>('1' + n));
    std::string typed;
    read_line(v, typed, kCaseLineSize - 1);
    return printable_text(typed);
}

// The error_code overload keeps a missing file from throwing; any error reads as no docket.
bool docket_waiting(const Visit& v) {
    std::error_code ec;
    auto size = std::filesystem::file_size(vd2_path(v, kDocketFile), ec);
    return !ec && size > 0;
}

namespace {

// Writes the kept records followed by the unhandled ones. With A, B and C read and A dropped,
// handled is 1 and kept is empty, so B and C are written. The walk itself is never altered.
bool write_docket(Visit& v, const DocketWalk& walk) {
    std::vector<std::vector<std::uint8_t>> records = walk.kept;
    for (std::size_t i = walk.handled; i < walk.read.size(); ++i) records.push_back(walk.read[i]);
    std::string why;
    if (replace_file(vd2_path(v, kDocketFile), vd2_path(v, kDocketScratch), join_records(records), why))
        return true;
    log_line(v, "vd2/docket.vdl: cannot rewrite (" + why + "); the docket is left as it was");
    return false;
}

} // namespace

bool open_docket(Visit& v, DocketWalk& walk) {
    walk = DocketWalk{};
    RecordFile file = load_records(vd2_path(v, kDocketFile), kCourtCaseSize);
    if (file.status == RecordFile::Status::missing) return false;
    if (file.status == RecordFile::Status::unreadable) {
        log_line(v, std::string("vd2/docket.vdl: cannot read: ") + std::strerror(errno));
        return false;
    }
    if (file.torn != 0)
        log_line(v, "vd2/docket.vdl: partial case of " + bytes_count(file.torn) + " dropped");
    walk.read = std::move(file.records);
    return write_docket(v, walk);
}

// Needs a walk from open_docket with handled below read.size(), and takes the cases strictly in
// the order read.
bool settle_case(Visit& v, DocketWalk& walk, const CourtCase* c) {
    const std::vector<std::uint8_t>& raw = walk.read[walk.handled];
    // The stored record is decoded and encoded again before comparing, so bytes that decoding does
    // not carry over cannot pass for a change.
    bool changed = c == nullptr || case_bytes(decode_case(raw.data())) != case_bytes(*c);
    if (!changed) {
        walk.kept.push_back(raw);
        ++walk.handled;
        return true;
    }
    // The step is made on a copy that replaces the walk only after the write succeeds, so a
    // failure leaves the same case next in line.
    DocketWalk next = walk;
    if (c != nullptr) next.kept.push_back(case_bytes(*c));
    ++next.handled;
    if (!write_docket(v, next)) return false;
    walk = std::move(next);
    return true;
}

// Touches the judgment file alone; taking the case off the docket is a separate write made by
// settle_case.
bool append_judgment(Visit& v, const Judgment& j) {
    std::uint8_t record[kJudgmentSize];
    encode_judgment(j, record);
    std::string why;
    bool ok = append_kingdom_record(v, kJudgmentFile, record, kJudgmentSize, why);
    if (!ok) {
        failed_to_open(v, "JUDGMENT.VDL");
        log_line(v, "vd2/judgment.vdl: " + why);
    }
    return ok;
}

} // namespace vd
