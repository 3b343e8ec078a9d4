// The league commands between a hub (Lyonesse, 1:2/1) and a member (Avalon,
// 1:2/2) on real files, the mailer's part played by copying the packet from
// one outbound to the other inbound: every refusal sets the packet aside
// with one log line and changes nothing, nothing is applied twice, and
// pigeons are delivered, relayed or sent back.
#include <gtest/gtest.h>

#include <sstream>

#include "justice/pigeons.h"
#include "kingdom/league.h"
#include "records/codec.h"
#include "tools/sysop/commands.h"
#include "tools/sysop/fixture_test_util.h"
#include "tools/sysop/league.h"

namespace vd::sysop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr const char* kToday = "3/1/99";

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::uint8_t> file_bytes(const fs::path& p) {
  std::string t = file_text(p);
  return {t.begin(), t.end()};
}

std::vector<PigeonMessage> messages_in(const fs::path& work) {
  std::vector<std::uint8_t> b = file_bytes(work / "vd2/messages.vdl");
  std::vector<PigeonMessage> out;
  for (std::size_t at = 0; at + kPigeonRecordSize <= b.size(); at += kPigeonRecordSize)
    out.push_back(decode_pigeon(b.data() + at));
  return out;
}

struct Side {
  fs::path work, out, in;
};

class LeagueCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_fixture_sources(tmp.path / "src");
    hub = make("hub", "Lyonesse", "1:2/1", "");
    member = make("member", "Avalon", "1:2/2", "1:2/1");
  }
  Side make(const std::string& dir, const std::string& name, const std::string& address, const std::string& hub_at) {
    Side s{tmp.path / dir, tmp.path / dir / "outb", tmp.path / dir / "in"};
    std::ostringstream out, err;
    EXPECT_EQ(build_command(tmp.path / "src", s.work / "vd2", out, err), kExitOk) << err.str();
    fs::create_directories(s.in);
    LeagueInitOptions o{name, address, s.out.string(), s.in.string(), hub_at, "ROUND TABLE"};
    EXPECT_EQ(league_init_command(s.work, o, out, err), kExitOk) << err.str();
    return s;
  }
  int send(const Side& s) {
    std::ostringstream out, err;
    int code = league_send_command(s.work, kToday, out, err);
    said = out.str() + err.str();
    return code;
  }
  int receive(const Side& s) {
    std::ostringstream out, err;
    int code = league_receive_command(s.work, kToday, out, err);
    said = out.str() + err.str();
    return code;
  }
  // The mailer's part: every packet in `from`'s outbound lands in `to`'s inbound.
  std::vector<fs::path> carry(const Side& from, const Side& to) {
    std::vector<fs::path> carried;
    for (const auto& e : fs::directory_iterator(from.out))
      if (e.path().extension() == ".vdp") {
        fs::copy_file(e.path(), to.in / e.path().filename(), fs::copy_options::overwrite_existing);
        fs::remove(e.path());
        carried.push_back(to.in / e.path().filename());
      }
    fs::remove(from.out / (to.work == hub.work ? "00020001.flo" : "00020002.flo"));
    return carried;
  }
  void queue_pigeon(const Side& s, const std::string& to_kingdom, const std::string& to, const std::string& from,
                    const std::string& from_kingdom) {
    LeaguePigeon p;
    p.to_kingdom = to_kingdom;
    p.from_kingdom = from_kingdom;
    p.recipient = to;
    p.sender = from;
    p.date = "2/28/99";
    p.lines = {"Greetings", "", "", "fare well"};
    std::uint8_t r[kLeaguePigeonSize];
    encode_league_pigeon(p, r);
    std::ofstream(s.work / "vd2/leaguemsg.vdl", std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(r), kLeaguePigeonSize);
  }
  // A packet from the member to the hub as the member would write it.
  LeaguePacket member_packet(std::uint32_t sequence) {
    LeaguePacket p;
    p.league = "ROUND TABLE";
    p.from = {1, 2, 2};
    p.to = {1, 2, 1};
    p.from_kingdom = "Avalon";
    p.date = kToday;
    p.sequence = sequence;
    KingdomStanding s;
    s.kingdom = "Avalon";
    s.address = p.from;
    s.reported = kToday;
    s.ruler = "King Arthur the Impotent";
    p.standings.push_back(s);
    return p;
  }
  void drop(const Side& s, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(s.in / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  TempDir tmp;
  Side hub, member;
  std::string said;
};

TEST_F(LeagueCommands, APigeonGoesToTheHubAndIsDeliveredSignedWithItsKingdom) {
  queue_pigeon(member, "LYONESSE", "LADY GWENDOLYN", "King Arthur the Impotent", "Avalon");
  ASSERT_EQ(send(member), kExitOk) << said;
  EXPECT_FALSE(fs::exists(member.work / "vd2/leaguemsg.vdl"));
  std::string flow = file_text(member.out / "00020001.flo");
  ASSERT_TRUE(flow.starts_with("^" + member.out.string() + "/vdl-1-2-2-00000001.vdp\n")) << flow;
  carry(member, hub);
  ASSERT_EQ(receive(hub), kExitOk) << said;
  EXPECT_TRUE(fs::is_empty(hub.in));
  auto mail = messages_in(hub.work);
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].recipient, "LADY GWENDOLYN");
  EXPECT_EQ(mail[0].sender, "King Arthur the Impotent@Avalon");
  EXPECT_EQ(mail[0].date, "2/28/99");
  EXPECT_EQ(mail[0].lines[3], "fare well");
  std::vector<KingdomStanding> known = load_league_kingdoms(hub.work / "vd2");
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known[0].kingdom, "Avalon");
  EXPECT_TRUE(known[0].direct);
  EXPECT_EQ(known[0].last_sequence, 1u);

  // The hub answers the member it has heard from, relaying the standings.
  ASSERT_EQ(send(hub), kExitOk) << said;
  carry(hub, member);
  ASSERT_EQ(receive(member), kExitOk) << said;
  known = load_league_kingdoms(member.work / "vd2");
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known[0].kingdom, "Lyonesse");
  EXPECT_EQ(known[0].ruler, "King Arthur the Impotent");
}

