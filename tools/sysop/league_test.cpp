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
#include "tools/sysop/status.h"

namespace vd::sysop {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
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
    testing::write_fixture_texts(s.work / "vd2");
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

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> standing_bytes(const std::vector<KingdomStanding>& kingdoms) {
  return league_kingdoms_image(kingdoms);
}

std::vector<std::uint8_t> pigeon_bytes(const std::vector<LeaguePigeon>& pigeons) {
  std::vector<std::uint8_t> b(pigeons.size() * kLeaguePigeonSize);
  for (std::size_t i = 0; i < pigeons.size(); ++i) encode_league_pigeon(pigeons[i], b.data() + i * kLeaguePigeonSize);
  return b;
}

KingdomStanding avalon_heard() {
  KingdomStanding a;
  a.kingdom = "Avalon";
  a.address = {1, 2, 2};
  a.reported = "2/27/99";
  a.ruler = "King Arthur the Impotent";
  a.top[0] = {"Lady Gwendolyn", 4200};
  a.last_sequence = 7;
  a.direct = true;
  return a;
}

LeaguePigeon pigeon_for_avalon(const std::string& sender) {
  LeaguePigeon p;
  p.to_kingdom = "AVALON";
  p.from_kingdom = "Lyonesse";
  p.recipient = "LADY GWENDOLYN";
  p.sender = sender;
  p.date = "2/28/99";
  p.lines = {"Hail", "", "", ""};
  return p;
}

TEST_F(LeagueCommands, StatusShowsTheLeagueOnlyToAKingdomInOne) {
  // Outside a league status is what it always was: the league only adds
  // its own part at the end.
  fs::path settings = hub.work / "vd2" / kLeagueSettingsFile, aside = tmp.path / "league.vdl";
  fs::rename(settings, aside);
  std::ostringstream plain, err;
  ASSERT_EQ(status_command(hub.work, plain, err), kExitOk) << err.str();
  EXPECT_EQ(plain.str().find("League"), std::string::npos) << plain.str();
  fs::rename(aside, settings);

  // The hub has heard from Avalon, and of Benwick through nobody (a
  // relayed record); a damaged name shows its control bytes made visible.
  KingdomStanding benwick;
  benwick.kingdom = "Ben\x1b[2Jwick";
  benwick.address = {1, 2, 3};
  benwick.reported = "2/20/99";
  write_bytes(hub.work / "vd2" / kLeagueKingdomsFile, standing_bytes({avalon_heard(), benwick}));
  ASSERT_EQ(send(hub), kExitOk) << said;
  std::ostringstream text;
  ASSERT_EQ(status_command(hub.work, text, err), kExitOk) << err.str();
  ASSERT_TRUE(text.str().starts_with(plain.str())) << text.str();
  EXPECT_EQ(text.str().substr(plain.str().size()),
            "\nLeague ROUND TABLE\n"
            "  This kingdom   : Lyonesse at 1:2/1, the hub\n"
            "  Last sent      : packet 1\n"
            "\nKingdoms heard from (2)\n"
            "  Kingdom       Address  Last packet  Top noble       Worth  Reported\n"
            "  Avalon        1:2/2              7  Lady Gwendolyn   4200  2/27/99\n"
            "  Ben^[[2Jwick  1:2/3        relayed  -                      2/20/99\n");

  // A member names its hub; a damaged settings file is said to be so.
  std::ostringstream member_text;
  ASSERT_EQ(status_command(member.work, member_text, err), kExitOk) << err.str();
  EXPECT_NE(member_text.str().find("  This kingdom   : Avalon at 1:2/2, a member (the hub is 1:2/1)\n"
                                   "  Last sent      : no packet yet\n"
                                   "\nKingdoms heard from (0)\n"),
            std::string::npos)
      << member_text.str();
  fs::resize_file(member.work / "vd2" / kLeagueSettingsFile, 100);
  std::ostringstream damaged;
  EXPECT_EQ(status_command(member.work, damaged, err), kExitProblems);
  EXPECT_NE(damaged.str().find("league.vdl: not league settings this program can read (100 bytes"), std::string::npos)
      << damaged.str();
}

TEST_F(LeagueCommands, CheckReportsADamagedLeagueFileAndSendAndReceiveRefuseDamagedSettings) {
  Outcome clean = testing::run({"check", hub.work.string()});
  ASSERT_EQ(clean.code, kExitOk) << clean.out;

  LeagueSettings good = *load_league_settings(hub.work / "vd2");
  auto settings_with = [&](void (*spoil)(LeagueSettings&)) {
    LeagueSettings s = good;
    spoil(s);
    std::vector<std::uint8_t> b(kLeagueSettingsSize);
    encode_league_settings(s, b.data());
    return b;
  };
  KingdomStanding bad_ruler = avalon_heard(), twin = avalon_heard();
  bad_ruler.ruler = "King \x1b[5mArthur";
  twin.kingdom = "Benwick";
  LeaguePigeon bad_line = pigeon_for_avalon("Lord Bors");
  bad_line.lines[2] = "ring\x07";
  std::vector<std::uint8_t> torn = pigeon_bytes({pigeon_for_avalon("Lord Bors")});
  torn.resize(torn.size() + 5);
  std::vector<std::uint8_t> stray = standing_bytes({avalon_heard()});
  stray.resize(stray.size() + 3);
  struct Case {
    const char* file;
    std::vector<std::uint8_t> bytes;
    const char* problem;
  } cases[] = {
      {kLeagueSettingsFile, std::vector<std::uint8_t>(100, 0),
       "vd2/league.vdl: 100 bytes, not the 579 of the settings"},
      {kLeagueSettingsFile, settings_with([](LeagueSettings& s) { s.outbound.clear(); }),
       "vd2/league.vdl: the outbound is not an absolute path of printable characters"},
      {kLeagueKingdomsFile, stray,
       "vd2/kingdoms.vdl: size 203 is not a whole number of 200-byte records"},
      {kLeagueKingdomsFile, standing_bytes({bad_ruler}),
       "vd2/kingdoms.vdl: kingdom 1: the ruler's name is not printable text"},
      {kLeagueKingdomsFile, standing_bytes({avalon_heard(), twin}),
       "vd2/kingdoms.vdl: kingdom 2: the address 1:2/2 is kingdom 1's too"},
      {kLeaguePigeonsFile, pigeon_bytes({pigeon_for_avalon("Lord Bors"), bad_line}),
       "vd2/leaguemsg.vdl: pigeon 2: line 3 is not printable text"},
      {kLeaguePigeonsFile, torn, "vd2/leaguemsg.vdl: size 288 is not a whole number of 283-byte records"},
  };
  fs::path vd2 = hub.work / "vd2";
  std::vector<std::uint8_t> settings = file_bytes(vd2 / kLeagueSettingsFile);
  for (const Case& c : cases) {
    write_bytes(vd2 / c.file, c.bytes);
    Outcome checked = testing::run({"check", hub.work.string()});
    EXPECT_EQ(checked.code, kExitProblems) << c.problem;
    EXPECT_NE(checked.out.find(std::string(c.problem) + "\n"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("1 problem found"), std::string::npos) << checked.out;
    if (c.file == std::string(kLeagueSettingsFile)) {
      // Settings that cannot be trusted move nothing: no packet is written
      // (least of all into the directory the command runs in), none taken.
      drop(hub, "waiting.vdp", encode_packet(member_packet(1)));
      EXPECT_EQ(send(hub), kExitProblems);
      EXPECT_NE(said.find("league.vdl: not league settings this program can read"), std::string::npos) << said;
      EXPECT_EQ(receive(hub), kExitProblems);
      EXPECT_FALSE(fs::exists(hub.out));
      EXPECT_TRUE(fs::exists(hub.in / "waiting.vdp"));
      fs::remove(hub.in / "waiting.vdp");
      write_bytes(vd2 / c.file, settings);
    } else {
      fs::remove(vd2 / c.file);
    }
  }
}

TEST_F(LeagueCommands, ADamagedRecordNeverSpoilsThePacketTheOthersTravelIn) {
  // Avalon (a member, heard from), a relayed record damaged on disk; queued
  // for Avalon a good pigeon, a damaged one and a piece a crash left.
  KingdomStanding damaged;
  damaged.kingdom = "Benwick";
  damaged.address = {1, 2, 3};
  damaged.reported = "2/20/99";
  damaged.top[0] = {"Sir \x1b]0;owned\x07", 10};
  KingdomStanding avalon = avalon_heard();
  avalon.last_sequence = 0;
  write_bytes(hub.work / "vd2" / kLeagueKingdomsFile, standing_bytes({avalon, damaged}));
  LeaguePigeon bad = pigeon_for_avalon("Lord \x1b[5mBors");
  std::vector<std::uint8_t> queue = pigeon_bytes({pigeon_for_avalon("Lord Bors"), bad});
  queue.resize(queue.size() + 5, 'x');
  write_bytes(hub.work / "vd2" / kLeaguePigeonsFile, queue);

  ASSERT_EQ(send(hub), kExitOk) << said;
  EXPECT_NE(said.find("1 standing, 1 pigeon"), std::string::npos) << said;
  EXPECT_EQ(said.find('\x1b'), std::string::npos);
  std::string log = file_text(hub.work / "sysmsgs.vd2");
  EXPECT_NE(log.find("League kingdom 2 of vd2/kingdoms.vdl (1:2/3) left out: noble 1's name is not printable text"),
            std::string::npos) << log;
  EXPECT_NE(log.find("League pigeon 2 of vd2/leaguemsg.vdl kept back: the sender is not printable text"),
            std::string::npos) << log;
  EXPECT_NE(log.find("vd2/leaguemsg.vdl: partial record of 5 bytes dropped"), std::string::npos) << log;
  // The damaged pigeon waits, alone and whole, for the sysop.
  EXPECT_EQ(file_bytes(hub.work / "vd2" / kLeaguePigeonsFile), pigeon_bytes({bad}));

  carry(hub, member);
  ASSERT_EQ(receive(member), kExitOk) << said;
  auto mail = messages_in(member.work);
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].sender, "Lord Bors@Lyonesse");
}

