// Safe handling of the kingdom's files. A new generation is written to a
// scratch file and synced before it replaces the old one, and the old one is
// kept as the .bak, so a crash, a kill or a full disk at any moment leaves a
// kingdom that loads. One visit at a time holds the kingdom through a kernel
// lock that dies with its process. Every write here passes the file-system
// seam (kingdom/file_system.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace vd {

// Whole file into memory; false (errno set) when it cannot be opened or
// read. With `seen`, also what the file was when opened (its fstat), so a
// caller can tell later whether the name still leads to these bytes.
bool read_whole_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                     struct stat* seen = nullptr);

// Replaces `path` by `bytes` through a scratch file, without a backup:
// written, synced, renamed over `path`, directory synced. When anything fails
// `path` is exactly as it was and the scratch file is gone. The scratch file
// is `path`.new unless one is named (the court and thug files have their own).
bool replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                  std::string& error);
bool replace_file(const std::filesystem::path& path, const std::filesystem::path& scratch,
                  const std::vector<std::uint8_t>& bytes, std::string& error);

// Replaces `path` by `bytes` through its scratch file (`path`.new), renamed
// over it but not synced: for files made again from the kingdom whenever it
// changes (the bulletins), which a reader must see whole, old or new, but
// which a power cut may leave older or empty until they are next written.
// When anything fails `path` is as it was and the scratch file is gone.
bool publish_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string& error);

// Appends one fixed-size record to `path` (created when missing) and syncs
// it. A torn record left by an earlier crash is written over, so the file
// stays a whole number of records; `dropped` is the size of that torn piece.
// A failed write cuts the file back to what it was.
bool append_record(const std::filesystem::path& path, const std::uint8_t* record,
                   std::size_t size, std::string& error, std::size_t* dropped = nullptr);

// Deletes a kingdom file; a file already missing is no error.
bool remove_kingdom_file(const std::filesystem::path& path, std::string& error);

// The kingdom's generation is the map (counties.vdl) and the roster
// (users.vdl) together; they are saved as one. Both new files are written
// and synced under scratch names, the backups of the current ones staged
// beside them (hard links, or synced copies where there are none), then one
// commit record (vd2/kingdom.cmt) is synced and named, and one sync of the
// directory makes all of it durable: from that moment the new generation is
// the kingdom (four syncs in all with hard links). The scratch files are then renamed into
// place (the old files become counties.bak and users.bak) and the record is
// removed. A failure before the record leaves the previous generation and
// its backups untouched; a failure after it leaves the record for
// recover_kingdom_save to finish. `decided` tells which of the two happened.
// The current files become the backups only when they would load by the
// kingdom's rules; otherwise both old backups are kept as they are.
inline constexpr const char* kCommitRecordName = "kingdom.cmt";
bool save_kingdom_files(const std::filesystem::path& vd2_dir, const std::vector<std::uint8_t>& counties,
                        const std::vector<std::uint8_t>& users, std::string& error,
                        bool* decided = nullptr);

enum class SaveRecovery {
    clean,          // no save was interrupted
    rolled_back,    // an undecided save's scratch files were removed
    rolled_forward, // a decided save was completed
    // The commit record failed its own checksum, so it decided nothing:
    damaged_record_undone,     // the save it began was undone; the previous generation stands
    damaged_record_completed,  // the new generation was already in place; the save was finished
    failed,         // it could not be finished: `error` says why; load nothing
};
// Run at start-up under the kingdom lock, before anything reads the map or
// the roster: finishes a decided save or removes an undecided one's scratch
// files, so the files on disk are one whole generation. Safe to repeat after
// a kill part-way.
SaveRecovery recover_kingdom_save(const std::filesystem::path& vd2_dir, std::string& error);

// True when vd2_dir holds the commit record of a save not yet completed.
bool save_pending(const std::filesystem::path& vd2_dir);

// What the commit record in vd2_dir says, without touching anything.
enum class CommitState {
    none,     // no save is pending
    pending,  // a whole record: the next start-up completes its save
    damaged,  // it fails its checksum: the next start-up undoes (or finishes) its save
};
CommitState commit_state(const std::filesystem::path& vd2_dir);

// Takes the kingdom's lock without waiting: a kernel lock on the vd2
// directory itself (on a file system that cannot lock a directory, on
// vd2/valdremor.lck), which dies with its process and holds whatever a
// clean-up job does to the files. Every taker (a visit, the sysop tool)
// goes through here. Returns the descriptor, or -1 with `held_elsewhere`
// set when another holds it (or without, when the lock cannot be made).
// With `wait` above zero it waits for the lock about that many seconds at
// most, blocked in the kernel, which hands the lock to a waiter the moment
// its holder lets go; a signal (a hang-up) ends the wait sooner.
inline constexpr const char* kLockFileName = "valdremor.lck";
int lock_kingdom(const std::filesystem::path& vd2_dir, bool& held_elsewhere, double wait = 0);
void unlock_kingdom(int fd);

// Marks one noble (by the caller's user name) as in play, through a lock on
// one byte of vd2/nobles.lck that dies with its process. Returns the
// descriptor, or -1 when another visit plays that noble (`held_elsewhere`)
// or the mark cannot be made. Released by unlock_kingdom.
int lock_noble(const std::filesystem::path& vd2_dir, std::string_view user_name, bool& held_elsewhere);

} // namespace vd