TEST_F(LeagueCommands, APigeonForNobodyComesBackToItsSender) {
  // To a noble the hub lacks, and to a kingdom the league lacks.
  queue_pigeon(member, "LYONESSE", "LORD NOBODY", "Lady Gwendolyn", "Avalon");
  queue_pigeon(member, "CAMELIARD", "KING LEODEGRANCE", "King Arthur the Impotent", "Avalon");
  ASSERT_EQ(send(member), kExitOk) << said;
  carry(member, hub);
  ASSERT_EQ(receive(hub), kExitOk) << said;
  EXPECT_TRUE(messages_in(hub.work).empty());
  ASSERT_EQ(send(hub), kExitOk) << said;
  EXPECT_NE(said.find("2 pigeons"), std::string::npos) << said;
  carry(hub, member);
  ASSERT_EQ(receive(member), kExitOk) << said;
  auto mail = messages_in(member.work);
  ASSERT_EQ(mail.size(), 2u);
  EXPECT_EQ(mail[0].recipient, "LADY GWENDOLYN");
  EXPECT_EQ(mail[0].sender, "The League of Kingdoms");
  EXPECT_EQ(mail[0].lines[1], "LORD NOBODY@LYONESSE");
  EXPECT_EQ(mail[0].lines[2], "There is no such person in that kingdom.");
  EXPECT_EQ(mail[1].recipient, "KING ARTHUR THE IMPOTENT");
  EXPECT_EQ(mail[1].lines[2], "There is no such kingdom in the league.");

  // A notice that itself finds nobody is dropped, never sent back again.
  queue_pigeon(member, "LYONESSE", "LORD NOBODY", "Lord Gone", "Avalon");
  ASSERT_EQ(send(member), kExitOk);
  carry(member, hub);
  ASSERT_EQ(receive(hub), kExitOk);
  ASSERT_EQ(send(hub), kExitOk);
  carry(hub, member);
  ASSERT_EQ(receive(member), kExitOk) << said;
  EXPECT_NE(said.find("dropped"), std::string::npos) << said;
  EXPECT_EQ(messages_in(member.work).size(), 2u);
  EXPECT_FALSE(fs::exists(member.work / "vd2/leaguemsg.vdl"));
}

