// The sysop's hand on a living kingdom: one noble shown or changed, a noble
// taken off the roster, a public notice posted, and the nightly event. Each
// command that writes holds the kingdom's lock and saves as a visit saves.
// Exit codes as run_sysop's.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vd::sysop {

// Shows the noble `name` names in the roster source form; with assignments
// (FIELD=VALUE, fields named as in that form) sets them first, each value
// checked as build checks it, and refuses the lot when one fails or the
// roster would break a rule it kept before. A noble whose display name
// changes (noble_name, or the sex in flags) keeps its cities.
int noble_command(const std::filesystem::path& work_dir, const std::string& name,
                  const std::vector<std::string>& assignments, std::ostream& out, std::ostream& err);

// Takes the noble `name` names off the roster (never the ruler): its cities
// become free, and the pigeons addressed to it, the thugs' contracts against
// it and its fines and sentences go.
int remove_command(const std::filesystem::path& work_dir, const std::string& name, std::ostream& out,
                   std::ostream& err);

// Posts a PUBLIC NOTICE from the sysop: one to four lines of at most 40
// characters, dated `today` (M/D/YY).
int notice_command(const std::filesystem::path& work_dir, const std::vector<std::string>& lines,
                   const std::string& today, std::ostream& out, std::ostream& err);

// The nightly event: the day's turnover for `today` (M/D/YY) unless a visit
// or an earlier run has done it, then both bulletins written.
int maint_command(const std::filesystem::path& work_dir, const std::string& today, std::ostream& out,
                  std::ostream& err);

// Writes the bulletins of the kingdom in work_dir as a saved visit does;
// false (reasons in `err`) when they could not be written.
bool write_bulletins(const std::filesystem::path& work_dir, const std::string& today, std::ostream& err);

}  // namespace vd::sysop