TEST_F(LeagueCommands, DumpReadsEachLeagueFileByNameAndByType) {
  write_bytes(hub.work / "vd2" / kLeagueKingdomsFile, standing_bytes({avalon_heard()}));
  LeaguePigeon waiting = pigeon_for_avalon("Lady Elaine");
  waiting.lines[3] = "Thine \x1b[1m own";
  write_bytes(hub.work / "vd2" / kLeaguePigeonsFile, pigeon_bytes({waiting}));
  struct Case {
    const char* file;
    const char* type;
    std::vector<std::string> shown;
    const char* warning;
  } cases[] = {
      {kLeagueSettingsFile, "league",
       {"# this kingdom's league settings\n[settings]\nleague = ROUND TABLE\nkingdom = Lyonesse\naddress = 1:2/1\n"
        "hub = 1:2/1 (this kingdom is the hub)\nlast_sequence = 0\noutbound = " + hub.out.string() + "\n"},
       nullptr},
      {kLeagueKingdomsFile, "kingdoms",
       {"[kingdom 1]\nkingdom = Avalon\naddress = 1:2/2\nreported = 2/27/99\nruler = King Arthur the Impotent\n"
        "noble1 = Lady Gwendolyn\nworth1 = 4200\n",
        "last_sequence = 7\ndirect = 1"},
       nullptr},
      {kLeaguePigeonsFile, "leaguemsg",
       {"[league pigeon 1]\nto_kingdom = AVALON\nto = LADY GWENDOLYN\nfrom_kingdom = Lyonesse\nfrom = Lady Elaine\n"
        "date = 2/28/99\nline1 = Hail\n",
        "line4 = Thine ^[[1m own\nreturned = 0\n"},
       "league pigeon 1: line 4 is not printable text"},
  };
  for (const Case& c : cases) {
    fs::path file = hub.work / "vd2" / c.file, renamed = tmp.path / "copy.bin";
    fs::copy_file(file, renamed, fs::copy_options::overwrite_existing);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"dump", file.string()},
                                                 std::vector<std::string>{"dump", renamed.string(), "--type", c.type}}) {
      Outcome o = testing::run(args);
      EXPECT_EQ(o.code, c.warning ? kExitProblems : kExitOk) << o.err;
      for (const std::string& part : c.shown) EXPECT_NE(o.out.find(part), std::string::npos) << o.out;
      EXPECT_EQ(o.out.find('\x1b'), std::string::npos);
      if (c.warning) {
        EXPECT_NE(o.err.find(c.warning), std::string::npos) << o.err;
      }
    }
  }
}