TEST_F(LeagueCommands, EveryRefusalSetsThePacketAsideWithOneLogLineAndChangesNothing) {
  // The hub knows Avalon at 1:2/2, having applied its packet 5.
  std::vector<std::uint8_t> first = encode_packet(member_packet(5));
  drop(hub, "first.vdp", first);
  ASSERT_EQ(receive(hub), kExitOk) << said;

  auto with = [&](void (*spoil)(LeaguePacket&)) {
    LeaguePacket p = member_packet(6);
    LeaguePigeon g;
    g.to_kingdom = "Lyonesse";
    g.from_kingdom = "Avalon";
    g.recipient = "LADY GWENDOLYN";
    g.sender = "Lord Bors";
    g.date = kToday;
    p.pigeons.push_back(g);
    spoil(p);
    return encode_packet(p);
  };
  std::vector<std::uint8_t> good = with([](LeaguePacket&) {});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  std::vector<std::uint8_t> flipped = good, cut(good.begin(), good.end() - 9), longer = good;
  flipped[100] ^= 1;
  longer.push_back('!');
  std::vector<Case> cases = {
      {"damaged", flipped, "damaged (checksum does not match)"},
      {"truncated", cut, "truncated"},
      {"oversized", longer, "oversized (1 bytes after the end)"},
      {"huge", std::vector<std::uint8_t>(kPacketMaxBytes + 10, 'x'), "oversized"},
      {"not a packet", std::vector<std::uint8_t>(200, 'x'), "damaged (not a league packet)"},
      {"control bytes", with([](LeaguePacket& p) { p.pigeons[0].sender = "Lord \x1b[5mBors"; }),
       "carrying control bytes (pigeon 1: sender)"},
      {"another league", with([](LeaguePacket& p) { p.league = "ROUND TABLE II"; }), "for the league ROUND TABLE II"},
      {"another address", with([](LeaguePacket& p) { p.to = {1, 2, 9}; }), "addressed to 1:2/9, not to 1:2/1"},
      {"our own address", with([](LeaguePacket& p) { p.from = {1, 2, 1}; }), "claims to come from this kingdom's own address"},
      {"a name taken", with([](LeaguePacket& p) { p.from = {1, 2, 3}; }), "names the kingdom Avalon, which is 1:2/2"},
      {"our own name", with([](LeaguePacket& p) {
         p.from = {1, 2, 3};
         p.from_kingdom = "LYONESSE";
       }),
       "names this kingdom"},
      {"duplicated", first, "a duplicate of packet 5 from 1:2/2"},
      {"replayed", encode_packet(member_packet(4)), "replayed: packet 4 from 1:2/2 is older than packet 5"},
  };
  std::string table = file_text(hub.work / "vd2/kingdoms.vdl");
  for (const Case& c : cases) {
    fs::remove(hub.work / "sysmsgs.vd2");
    drop(hub, "incoming.vdp", c.bytes);
    EXPECT_EQ(receive(hub), kExitProblems) << c.what;
    EXPECT_TRUE(fs::is_empty(hub.in)) << c.what;
    std::string log = file_text(hub.work / "sysmsgs.vd2");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.what << ": " << log;
    EXPECT_NE(log.find("League packet incoming.vdp set aside: " + std::string(c.reason)), std::string::npos)
        << c.what << ": " << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << c.what;
    EXPECT_EQ(file_text(hub.work / "vd2/kingdoms.vdl"), table) << c.what;
    EXPECT_FALSE(fs::exists(hub.work / "vd2/messages.vdl")) << c.what;
    EXPECT_FALSE(fs::exists(hub.work / "vd2/leaguemsg.vdl")) << c.what;
  }
  // Each is kept, none over another.
  std::size_t kept = 0;
  for (const auto& e : fs::directory_iterator(hub.work / "vd2" / kRefusedPacketsDir)) kept += e.is_regular_file();
  EXPECT_EQ(kept, cases.size());

  // A member takes packets from its hub alone.
  LeaguePacket stranger = member_packet(1);
  stranger.from = {1, 2, 3};
  stranger.to = {1, 2, 2};
  stranger.from_kingdom = "Benwick";
  drop(member, "stranger.vdp", encode_packet(stranger));
  EXPECT_EQ(receive(member), kExitProblems);
  EXPECT_NE(file_text(member.work / "sysmsgs.vd2").find("from 1:2/3, not from the hub 1:2/1"), std::string::npos);
}

