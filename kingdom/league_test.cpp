// The league's packet read as untrusted bytes (cut at every length, every
// byte flipped, a control byte under a good checksum), its fields at their
// offsets, the settings' round trip, and the BinkleyTerm flow entries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "kingdom/league.h"
#include "records/codec.h"
#include "tools/sysop/fixture_test_util.h"

namespace vd {
namespace {

namespace fs = std::filesystem;

LeaguePacket sample_packet() {
    LeaguePacket p;
    p.league = "ROUND TABLE";
    p.from = {1, 2, 2};
    p.to = {1, 2, 1};
    p.from_kingdom = "Avalon";
    p.date = "3/1/99";
    p.sequence = 7;
    KingdomStanding s;
    s.kingdom = "Avalon";
    s.address = p.from;
    s.reported = "3/1/99";
    s.ruler = "King Percival";
    s.top[0] = {"Lord Bors", 90000};
    s.top[1] = {"King Percival", 5000};
    s.nobles = 2;
    s.last_sequence = 99;  // the sender's own bookkeeping: never travels
    s.direct = true;
    p.standings.push_back(s);
    LeaguePigeon g;
    g.to_kingdom = "LYONESSE";
    g.from_kingdom = "Avalon";
    g.recipient = "KING ARTHUR";
    g.sender = "Lord Bors";
    g.date = "2/28/99";
    g.lines = {"Hail", "", "from over", "the sea"};
    p.pigeons.push_back(g);
    return p;
}

std::string text_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at));
}

TEST(LeaguePacket, FieldsLieAtTheirOffsetsAndRoundTrip) {
    LeaguePacket p = sample_packet();
    std::vector<std::uint8_t> b = encode_packet(p);
    ASSERT_EQ(b.size(), kPacketHeaderSize + kStandingSize + kLeaguePigeonSize + 4);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VDLP");
    EXPECT_EQ(get_u16(&b[4]), 1);
    EXPECT_EQ(text_at(b, 6), "ROUND TABLE");
    EXPECT_EQ(get_u16(&b[38]), 1);
    EXPECT_EQ(get_u16(&b[40]), 2);
    EXPECT_EQ(get_u16(&b[42]), 2);
    EXPECT_EQ(get_u16(&b[46]), 2);
    EXPECT_EQ(get_u16(&b[48]), 1);
    EXPECT_EQ(text_at(b, 50), "Avalon");
    EXPECT_EQ(text_at(b, 67), "3/1/99");
    EXPECT_EQ(get_u32(&b[76]), 7u);
    EXPECT_EQ(get_u16(&b[80]), 1);
    EXPECT_EQ(get_u16(&b[82]), 1);
    const std::size_t s = kPacketHeaderSize, g = s + kStandingSize;
    EXPECT_EQ(text_at(b, s + 32), "King Percival");
    EXPECT_EQ(text_at(b, s + 69), "Lord Bors");
    EXPECT_EQ(get_i32(&b[s + 69 + 37]), 90000);
    EXPECT_EQ(get_u32(&b[s + 194]), 0u);
    EXPECT_EQ(get_u16(&b[s + 198]), 0);
    EXPECT_EQ(text_at(b, g + 0), "LYONESSE");
    EXPECT_EQ(text_at(b, g + 34), "KING ARTHUR");
    EXPECT_EQ(text_at(b, g + 117 + 2 * 41), "from over");
    EXPECT_EQ(get_u32(&b[b.size() - 4]), crc32({b.data(), b.size() - 4}));

    LeaguePacket back;
    ASSERT_EQ(decode_packet(b, back), PacketFault::ok);
    EXPECT_EQ(back.from, p.from);
    EXPECT_EQ(back.to, p.to);
    EXPECT_EQ(back.sequence, 7u);
    ASSERT_EQ(back.standings.size(), 1u);
    EXPECT_EQ(back.standings[0].top[0].name, "Lord Bors");
    EXPECT_EQ(back.standings[0].top[2].name, "");
    EXPECT_EQ(back.standings[0].last_sequence, 0u);
    ASSERT_EQ(back.pigeons.size(), 1u);
    EXPECT_EQ(back.pigeons[0].lines, p.pigeons[0].lines);
    EXPECT_FALSE(back.pigeons[0].returned);
}