TEST_F(LeagueCommands, SendAndReceiveReplayTheDayTheyAreGiven) {
  queue_pigeon(member, "LYONESSE", "LORD NOBODY", "Lady Gwendolyn", "Avalon");
  Outcome sent = testing::run({"league", "send", member.work.string(), "--date=1999-03-02"});
  ASSERT_EQ(sent.code, kExitOk) << sent.err;
  std::vector<fs::path> packets = carry(member, hub);
  ASSERT_EQ(packets.size(), 1u);
  LeaguePacket p;
  ASSERT_EQ(decode_packet(file_bytes(packets[0]), p), PacketFault::ok);
  EXPECT_EQ(p.date, "3/2/99");
  EXPECT_EQ(p.standings.at(0).reported, "3/2/99");

  // The notice going back is dated by the day receive is given.
  Outcome received = testing::run({"league", "receive", hub.work.string(), "--date", "1999-03-05"});
  ASSERT_EQ(received.code, kExitOk) << received.err;
  std::vector<std::uint8_t> queued = file_bytes(hub.work / "vd2" / kLeaguePigeonsFile);
  ASSERT_EQ(queued.size(), kLeaguePigeonSize);
  LeaguePigeon back = decode_league_pigeon(queued.data());
  EXPECT_TRUE(back.returned);
  EXPECT_EQ(back.date, "3/5/99");
  EXPECT_EQ(load_league_kingdoms(hub.work / "vd2").at(0).reported, "3/2/99");

  for (std::vector<std::string> args :
       {std::vector<std::string>{"league", "send", member.work.string(), "--date=1999-02-30"},
        std::vector<std::string>{"league", "receive", member.work.string(), "--date=yesterday"},
        std::vector<std::string>{"league", "init", member.work.string(), "--name=Avalon", "--address=1:2/2",
                                 "--outbound=/o", "--inbound=/i", "--date=1999-03-02"}}) {
    Outcome o = testing::run(args);
    EXPECT_EQ(o.code, kExitUsage) << args.back();
    EXPECT_NE(o.err.find("--date"), std::string::npos) << o.err;
  }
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