TEST_F(LeagueCommands, PacketsApplyOldestFirstAndNeverTwice) {
  // Packet 3 sorts before packet 2 by name; both are applied, in order.
  LeaguePacket second = member_packet(2), third = member_packet(3);
  second.standings[0].ruler = "King Old";
  third.standings[0].ruler = "King New";
  LeaguePigeon g;
  g.to_kingdom = "LYONESSE";
  g.from_kingdom = "Avalon";
  g.recipient = "LADY GWENDOLYN";
  g.sender = "Lord Bors";
  g.date = kToday;
  second.pigeons.push_back(g);
  drop(hub, "a.vdp", encode_packet(third));
  drop(hub, "b.vdp", encode_packet(second));
  // The mailer delivered the same file twice under another name.
  drop(hub, "c.vdp", encode_packet(second));
  EXPECT_EQ(receive(hub), kExitProblems) << said;
  std::vector<KingdomStanding> known = load_league_kingdoms(hub.work / "vd2");
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known[0].ruler, "King New");
  EXPECT_EQ(known[0].last_sequence, 3u);
  EXPECT_EQ(messages_in(hub.work).size(), 1u);
  EXPECT_NE(file_text(hub.work / "sysmsgs.vd2").find("c.vdp set aside: a duplicate of packet 2"), std::string::npos);
}

TEST_F(LeagueCommands, InitRefusesBadSettingsAndKeepsTheSequenceOnRejoining) {
  std::ostringstream out, err;
  struct Case {
    LeagueInitOptions o;
    const char* problem;
  } cases[] = {
      {{"Av@lon", "1:2/2", "/o", "/i", "", ""}, "--name"},
      {{"A very long kingdom name", "1:2/2", "/o", "/i", "", ""}, "--name"},
      {{"Avalon\x1b", "1:2/2", "/o", "/i", "", ""}, "--name"},
      {{"Avalon", "1:2/2.1", "/o", "/i", "", ""}, "--address"},
      {{"Avalon", "1:2/2", "/o", "/i", "1-2-1", ""}, "--hub"},
      {{"Avalon", "1:2/2", "", "/i", "", ""}, "--outbound"},
  };
  for (const Case& c : cases) {
    err.str("");
    EXPECT_EQ(league_init_command(member.work, c.o, out, err), kExitUsage) << c.problem;
    EXPECT_NE(err.str().find(c.problem), std::string::npos) << err.str();
  }
  ASSERT_EQ(send(member), kExitOk);
  ASSERT_EQ(send(member), kExitOk);
  LeagueInitOptions again{"Avalon", "1:2/2", member.out.string(), member.in.string(), "1:2/1", "ROUND TABLE"};
  ASSERT_EQ(league_init_command(member.work, again, out, err), kExitOk);
  EXPECT_EQ(load_league_settings(member.work / "vd2")->sequence, 2u);
}

}  // namespace
}  // namespace vd::sysop