TEST(LeaguePacket, CutAtAnyLengthReadsAsTruncatedAndAnExtraByteAsOversized) {
    std::vector<std::uint8_t> b = encode_packet(sample_packet());
    for (std::size_t n = 0; n < b.size(); ++n) {
        LeaguePacket out;
        std::vector<std::uint8_t> cut(b.begin(), b.begin() + static_cast<long>(n));
        PacketFault f = decode_packet(cut, out);
        EXPECT_EQ(f, PacketFault::truncated) << n;
    }
    b.push_back(0);
    LeaguePacket out;
    EXPECT_EQ(decode_packet(b, out), PacketFault::oversized);
    std::vector<std::uint8_t> huge(kPacketMaxBytes + 1, 0);
    EXPECT_EQ(decode_packet(huge, out), PacketFault::oversized);
}

TEST(LeaguePacket, EveryFlippedByteIsRefused) {
    std::vector<std::uint8_t> b = encode_packet(sample_packet());
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::vector<std::uint8_t> bad = b;
        bad[i] ^= 0x20;
        LeaguePacket out;
        EXPECT_NE(decode_packet(bad, out), PacketFault::ok) << "byte " << i;
    }
}

TEST(LeaguePacket, ControlBytesAndUnknownVersionsAreRefusedUnderAGoodChecksum) {
    struct Case {
        const char* what;
        void (*spoil)(LeaguePacket&);
        PacketFault fault;
    } cases[] = {
        {"ESC in the kingdom's name", [](LeaguePacket& p) { p.from_kingdom = "Ava\x1b[2Jlon"; }, PacketFault::control_bytes},
        {"bell in a ruler", [](LeaguePacket& p) { p.standings[0].ruler = "King\a"; }, PacketFault::control_bytes},
        {"CSI byte in a noble", [](LeaguePacket& p) { p.standings[0].top[1].name = "Lord \x9b" "2J"; }, PacketFault::control_bytes},
        {"LF in a line", [](LeaguePacket& p) { p.pigeons[0].lines[3] = "one\ntwo"; }, PacketFault::control_bytes},
        {"DEL in a recipient", [](LeaguePacket& p) { p.pigeons[0].recipient = "KING\x7f"; }, PacketFault::control_bytes},
        {"empty sender", [](LeaguePacket& p) { p.pigeons[0].sender = ""; }, PacketFault::control_bytes},
    };
    for (const Case& c : cases) {
        LeaguePacket p = sample_packet();
        c.spoil(p);
        LeaguePacket out;
        std::string detail;
        EXPECT_EQ(decode_packet(encode_packet(p), out, &detail), c.fault) << c.what;
        EXPECT_FALSE(detail.empty()) << c.what;
    }
    // A field with no NUL at all, and a version this program does not know.
    std::vector<std::uint8_t> b = encode_packet(sample_packet());
    std::fill(b.begin() + kPacketKingdomOffset, b.begin() + kPacketKingdomOffset + 17, 'A');
    put_u32(&b[b.size() - 4], crc32({b.data(), b.size() - 4}));
    LeaguePacket out;
    EXPECT_EQ(decode_packet(b, out), PacketFault::control_bytes);
    b = encode_packet(sample_packet());
    put_u16(&b[kPacketVersionOffset], 2);
    put_u32(&b[b.size() - 4], crc32({b.data(), b.size() - 4}));
    EXPECT_EQ(decode_packet(b, out), PacketFault::unknown_version);
    // Counts beyond what any packet may carry are refused before the size.
    b = encode_packet(sample_packet());
    put_u16(&b[kPacketPigeonsOffset], kPacketMaxPigeons + 1);
    EXPECT_EQ(decode_packet(b, out), PacketFault::oversized);
}

