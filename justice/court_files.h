// The court's two record families and their files: pending cases in
// vd2/docket.vdl and decided ones in vd2/judgment.vdl. Cases are appended
// whole; every rewrite goes through the file's own scratch file (newdock.vdl,
// tempjudg.vdl), synced and renamed over the old one, so at every moment
// each file holds either its old or its new contents.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/visit.h"
#include "kingdom/record_files.h"

namespace vd {

inline constexpr std::size_t kCaseLineSize = 76, kCaseLineCount = 4;
inline constexpr std::size_t kCaseTextSize = kCaseLineSize * kCaseLineCount;
inline constexpr std::size_t kCaseNameSize = 37;

inline constexpr std::size_t kCaseDayOffset = 0;
inline constexpr std::size_t kCaseStageOffset = 2;
inline constexpr std::size_t kCaseAccusedOffset = 4;
inline constexpr std::size_t kCasePlaintiffOffset = 41;
inline constexpr std::size_t kCaseAccusationOffset = 78;
inline constexpr std::size_t kCaseStatementOffset = 382;
inline constexpr std::size_t kCaseDefenceOffset = 686;
inline constexpr std::size_t kCaseGuiltyOffset = 990;
inline constexpr std::size_t kCaseInnocentOffset = 992;
inline constexpr std::size_t kCourtCaseSize = 994;
static_assert(kCaseStageOffset == kCaseDayOffset + 2 && kCaseAccusedOffset == kCaseStageOffset + 2);
static_assert(kCasePlaintiffOffset == kCaseAccusedOffset + kCaseNameSize);
static_assert(kCaseAccusationOffset == kCasePlaintiffOffset + kCaseNameSize);
static_assert(kCaseStatementOffset == kCaseAccusationOffset + kCaseTextSize);
static_assert(kCaseDefenceOffset == kCaseStatementOffset + kCaseTextSize);
static_assert(kCaseGuiltyOffset == kCaseDefenceOffset + kCaseTextSize);
static_assert(kCaseInnocentOffset == kCaseGuiltyOffset + 2 && kCourtCaseSize == kCaseInnocentOffset + 2);

inline constexpr std::size_t kJudgmentCaseOffset = 0;
inline constexpr std::size_t kJudgedOnOffset = 994, kJudgedOnSize = 9;
inline constexpr std::size_t kCommentOffset = 1003, kCommentLineCount = 2;
inline constexpr std::size_t kVerdictOffset = 1155, kVerdictSize = 49;
inline constexpr std::size_t kJudgmentSize = 1204;
static_assert(kJudgedOnOffset == kJudgmentCaseOffset + kCourtCaseSize);
static_assert(kCommentOffset == kJudgedOnOffset + kJudgedOnSize);
static_assert(kVerdictOffset == kCommentOffset + kCommentLineCount * kCaseLineSize);
static_assert(kJudgmentSize == kVerdictOffset + kVerdictSize);

// Line 1 of a statement or defence not yet given.
inline constexpr const char* kPending = "pending";
// At most this many cases wait on the docket.
inline constexpr std::size_t kDocketLimit = 3;

using CaseText = std::array<std::string, kCaseLineCount>;

// A pending case. `stage` is -1 while the ruler has not seen it, 0 once
// prosecuted, and the voting day (a day number) once defended; `case_day` is
// the filing day, then the day of the decision to prosecute.
struct CourtCase {
    std::int16_t case_day = 0;
    std::int16_t stage = -1;
    std::string accused;    // as the plaintiff typed it: "LORD "/"LADY " in any case and a name
    std::string plaintiff;  // the plaintiff's display name
    CaseText accusation;
    CaseText statement;
    CaseText defence;
    std::int16_t guilty_votes = 0;
    std::int16_t innocent_votes = 0;
};

// A decided case. A verdict starting with "*" never came to a vote.
struct Judgment {
    CourtCase court_case;
    std::string judged_on;  // M/D/YY
    std::array<std::string, kCommentLineCount> comment;
    std::string verdict;
};

// Texts longer than a field keep their first size - 1 characters.
void encode_case(const CourtCase& c, std::uint8_t out[kCourtCaseSize]);
CourtCase decode_case(const std::uint8_t in[kCourtCaseSize]);
void encode_judgment(const Judgment& j, std::uint8_t out[kJudgmentSize]);
Judgment decode_judgment(const std::uint8_t in[kJudgmentSize]);

bool is_prosecuted(const CourtCase& c);
bool is_defended(const CourtCase& c);

// A day number as the 16-bit day fields hold it (wrapping, never overflowing).
std::int16_t day16(int day);
// A stored line made fit for the screen: printable characters only, and the
// line break the court itself may end a line with.
std::string shown_line(std::string_view stored);
// Line `n` (0-3) of a grievance, statement or plea as the caller types it
// after its number: at most a case line's width, printable characters only.
std::string read_case_line(Visit& v, std::size_t n);

// True when vd2/docket.vdl exists and is not empty: the ruler's court sits.
bool docket_waiting(const Visit& v);

// The docket as a court session walks it: the cases as read, and for those
// already handled what became of them. `checkpoint` writes the docket as it
// stands now (handled cases as they became, the rest as read) through
// vd2/newdock.vdl; it is called after every case, so a visit that ends in the
// middle of a session loses nothing decided and repeats nothing.
struct DocketWalk {
    std::vector<std::vector<std::uint8_t>> read;   // the records as read
    std::vector<std::vector<std::uint8_t>> kept;   // the new docket's records so far
    std::size_t handled = 0;
};
// Reads the docket and rewrites it as read, which proves the scratch file can
// be made (and drops a torn tail). False when the docket is missing (nothing
// shown) or cannot be read or rewritten (logged); the file is then untouched.
bool open_docket(Visit& v, DocketWalk& walk);
// Marks the next case handled: kept as `c`, or dropped when `c` is null.
// Rewrites the docket when that changed it; false (logged) when the rewrite
// failed and the docket is as it was before this case.
bool settle_case(Visit& v, DocketWalk& walk, const CourtCase* c);

// Appends one judgment to vd2/judgment.vdl; false (logged as the court's
// failure to open the file) when it could not be written.
bool append_judgment(Visit& v, const Judgment& j);

} // namespace vd
