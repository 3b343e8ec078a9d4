// The names of the court's and the penalties' files in vd2/, kept in one
// place for the court that writes them and for the general pardon at a change
// of ruler, which deletes them. Each rewritten file has its own scratch file;
// the thugs' file's is here too, for the checks that look for one left behind.
#pragma once

#include <array>

namespace vd {

inline constexpr const char* kDocketFile = "docket.vdl";        // pending cases
inline constexpr const char* kDocketScratch = "newdock.vdl";
inline constexpr const char* kJudgmentFile = "judgment.vdl";    // decided cases
inline constexpr const char* kJudgmentScratch = "tempjudg.vdl";
inline constexpr const char* kPenaltyFile = "penaltys.vdl";     // sentences and fines
inline constexpr const char* kPenaltyScratch = "penaltys.new";
// Never written by the game; removed when an empty penalties file is met.
inline constexpr const char* kOldFinesFile = "fines.vdl";
inline constexpr const char* kThugsScratch = "newthugs.vdl";     // thugs.vdl's rewrite

// What a general pardon deletes: every pending case, judgment and sentence.
inline constexpr std::array<const char*, 3> kPardonedFiles = {kDocketFile, kJudgmentFile, kPenaltyFile};

} // namespace vd
