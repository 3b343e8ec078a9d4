// Carrier pigeons: four-line messages between nobles, kept in
// vd2/messages.vdl and delivered at the recipient's next arrival. The file is
// also the game's notification queue: whatever befalls an absent noble is
// posted here with post_pigeon.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/printable.h"
#include "door/visit.h"

namespace vd {

struct PigeonMessage {
    std::string recipient;             // display name, "MY SUBJECTS" or "PUBLIC NOTICE"
    std::string date;                  // M/D/YY
    std::array<std::string, 4> lines;
    std::string sender;
};

// One record of vd2/messages.vdl. The disk order differs from the order in
// memory: recipient, date, the four lines, sender.
inline constexpr std::size_t kPigeonRecipientOffset = 0, kPigeonRecipientSize = 37;
inline constexpr std::size_t kPigeonDateOffset = 37, kPigeonDateSize = 9;
inline constexpr std::size_t kPigeonLinesOffset = 46, kPigeonLineSize = 41, kPigeonLineCount = 4;
inline constexpr std::size_t kPigeonSenderOffset = 210, kPigeonSenderSize = 37;
inline constexpr std::size_t kPigeonRecordSize = 247;
static_assert(kPigeonDateOffset == kPigeonRecipientOffset + kPigeonRecipientSize);
static_assert(kPigeonLinesOffset == kPigeonDateOffset + kPigeonDateSize);
static_assert(kPigeonSenderOffset == kPigeonLinesOffset + kPigeonLineCount * kPigeonLineSize);
static_assert(kPigeonRecordSize == kPigeonSenderOffset + kPigeonSenderSize);

inline constexpr const char* kPublicNotice = "PUBLIC NOTICE";
inline constexpr const char* kMySubjects = "MY SUBJECTS";

// Texts longer than a field keep their first size - 1 characters.
void encode_pigeon(const PigeonMessage& message, std::uint8_t out[kPigeonRecordSize]);
PigeonMessage decode_pigeon(const std::uint8_t in[kPigeonRecordSize]);

// The four lines of a message as a pigeon carries them, at most 40
// characters each: when one runs longer, its words are carried on to the
// next lines at word boundaries instead of being cut. Lines that fit are kept.
std::array<std::string, 4> fit_pigeon_lines(const std::array<std::string, 4>& lines);

// Appends one record, its lines fitted as above. Never shows anything; a
// message that cannot be written is reported in the BBS log, and a failed
// write leaves the file as it was. True when the message was posted.
bool post_pigeon(Visit& v, const PigeonMessage& message);
void show_message(Visit& v, const PigeonMessage& message);
void read_pigeons(Visit& v);
// A pigeon addressed to the caller's noble by name (under either title) is
// waiting; the group addresses do not count.
bool personal_pigeon_waiting(Visit& v);
void send_pigeon(Visit& v);
void post_abdication_notices(Visit& v);

// True when `to` (as typed, any case) is one of `noble`'s own addresses: its
// display name under either title, since mail sent before a change of throne
// still reaches it. The group addresses are nobody's own.
bool addressed_to_noble(const PlayerRecord& noble, std::string_view to);
// Takes every pigeon addressed to `noble` out of vd2/messages.vdl, through
// vd2/messages.new as delivery rewrites it; the count dropped, or -1 with
// `why` when the file could not be rewritten (it is then as it was).
int forget_pigeons_to(Visit& v, const PlayerRecord& noble, std::string& why);

} // namespace vd