TEST(LeagueSettings, RoundTripAndRefuseOtherVersions) {
    LeagueSettings s;
    s.league = "ROUND TABLE";
    s.kingdom = "Avalon";
    s.address = {2, 250, 7};
    s.hub = {2, 250, 1};
    s.outbound = "/var/spool/ftn/outb";
    s.inbound = "/var/spool/ftn/in";
    s.sequence = 41;
    std::vector<std::uint8_t> b(kLeagueSettingsSize);
    encode_league_settings(s, b.data());
    LeagueSettings back;
    ASSERT_TRUE(decode_league_settings(b, back));
    EXPECT_EQ(back.kingdom, "Avalon");
    EXPECT_EQ(back.hub, s.hub);
    EXPECT_FALSE(back.is_hub());
    EXPECT_EQ(back.outbound, s.outbound);
    EXPECT_EQ(back.inbound, s.inbound);
    EXPECT_EQ(back.sequence, 41u);
    put_u16(b.data(), 9);
    EXPECT_FALSE(decode_league_settings(b, back));
    b.pop_back();
    EXPECT_FALSE(decode_league_settings(b, back));

    // Settings init would never write: a packet must not be queued in the
    // directory a command happens to run in, nor a flow file named for zone 0.
    struct Case {
        void (*spoil)(LeagueSettings&);
        const char* why;
    } cases[] = {
        {[](LeagueSettings& t) { t.outbound.clear(); }, "the outbound is not an absolute path"},
        {[](LeagueSettings& t) { t.inbound = "in"; }, "the inbound is not an absolute path"},
        {[](LeagueSettings& t) { t.hub.zone = 0; }, "the hub's address has zone 0"},
        {[](LeagueSettings& t) { t.kingdom = "Av\x1b[2Jalon"; }, "the kingdom's name"},
        {[](LeagueSettings& t) { t.league = ""; }, "the league's name"},
    };
    for (const Case& c : cases) {
        LeagueSettings bad = s;
        c.spoil(bad);
        std::vector<std::uint8_t> bytes(kLeagueSettingsSize);
        encode_league_settings(bad, bytes.data());
        std::string why;
        EXPECT_FALSE(decode_league_settings(bytes, back, &why)) << c.why;
        EXPECT_TRUE(why.starts_with(c.why)) << why;
    }
}

TEST(FtnAddress, ParsesOnlyZoneNetNode) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"1:2/3", true},      {"2:250/65535", true}, {"4095:0/0", true}, {"0:1/1", false},
                 {"4096:1/1", false},  {"1:2/3.4", false},    {"1:2", false},     {"1/2:3", false},
                 {"1:2/65536", false}, {" 1:2/3", false},     {"1:2/3x", false},  {"", false}};
    for (const Case& c : cases) {
        FtnAddress a;
        EXPECT_EQ(parse_ftn_address(c.text, a), c.ok) << c.text;
    }
    FtnAddress a;
    ASSERT_TRUE(parse_ftn_address("21:1/100", a));
    EXPECT_EQ(ftn_text(a), "21:1/100");
}

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(FlowEntry, NamesTheNodeInHexAndOtherZonesInTheirOwnOutbound) {
    struct Case {
        FtnAddress to;
        const char* path;
    } cases[] = {{{1, 1, 2}, "/o/outb/00010002.flo"},
                 {{1, 250, 4095}, "/o/outb/00fa0fff.flo"},
                 {{2, 5020, 1}, "/o/outb.002/139c0001.flo"},
                 {{21, 1, 100}, "/o/outb.015/00010064.flo"}};
    for (const Case& c : cases) {
        EXPECT_EQ(flow_file_path("/o/outb", 1, c.to).string(), c.path);
        EXPECT_EQ(flow_file_path("/o/outb/", 1, c.to).string(), c.path);
    }
}

TEST(FlowEntry, AddsACaretLineAndRespectsTheMailersBusyFlag) {
    sysop::testing::TempDir dir;
    fs::path outb = dir.path / "outb";
    std::string why;
    ASSERT_TRUE(add_flow_entry(outb, 1, {1, 2, 1}, "/x/a.vdp", 0, why)) << why;
    fs::path flow = outb / "00020001.flo";
    EXPECT_EQ(file_text(flow), "^/x/a.vdp\n");
    EXPECT_FALSE(fs::exists(outb / "00020001.bsy"));

    // A last line left without its end is not joined to ours.
    std::ofstream(flow, std::ios::app) << "~/x/old.pkt";
    ASSERT_TRUE(add_flow_entry(outb, 1, {1, 2, 1}, "/x/b.vdp", 0, why)) << why;
    EXPECT_EQ(file_text(flow), "^/x/a.vdp\n~/x/old.pkt\n^/x/b.vdp\n");

    // While the mailer holds the node, the flow file is left alone.
    std::ofstream(outb / "00020001.bsy") << "123\n";
    EXPECT_FALSE(add_flow_entry(outb, 1, {1, 2, 1}, "/x/c.vdp", 0.2, why));
    EXPECT_NE(why.find("00020001.bsy"), std::string::npos) << why;
    EXPECT_EQ(file_text(flow), "^/x/a.vdp\n~/x/old.pkt\n^/x/b.vdp\n");
    EXPECT_TRUE(fs::exists(outb / "00020001.bsy"));
}

} // namespace
} // namespace vd
