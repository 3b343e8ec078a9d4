// A league of kingdoms: one hub kingdom and its members, each on its own BBS
// with its own FTN address, trading standings and pigeons as files carried
// by the BBSes' own mailers. This file holds the league's records and their
// one encoder and decoder each: the settings (vd2/league.vdl), the table of
// kingdoms heard of (vd2/kingdoms.vdl), the pigeons waiting to fly
// (vd2/leaguemsg.vdl) and the packet that travels between BBSes. All are
// little-endian, fixed-size and field by field; no screens live here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/counties.h"
#include "records/player.h"

namespace vd {

// ZONE:NET/NODE. Points are not part of a league: a kingdom is a node.
struct FtnAddress {
    std::uint16_t zone = 0, net = 0, node = 0;
    bool operator==(const FtnAddress&) const = default;
};
// Accepts exactly "Z:N/F" with decimal numbers, zone 1 to 4095 (the BinkleyTerm
// outbound names other zones with three hex digits), net and node 0 to 65535.
bool parse_ftn_address(std::string_view text, FtnAddress& out);
std::string ftn_text(const FtnAddress& address);

// Names and fields as the records hold them (characters, without the NUL).
inline constexpr std::size_t kKingdomNameMax = 16;
inline constexpr std::size_t kLeagueNameMax = 31;
inline constexpr std::size_t kNobleNameField = 37;   // a display name, as in the pigeons' file
inline constexpr std::size_t kLeaguePathMax = 255;
inline constexpr std::size_t kTopNobles = 3;

// A name another kingdom may send us: 1 to `max` characters, each printable
// (32 to 126), not blank. Everything from outside is held to this before use.
bool printable_name(std::string_view text, std::size_t max);

// ---- vd2/league.vdl: the settings, one record ----
struct LeagueSettings {
    std::string league;        // the league's name; packets of another are refused
    std::string kingdom;       // this kingdom's name in the league
    FtnAddress address;        // this BBS
    FtnAddress hub;            // the hub; equal to `address` on the hub itself
    std::string outbound;      // the mailer's outbound for our zone (absolute)
    std::string inbound;       // where the mailer leaves files it received (absolute)
    std::uint32_t sequence = 0;  // of the last packet this kingdom wrote
    bool is_hub() const { return hub == address; }
};
inline constexpr const char* kLeagueSettingsFile = "league.vdl";
inline constexpr std::uint16_t kLeagueSettingsVersion = 1;
inline constexpr std::size_t kSettingsVersionOffset = 0;
inline constexpr std::size_t kSettingsLeagueOffset = 2, kSettingsLeagueSize = kLeagueNameMax + 1;
inline constexpr std::size_t kSettingsKingdomOffset = 34, kSettingsKingdomSize = kKingdomNameMax + 1;
inline constexpr std::size_t kSettingsAddressOffset = 51;
inline constexpr std::size_t kSettingsHubOffset = 57;
inline constexpr std::size_t kSettingsSequenceOffset = 63;
inline constexpr std::size_t kSettingsOutboundOffset = 67, kSettingsPathSize = kLeaguePathMax + 1;
inline constexpr std::size_t kSettingsInboundOffset = 323;
inline constexpr std::size_t kLeagueSettingsSize = 579;
static_assert(kSettingsKingdomOffset == kSettingsLeagueOffset + kSettingsLeagueSize);
static_assert(kSettingsAddressOffset == kSettingsKingdomOffset + kSettingsKingdomSize);
static_assert(kSettingsHubOffset == kSettingsAddressOffset + 6);
static_assert(kSettingsSequenceOffset == kSettingsHubOffset + 6);
static_assert(kSettingsOutboundOffset == kSettingsSequenceOffset + 4);
static_assert(kSettingsInboundOffset == kSettingsOutboundOffset + kSettingsPathSize);
static_assert(kLeagueSettingsSize == kSettingsInboundOffset + kSettingsPathSize);

void encode_league_settings(const LeagueSettings& s, std::uint8_t out[kLeagueSettingsSize]);
// False, with `why`, when the bytes are not settings as init writes them: of
// a version this program knows, with printable names, addresses of a zone
// the outbound can name and absolute paths.
bool decode_league_settings(std::span<const std::uint8_t> in, LeagueSettings& out, std::string* why = nullptr);
// The settings of the kingdom in `vd2_dir`; nothing when it is in no league
// (or its settings cannot be read, which `why` then says).
std::optional<LeagueSettings> load_league_settings(const std::filesystem::path& vd2_dir,
                                                   std::string* why = nullptr);

// ---- A kingdom's standing: a record of vd2/kingdoms.vdl and of a packet ----
struct RankedNoble {
    std::string name;          // display name
    std::int32_t worth = 0;
};
struct KingdomStanding {
    std::string kingdom;
    FtnAddress address;
    std::string reported;      // M/D/YY of the report
    std::string ruler;         // display name; empty when the throne is empty
    std::array<RankedNoble, kTopNobles> top{};  // by worth, richest first; unused ones empty
    std::uint16_t nobles = 0;
    // Kept in vd2/kingdoms.vdl only (written as zero into a packet, ignored
    // when read from one): the last packet sequence applied from this
    // kingdom, and whether it sends to us itself (a member the hub has heard
    // from, or the hub for a member) rather than being relayed.
    std::uint32_t last_sequence = 0;
    bool direct = false;
};
inline constexpr const char* kLeagueKingdomsFile = "kingdoms.vdl";
inline constexpr std::size_t kStandingKingdomOffset = 0;
inline constexpr std::size_t kStandingAddressOffset = 17;
inline constexpr std::size_t kStandingReportedOffset = 23, kStandingDateSize = 9;
inline constexpr std::size_t kStandingRulerOffset = 32;
inline constexpr std::size_t kStandingTopOffset = 69, kStandingTopSize = kNobleNameField + 4;
inline constexpr std::size_t kStandingNoblesOffset = 192;
inline constexpr std::size_t kStandingSequenceOffset = 194;
inline constexpr std::size_t kStandingFlagsOffset = 198;
inline constexpr std::size_t kStandingSize = 200;
inline constexpr std::uint16_t kStandingDirect = 1;
static_assert(kStandingAddressOffset == kStandingKingdomOffset + kKingdomNameMax + 1);
static_assert(kStandingReportedOffset == kStandingAddressOffset + 6);
static_assert(kStandingRulerOffset == kStandingReportedOffset + kStandingDateSize);
static_assert(kStandingTopOffset == kStandingRulerOffset + kNobleNameField);
static_assert(kStandingNoblesOffset == kStandingTopOffset + kTopNobles * kStandingTopSize);
static_assert(kStandingSize == kStandingFlagsOffset + 2);

void encode_standing(const KingdomStanding& s, std::uint8_t out[kStandingSize]);
KingdomStanding decode_standing(const std::uint8_t in[kStandingSize]);

// This kingdom's standing from its roster and map: the ruler, the richest
// nobles by worth with their fiefs counted (rank_nobles), dated `today`.
KingdomStanding standing_of(std::span<PlayerRecord* const> nobles,
                            const std::array<CountyRecord, kCountyCount>& counties, const LeagueSettings& league,
                            const std::string& today);

std::vector<KingdomStanding> load_league_kingdoms(const std::filesystem::path& vd2_dir);
std::vector<std::uint8_t> league_kingdoms_image(const std::vector<KingdomStanding>& kingdoms);

// ---- A pigeon between kingdoms: a record of vd2/leaguemsg.vdl and of a packet ----
struct LeaguePigeon {
    std::string to_kingdom;
    std::string from_kingdom;
    std::string recipient;     // display name in upper case, as typed at D
    std::string sender;        // the sender's display name
    std::string date;          // M/D/YY of writing
    std::array<std::string, 4> lines;
    bool returned = false;     // a notice that a pigeon found nobody; never sent back again
};
inline constexpr const char* kLeaguePigeonsFile = "leaguemsg.vdl";
inline constexpr std::size_t kLeaguePigeonToOffset = 0;
inline constexpr std::size_t kLeaguePigeonFromOffset = 17;
inline constexpr std::size_t kLeaguePigeonRecipientOffset = 34;
inline constexpr std::size_t kLeaguePigeonSenderOffset = 71;
inline constexpr std::size_t kLeaguePigeonDateOffset = 108;
inline constexpr std::size_t kLeaguePigeonLinesOffset = 117, kLeaguePigeonLineSize = 41;
inline constexpr std::size_t kLeaguePigeonFlagsOffset = 281;
inline constexpr std::size_t kLeaguePigeonSize = 283;
inline constexpr std::uint16_t kLeaguePigeonReturned = 1;
static_assert(kLeaguePigeonRecipientOffset == kLeaguePigeonFromOffset + kKingdomNameMax + 1);
static_assert(kLeaguePigeonSenderOffset == kLeaguePigeonRecipientOffset + kNobleNameField);
static_assert(kLeaguePigeonDateOffset == kLeaguePigeonSenderOffset + kNobleNameField);
static_assert(kLeaguePigeonLinesOffset == kLeaguePigeonDateOffset + 9);
static_assert(kLeaguePigeonFlagsOffset == kLeaguePigeonLinesOffset + 4 * kLeaguePigeonLineSize);
static_assert(kLeaguePigeonSize == kLeaguePigeonFlagsOffset + 2);

void encode_league_pigeon(const LeaguePigeon& p, std::uint8_t out[kLeaguePigeonSize]);
LeaguePigeon decode_league_pigeon(const std::uint8_t in[kLeaguePigeonSize]);

// ---- The packet: one file from one kingdom to another ----
// "VDLP", version, the league, from and to, the sender kingdom's name, the
// date and a sequence number, the counts; then the standings and the pigeons;
// last a CRC-32 of everything before it. The counts fix the size exactly.
struct LeaguePacket {
    std::string league;
    FtnAddress from, to;
    std::string from_kingdom;
    std::string date;
    std::uint32_t sequence = 0;
    std::vector<KingdomStanding> standings;
    std::vector<LeaguePigeon> pigeons;
};
inline constexpr char kPacketMagic[4] = {'V', 'D', 'L', 'P'};
inline constexpr std::uint16_t kPacketVersion = 1;
inline constexpr std::size_t kPacketVersionOffset = 4;
inline constexpr std::size_t kPacketLeagueOffset = 6;
inline constexpr std::size_t kPacketFromOffset = 38;
inline constexpr std::size_t kPacketToOffset = 44;
inline constexpr std::size_t kPacketKingdomOffset = 50;
inline constexpr std::size_t kPacketDateOffset = 67;
inline constexpr std::size_t kPacketSequenceOffset = 76;
inline constexpr std::size_t kPacketStandingsOffset = 80;
inline constexpr std::size_t kPacketPigeonsOffset = 82;
inline constexpr std::size_t kPacketHeaderSize = 84;
inline constexpr std::size_t kPacketChecksumSize = 4;
inline constexpr std::size_t kPacketMaxStandings = 64;
inline constexpr std::size_t kPacketMaxPigeons = 500;
inline constexpr std::size_t kPacketMaxBytes = kPacketHeaderSize + kPacketMaxStandings * kStandingSize +
                                               kPacketMaxPigeons * kLeaguePigeonSize + kPacketChecksumSize;
static_assert(kPacketFromOffset == kPacketLeagueOffset + kLeagueNameMax + 1);
static_assert(kPacketKingdomOffset == kPacketToOffset + 6);
static_assert(kPacketDateOffset == kPacketKingdomOffset + kKingdomNameMax + 1);
static_assert(kPacketSequenceOffset == kPacketDateOffset + 9);
static_assert(kPacketHeaderSize == kPacketPigeonsOffset + 2);

std::uint32_t crc32(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encode_packet(const LeaguePacket& packet);

// Why a packet cannot be read. Every reason but `ok` sets the file aside.
enum class PacketFault { ok, truncated, oversized, damaged, unknown_version, control_bytes };
const char* packet_fault_text(PacketFault fault);
// Reads a packet from untrusted bytes: never reads past them, checks the
// size the counts give, the checksum, and that every name and line is
// printable. `detail` says which field failed, for the log.
PacketFault decode_packet(std::span<const std::uint8_t> bytes, LeaguePacket& out, std::string* detail = nullptr);

// ---- The mailer's outbound (BinkleyTerm style) ----
// The flow file of `to`: outbound/NNNNFFFF.flo (net and node in four hex
// digits) for our own zone, outbound.ZZZ/NNNNFFFF.flo for another.
std::filesystem::path flow_file_path(const std::filesystem::path& outbound, std::uint16_t own_zone,
                                     const FtnAddress& to);
// Adds "^PATH" to the flow file of `to` (created when missing), so the mailer
// sends `file` and deletes it once sent. The node's NNNNFFFF.bsy is taken
// first, as every program writing a flow file must, and waited for up to
// `wait_seconds` while the mailer holds it. False with `why` when the node
// stays busy or the flow file cannot be written; it is then as it was.
bool add_flow_entry(const std::filesystem::path& outbound, std::uint16_t own_zone, const FtnAddress& to,
                    const std::filesystem::path& file, double wait_seconds, std::string& why);

} // namespace vd
