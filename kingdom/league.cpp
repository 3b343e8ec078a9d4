// The league's records and the packet between kingdoms. A packet is read as
// untrusted input: its size must be exactly what its counts say, its CRC-32
// must hold, and every name and line in it must be printable before any
// field is used. The flow entries follow the BinkleyTerm-style outbound that
// binkd and the mailers of the Linux BBSes share.
#include "kingdom/league.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "kingdom/file_system.h"
#include "kingdom/kingdom_files.h"
#include "records/codec.h"

namespace vd {
namespace {

bool parse_number(std::string_view text, unsigned max, std::uint16_t& out) {
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > max) return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

void put_address(std::uint8_t* p, const FtnAddress& a) {
    put_u16(p, a.zone);
    put_u16(p + 2, a.net);
    put_u16(p + 4, a.node);
}

FtnAddress get_address(const std::uint8_t* p) { return {get_u16(p), get_u16(p + 2), get_u16(p + 4)}; }

// A text field is printable when every byte before its NUL is, and the
// field holds a NUL at all (a field filled to its end is damaged).
bool field_printable(const std::uint8_t* p, std::size_t width, bool may_be_empty) {
    std::size_t n = 0;
    while (n < width && p[n] != 0) {
        if (p[n] < 32 || p[n] > 126) return false;
        ++n;
    }
    return n < width && (may_be_empty || n > 0);
}

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

std::string describe(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

} // namespace

bool parse_ftn_address(std::string_view text, FtnAddress& out) {
    std::size_t colon = text.find(':'), slash = text.find('/');
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
    FtnAddress a;
    if (!parse_number(text.substr(0, colon), 4095, a.zone) || a.zone == 0) return false;
    if (!parse_number(text.substr(colon + 1, slash - colon - 1), 65535, a.net)) return false;
    if (!parse_number(text.substr(slash + 1), 65535, a.node)) return false;
    out = a;
    return true;
}

std::string ftn_text(const FtnAddress& a) {
    return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

bool printable_name(std::string_view text, std::size_t max) {
    if (text.empty() || text.size() > max) return false;
    bool blank = true;
    for (unsigned char c : text) {
        if (c < 32 || c > 126) return false;
        if (c != ' ') blank = false;
    }
    return !blank;
}

void encode_league_settings(const LeagueSettings& s, std::uint8_t out[kLeagueSettingsSize]) {
    put_u16(out + kSettingsVersionOffset, kLeagueSettingsVersion);
    put_fixed_text(out + kSettingsLeagueOffset, kSettingsLeagueSize, s.league);
    put_fixed_text(out + kSettingsKingdomOffset, kSettingsKingdomSize, s.kingdom);
    put_address(out + kSettingsAddressOffset, s.address);
    put_address(out + kSettingsHubOffset, s.hub);
    put_u32(out + kSettingsSequenceOffset, s.sequence);
    put_fixed_text(out + kSettingsOutboundOffset, kSettingsPathSize, s.outbound);
    put_fixed_text(out + kSettingsInboundOffset, kSettingsPathSize, s.inbound);
}

bool decode_league_settings(std::span<const std::uint8_t> in, LeagueSettings& out, std::string* why) {
    auto fail = [&](std::string what) {
        if (why) *why = std::move(what);
        return false;
    };
    if (in.size() != kLeagueSettingsSize)
        return fail(std::to_string(in.size()) + " bytes, not the " + std::to_string(kLeagueSettingsSize) +
                    " of the settings");
    const std::uint8_t* p = in.data();
    std::uint16_t version = get_u16(p + kSettingsVersionOffset);
    if (version != kLeagueSettingsVersion) return fail("settings of an unknown version " + std::to_string(version));
    LeagueSettings s;
    s.league = get_fixed_text(p + kSettingsLeagueOffset, kSettingsLeagueSize);
    s.kingdom = get_fixed_text(p + kSettingsKingdomOffset, kSettingsKingdomSize);
    s.address = get_address(p + kSettingsAddressOffset);
    s.hub = get_address(p + kSettingsHubOffset);
    s.sequence = get_u32(p + kSettingsSequenceOffset);
    s.outbound = get_fixed_text(p + kSettingsOutboundOffset, kSettingsPathSize);
    s.inbound = get_fixed_text(p + kSettingsInboundOffset, kSettingsPathSize);
    if (!printable_name(s.league, kLeagueNameMax)) return fail("the league's name is not printable text");
    if (!printable_name(s.kingdom, kKingdomNameMax) || s.kingdom.find('@') != std::string::npos)
        return fail("the kingdom's name is not 1 to " + std::to_string(kKingdomNameMax) +
                    " printable characters without '@'");
    // Only what init writes: a zone the outbound can name, and paths that
    // are absolute, so a packet never lands in whatever directory the
    // command happens to run in.
    for (auto [what, a] : {std::pair{"address", &s.address}, std::pair{"hub's address", &s.hub}})
        if (a->zone == 0 || a->zone > 4095) return fail(std::string("the ") + what + " has zone " + std::to_string(a->zone));
    for (auto [what, path] : {std::pair{"outbound", &s.outbound}, std::pair{"inbound", &s.inbound}})
        if (!printable_name(*path, kLeaguePathMax) || !path->starts_with('/'))
            return fail(std::string("the ") + what + " is not an absolute path of printable characters");
    out = s;
    if (why) why->clear();
    return true;
}

std::optional<LeagueSettings> load_league_settings(const std::filesystem::path& vd2_dir, std::string* why) {
    std::filesystem::path path = vd2_dir / kLeagueSettingsFile;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    LeagueSettings s;
    std::string fault;
    if (!read_whole_file(path, bytes)) fault = "cannot be read";
    else if (!decode_league_settings(bytes, s, &fault)) fault = "not league settings this program can read (" + fault + ")";
    if (!fault.empty()) {
        if (why) *why = path.string() + ": " + fault;
        return std::nullopt;
    }
    return s;
}

void encode_standing(const KingdomStanding& s, std::uint8_t out[kStandingSize]) {
    put_fixed_text(out + kStandingKingdomOffset, kKingdomNameMax + 1, s.kingdom);
    put_address(out + kStandingAddressOffset, s.address);
    put_fixed_text(out + kStandingReportedOffset, kStandingDateSize, s.reported);
    put_fixed_text(out + kStandingRulerOffset, kNobleNameField, s.ruler);
    for (std::size_t i = 0; i < kTopNobles; ++i) {
        std::uint8_t* p = out + kStandingTopOffset + i * kStandingTopSize;
        put_fixed_text(p, kNobleNameField, s.top[i].name);
        put_i32(p + kNobleNameField, s.top[i].worth);
    }
    put_u16(out + kStandingNoblesOffset, s.nobles);
    put_u32(out + kStandingSequenceOffset, s.last_sequence);
    put_u16(out + kStandingFlagsOffset, s.direct ? kStandingDirect : 0);
}

KingdomStanding decode_standing(const std::uint8_t in[kStandingSize]) {
    KingdomStanding s;
    s.kingdom = get_fixed_text(in + kStandingKingdomOffset, kKingdomNameMax + 1);
    s.address = get_address(in + kStandingAddressOffset);
    s.reported = get_fixed_text(in + kStandingReportedOffset, kStandingDateSize);
    s.ruler = get_fixed_text(in + kStandingRulerOffset, kNobleNameField);
    for (std::size_t i = 0; i < kTopNobles; ++i) {
        const std::uint8_t* p = in + kStandingTopOffset + i * kStandingTopSize;
        s.top[i].name = get_fixed_text(p, kNobleNameField);
        s.top[i].worth = get_i32(p + kNobleNameField);
    }
    s.nobles = get_u16(in + kStandingNoblesOffset);
    s.last_sequence = get_u32(in + kStandingSequenceOffset);
    s.direct = (get_u16(in + kStandingFlagsOffset) & kStandingDirect) != 0;
    return s;
}

KingdomStanding standing_of(std::span<PlayerRecord* const> nobles,
                            const std::array<CountyRecord, kCountyCount>& counties, const LeagueSettings& league,
                            const std::string& today) {
    KingdomStanding s;
    s.kingdom = league.kingdom;
    s.address = league.address;
    s.reported = today;
    s.nobles = static_cast<std::uint16_t>(std::min<std::size_t>(nobles.size(), 65535));
    for (const PlayerRecord* noble : nobles)
        if (is_ruler(*noble)) {
            s.ruler = noble_display_name(*noble);
            break;
        }
    // A map with a county of unknown terrain still ranks the nobles it could.
    std::vector<RankEntry> ranking;
    rank_nobles(nobles, counties, ranking);
    for (std::size_t i = 0; i < kTopNobles && i < ranking.size(); ++i)
        s.top[i] = {noble_display_name(*ranking[i].noble), ranking[i].worth};
    return s;
}

std::vector<KingdomStanding> load_league_kingdoms(const std::filesystem::path& vd2_dir) {
    std::vector<std::uint8_t> bytes;
    std::vector<KingdomStanding> out;
    if (!read_whole_file(vd2_dir / kLeagueKingdomsFile, bytes)) return out;
    for (std::size_t at = 0; at + kStandingSize <= bytes.size(); at += kStandingSize)
        out.push_back(decode_standing(bytes.data() + at));
    return out;
}

std::vector<std::uint8_t> league_kingdoms_image(const std::vector<KingdomStanding>& kingdoms) {
    std::vector<std::uint8_t> bytes(kingdoms.size() * kStandingSize);
    for (std::size_t i = 0; i < kingdoms.size(); ++i) encode_standing(kingdoms[i], bytes.data() + i * kStandingSize);
    return bytes;
}

void encode_league_pigeon(const LeaguePigeon& p, std::uint8_t out[kLeaguePigeonSize]) {
    put_fixed_text(out + kLeaguePigeonToOffset, kKingdomNameMax + 1, p.to_kingdom);
    put_fixed_text(out + kLeaguePigeonFromOffset, kKingdomNameMax + 1, p.from_kingdom);
    put_fixed_text(out + kLeaguePigeonRecipientOffset, kNobleNameField, p.recipient);
    put_fixed_text(out + kLeaguePigeonSenderOffset, kNobleNameField, p.sender);
    put_fixed_text(out + kLeaguePigeonDateOffset, 9, p.date);
    for (std::size_t i = 0; i < 4; ++i)
        put_fixed_text(out + kLeaguePigeonLinesOffset + i * kLeaguePigeonLineSize, kLeaguePigeonLineSize, p.lines[i]);
    put_u16(out + kLeaguePigeonFlagsOffset, p.returned ? kLeaguePigeonReturned : 0);
}

LeaguePigeon decode_league_pigeon(const std::uint8_t in[kLeaguePigeonSize]) {
    LeaguePigeon p;
    p.to_kingdom = get_fixed_text(in + kLeaguePigeonToOffset, kKingdomNameMax + 1);
    p.from_kingdom = get_fixed_text(in + kLeaguePigeonFromOffset, kKingdomNameMax + 1);
    p.recipient = get_fixed_text(in + kLeaguePigeonRecipientOffset, kNobleNameField);
    p.sender = get_fixed_text(in + kLeaguePigeonSenderOffset, kNobleNameField);
    p.date = get_fixed_text(in + kLeaguePigeonDateOffset, 9);
    for (std::size_t i = 0; i < 4; ++i)
        p.lines[i] = get_fixed_text(in + kLeaguePigeonLinesOffset + i * kLeaguePigeonLineSize, kLeaguePigeonLineSize);
    p.returned = (get_u16(in + kLeaguePigeonFlagsOffset) & kLeaguePigeonReturned) != 0;
    return p;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<std::uint8_t> encode_packet(const LeaguePacket& packet) {
    std::size_t standings = std::min(packet.standings.size(), kPacketMaxStandings);
    std::size_t pigeons = std::min(packet.pigeons.size(), kPacketMaxPigeons);
    std::vector<std::uint8_t> out(kPacketHeaderSize + standings * kStandingSize + pigeons * kLeaguePigeonSize +
                                  kPacketChecksumSize);
    std::uint8_t* p = out.data();
    std::memcpy(p, kPacketMagic, sizeof kPacketMagic);
    put_u16(p + kPacketVersionOffset, kPacketVersion);
    put_fixed_text(p + kPacketLeagueOffset, kLeagueNameMax + 1, packet.league);
    put_address(p + kPacketFromOffset, packet.from);
    put_address(p + kPacketToOffset, packet.to);
    put_fixed_text(p + kPacketKingdomOffset, kKingdomNameMax + 1, packet.from_kingdom);
    put_fixed_text(p + kPacketDateOffset, 9, packet.date);
    put_u32(p + kPacketSequenceOffset, packet.sequence);
    put_u16(p + kPacketStandingsOffset, static_cast<std::uint16_t>(standings));
    put_u16(p + kPacketPigeonsOffset, static_cast<std::uint16_t>(pigeons));
    std::size_t at = kPacketHeaderSize;
    for (std::size_t i = 0; i < standings; ++i, at += kStandingSize) {
        // What a receiver keeps of its own is no business of the packet.
        KingdomStanding s = packet.standings[i];
        s.last_sequence = 0;
        s.direct = false;
        encode_standing(s, p + at);
    }
    for (std::size_t i = 0; i < pigeons; ++i, at += kLeaguePigeonSize) encode_league_pigeon(packet.pigeons[i], p + at);
    put_u32(p + at, crc32({p, at}));
    return out;
}

const char* packet_fault_text(PacketFault fault) {
    switch (fault) {
    case PacketFault::ok: return "ok";
    case PacketFault::truncated: return "truncated";
    case PacketFault::oversized: return "oversized";
    case PacketFault::damaged: return "damaged";
    case PacketFault::unknown_version: return "of an unknown version";
    case PacketFault::control_bytes: return "carrying control bytes";
    }
    return "?";
}

PacketFault decode_packet(std::span<const std::uint8_t> bytes, LeaguePacket& out, std::string* detail) {
    auto fail = [&](PacketFault fault, std::string what) {
        if (detail) *detail = std::move(what);
        return fault;
    };
    if (bytes.size() > kPacketMaxBytes)
        return fail(PacketFault::oversized, std::to_string(bytes.size()) + " bytes, more than any packet holds");
    if (bytes.size() < kPacketHeaderSize + kPacketChecksumSize)
        return fail(PacketFault::truncated, std::to_string(bytes.size()) + " bytes, shorter than a header");
    const std::uint8_t* p = bytes.data();
    if (std::memcmp(p, kPacketMagic, sizeof kPacketMagic) != 0) return fail(PacketFault::damaged, "not a league packet");
    std::uint16_t version = get_u16(p + kPacketVersionOffset);
    if (version != kPacketVersion) return fail(PacketFault::unknown_version, "version " + std::to_string(version));
    std::size_t standings = get_u16(p + kPacketStandingsOffset);
    std::size_t pigeons = get_u16(p + kPacketPigeonsOffset);
    if (standings > kPacketMaxStandings || pigeons > kPacketMaxPigeons)
        return fail(PacketFault::oversized, std::to_string(standings) + " standings and " + std::to_string(pigeons) +
                                                " pigeons");
    std::size_t body = kPacketHeaderSize + standings * kStandingSize + pigeons * kLeaguePigeonSize;
    std::size_t expected = body + kPacketChecksumSize;
    if (bytes.size() < expected)
        return fail(PacketFault::truncated,
                    std::to_string(bytes.size()) + " of " + std::to_string(expected) + " bytes");
    if (bytes.size() > expected)
        return fail(PacketFault::oversized,
                    std::to_string(bytes.size() - expected) + " bytes after the end");
    if (crc32({p, body}) != get_u32(p + body)) return fail(PacketFault::damaged, "checksum does not match");

    // Every text must be printable before anything of the packet is used.
    struct Field {
        std::size_t offset, width;
        bool may_be_empty;
        const char* name;
    };
    auto check = [&](const std::uint8_t* base, std::initializer_list<Field> fields, std::string where) {
        for (const Field& f : fields)
            if (!field_printable(base + f.offset, f.width, f.may_be_empty)) {
                if (detail) *detail = where + f.name;
                return false;
            }
        return true;
    };
    if (!check(p,
               {{kPacketLeagueOffset, kLeagueNameMax + 1, false, "league name"},
                {kPacketKingdomOffset, kKingdomNameMax + 1, false, "kingdom name"},
                {kPacketDateOffset, 9, false, "date"}},
               "the "))
        return PacketFault::control_bytes;
    const std::uint8_t* at = p + kPacketHeaderSize;
    for (std::size_t i = 0; i < standings; ++i, at += kStandingSize) {
        std::string where = "standing " + std::to_string(i + 1) + ": ";
        if (!check(at,
                   {{kStandingKingdomOffset, kKingdomNameMax + 1, false, "kingdom name"},
                    {kStandingReportedOffset, kStandingDateSize, false, "date"},
                    {kStandingRulerOffset, kNobleNameField, true, "ruler"}},
                   where))
            return PacketFault::control_bytes;
        for (std::size_t t = 0; t < kTopNobles; ++t)
            if (!field_printable(at + kStandingTopOffset + t * kStandingTopSize, kNobleNameField, true))
                return fail(PacketFault::control_bytes, where + "noble " + std::to_string(t + 1));
    }
    for (std::size_t i = 0; i < pigeons; ++i, at += kLeaguePigeonSize) {
        std::string where = "pigeon " + std::to_string(i + 1) + ": ";
        if (!check(at,
                   {{kLeaguePigeonToOffset, kKingdomNameMax + 1, false, "kingdom addressed"},
                    {kLeaguePigeonFromOffset, kKingdomNameMax + 1, false, "sending kingdom"},
                    {kLeaguePigeonRecipientOffset, kNobleNameField, false, "recipient"},
                    {kLeaguePigeonSenderOffset, kNobleNameField, false, "sender"},
                    {kLeaguePigeonDateOffset, 9, false, "date"}},
                   where))
            return PacketFault::control_bytes;
        for (std::size_t l = 0; l < 4; ++l)
            if (!field_printable(at + kLeaguePigeonLinesOffset + l * kLeaguePigeonLineSize, kLeaguePigeonLineSize, true))
                return fail(PacketFault::control_bytes, where + "line " + std::to_string(l + 1));
    }

    LeaguePacket packet;
    packet.league = get_fixed_text(p + kPacketLeagueOffset, kLeagueNameMax + 1);
    packet.from = get_address(p + kPacketFromOffset);
    packet.to = get_address(p + kPacketToOffset);
    packet.from_kingdom = get_fixed_text(p + kPacketKingdomOffset, kKingdomNameMax + 1);
    packet.date = get_fixed_text(p + kPacketDateOffset, 9);
    packet.sequence = get_u32(p + kPacketSequenceOffset);
    at = p + kPacketHeaderSize;
    for (std::size_t i = 0; i < standings; ++i, at += kStandingSize) {
        KingdomStanding s = decode_standing(at);
        s.last_sequence = 0;
        s.direct = false;
        packet.standings.push_back(std::move(s));
    }
    for (std::size_t i = 0; i < pigeons; ++i, at += kLeaguePigeonSize) packet.pigeons.push_back(decode_league_pigeon(at));
    out = std::move(packet);
    if (detail) detail->clear();
    return PacketFault::ok;
}

std::filesystem::path flow_file_path(const std::filesystem::path& outbound, std::uint16_t own_zone,
                                     const FtnAddress& to) {
    std::filesystem::path dir = outbound;
    if (!dir.has_filename()) dir = dir.parent_path();
    if (to.zone != own_zone) dir += "." + hex(to.zone, 3);
    return dir / (hex(to.net, 4) + hex(to.node, 4) + ".flo");
}

bool add_flow_entry(const std::filesystem::path& outbound, std::uint16_t own_zone, const FtnAddress& to,
                    const std::filesystem::path& file, double wait_seconds, std::string& why) {
    FileSystem& fs = file_system();
    std::filesystem::path flow = flow_file_path(outbound, own_zone, to);
    std::filesystem::path busy = flow;
    busy.replace_extension(".bsy");
    std::error_code ec;
    std::filesystem::create_directories(flow.parent_path(), ec);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_seconds);
    int busy_fd = -1;
    for (;;) {
        busy_fd = fs.open(busy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (busy_fd >= 0) break;
        if (errno != EEXIST) {
            why = describe("cannot take", busy);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            why = busy.string() + " is held (the mailer is handling " + ftn_text(to) + ")";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string pid = std::to_string(getpid()) + "\n";
    (void)fs.write(busy_fd, pid.data(), pid.size());
    fs.close(busy_fd);

    bool ok = false;
    std::string line = "^" + file.string() + "\n";
    int fd = fs.open(flow.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct stat info;
    if (fd < 0) {
        why = describe("cannot open", flow);
    } else if (fs.fstat(fd, &info) != 0) {
        why = describe("cannot examine", flow);
    } else {
        // A last line without its line end (a writer stopped part-way) must
        // not swallow ours.
        off_t end = info.st_size;
        std::string text = line;
        if (end > 0) {
            char last = '\n';
            if (pread(fd, &last, 1, end - 1) == 1 && last != '\n') text = "\n" + line;
        }
        ssize_t n = fs.pwrite(fd, text.data(), text.size(), end);
        if (n != static_cast<ssize_t>(text.size())) {
            if (n >= 0) errno = ENOSPC;
            why = describe("cannot write", flow);
            if (fs.ftruncate(fd, end) != 0) why += "; the flow file could not be cut back";
        } else if (fs.fsync(fd) != 0) {
            why = describe("cannot flush", flow);
            if (fs.ftruncate(fd, end) != 0) why += "; the flow file could not be cut back";
        } else {
            ok = true;
        }
    }
    if (fd >= 0 && fs.close(fd) != 0 && ok) {
        why = describe("cannot close", flow);
        ok = false;
    }
    fs.unlink(busy.c_str());
    return ok;
}

} // namespace vd
