// The league commands. A member sends its packet to the hub; the hub sends
// one to every member it has heard from, with the standings of all and each
// pigeon for that member's kingdom. What arrives is untrusted: a packet that
// cannot be read, belongs to another league or address, or was applied
// before is moved whole into vd2/league.refused/ with one line in the BBS
// log, and nothing of it is used. The table of kingdoms, with the last
// sequence applied from each, is written before any pigeon of a packet is
// delivered, so a packet interrupted part-way is refused when seen again
// rather than delivered twice.
#include "tools/sysop/league.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "door/printable.h"
#include "justice/pigeons.h"
#include "kingdom/file_system.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/league.h"
#include "kingdom/record_files.h"
#include "records/counties.h"
#include "records/player.h"
#include "tools/sysop/commands.h"
#include "tools/sysop/files.h"
#include "tools/sysop/kingdom_session.h"

namespace vd::sysop {
namespace fs = std::filesystem;

namespace {

constexpr const char* kLeagueSender = "The League of Kingdoms";
constexpr const char* kLogFile = "sysmsgs.vd2";

// The kingdom as send and receive need it: settings, nobles, the map.
struct LeagueKingdom {
  fs::path work_dir, vd2;
  LeagueSettings settings;
  std::vector<PlayerRecord> nobles;
  std::array<CountyRecord, kCountyCount> counties{};
  std::vector<KingdomStanding> kingdoms;  // vd2/kingdoms.vdl
  std::vector<LeaguePigeon> queue;        // vd2/leaguemsg.vdl
  std::size_t queue_torn = 0;             // a piece of a record after its last whole one
  std::string today;
  std::ostream* out = nullptr;

  // One line for the sysop, in the BBS log and on standard output.
  void log(const std::string& line) const {
    std::string shown = visible_text(line);
    *out << shown << "\n";
    std::FILE* file = std::fopen((work_dir / kLogFile).c_str(), "ab");
    if (file == nullptr) return;
    std::fprintf(file, "%s\n", shown.c_str());
    std::fclose(file);
  }
};

bool load_kingdom(const fs::path& work_dir, const std::string& today, LeagueKingdom& k, std::ostream& out,
                  std::ostream& err) {
  k.work_dir = work_dir;
  k.vd2 = work_dir / "vd2";
  k.today = today;
  k.out = &out;
  std::string why;
  std::optional<LeagueSettings> settings = load_league_settings(k.vd2, &why);
  if (!settings) {
    err << (why.empty() ? (k.vd2 / kLeagueSettingsFile).string() + ": this kingdom is in no league (run league init)"
                        : why)
        << "\n";
    return false;
  }
  k.settings = *settings;
  // The kingdom as a visit would load it: a map or roster the door refuses
  // reports nothing to the league and takes no pigeons.
  KingdomFiles files;
  if (!read_kingdom(k.vd2, RosterRules::playable, files, err)) return false;
  k.counties = files.map.counties;
  k.nobles = std::move(files.nobles);
  k.kingdoms = load_league_kingdoms(k.vd2);
  std::vector<uint8_t> bytes;
  std::error_code ec;
  if (fs::exists(k.vd2 / kLeaguePigeonsFile, ec) && !read_whole_file(k.vd2 / kLeaguePigeonsFile, bytes)) {
    err << (k.vd2 / kLeaguePigeonsFile).string() << ": cannot be read\n";
    return false;
  }
  for (std::size_t at = 0; at + kLeaguePigeonSize <= bytes.size(); at += kLeaguePigeonSize)
    k.queue.push_back(decode_league_pigeon(&bytes[at]));
  k.queue_torn = bytes.size() % kLeaguePigeonSize;
  return true;
}

// This kingdom's standing, its names by the printable rule before they
// leave for another kingdom.
KingdomStanding own_standing(LeagueKingdom& k) {
  std::vector<PlayerRecord*> nobles;
  for (PlayerRecord& r : k.nobles) nobles.push_back(&r);
  KingdomStanding s = standing_of(nobles, k.counties, k.settings, k.today);
  s.ruler = printable_text(s.ruler);
  for (RankedNoble& n : s.top) n.name = printable_text(n.name);
  return s;
}

bool save_settings(const LeagueKingdom& k, std::string& why) {
  std::vector<uint8_t> bytes(kLeagueSettingsSize);
  encode_league_settings(k.settings, bytes.data());
  return write_file_atomically(k.vd2 / kLeagueSettingsFile, bytes, why);
}

bool save_kingdoms(const LeagueKingdom& k, std::string& why) {
  return write_file_atomically(k.vd2 / kLeagueKingdomsFile, league_kingdoms_image(k.kingdoms), why);
}

bool save_queue(const LeagueKingdom& k, std::string& why) {
  fs::path path = k.vd2 / kLeaguePigeonsFile;
  if (k.queue.empty()) return remove_kingdom_file(path, why);
  std::vector<uint8_t> bytes(k.queue.size() * kLeaguePigeonSize);
  for (std::size_t i = 0; i < k.queue.size(); ++i) encode_league_pigeon(k.queue[i], bytes.data() + i * kLeaguePigeonSize);
  return write_file_atomically(path, bytes, why);
}

KingdomStanding* kingdom_at(LeagueKingdom& k, const FtnAddress& address) {
  for (KingdomStanding& s : k.kingdoms)
    if (s.address == address) return &s;
  return nullptr;
}

KingdomStanding* member_named(LeagueKingdom& k, std::string_view name) {
  for (KingdomStanding& s : k.kingdoms)
    if (s.direct && same_name(s.kingdom, name)) return &s;
  return nullptr;
}

// The noble an addressee names, with or without the title in front.
const PlayerRecord* noble_named(const LeagueKingdom& k, const std::string& recipient) {
  std::string name = recipient;
  for (const char* title : {"LORD ", "LADY ", "KING ", "QUEEN "})
    if (upper_case(name).starts_with(title)) {
      name = name.substr(std::strlen(title));
      break;
    }
  for (const PlayerRecord& r : k.nobles)
    if (same_name(r.noble_name, name) || same_name(noble_display_name(r), recipient)) return &r;
  return nullptr;
}

std::string cut(const std::string& text, std::size_t max) { return text.size() > max ? text.substr(0, max) : text; }

// The notice that goes back to the sender of a pigeon that found nobody.
LeaguePigeon returned_pigeon(const LeagueKingdom& k, const LeaguePigeon& p, const char* reason) {
  LeaguePigeon back;
  back.to_kingdom = p.from_kingdom;
  back.from_kingdom = k.settings.kingdom;
  back.recipient = upper_case(p.sender);
  back.sender = kLeagueSender;
  back.date = k.today;
  back.lines = {"Thy pigeon hath flown home unread:", cut(p.recipient + "@" + p.to_kingdom, 40), reason,
                cut("It was sent on " + p.date + ".", 40)};
  back.returned = true;
  return back;
}

void deliver_here(LeagueKingdom& k, const LeaguePigeon& p, std::vector<LeaguePigeon>& to_queue);

// A pigeon that cannot be delivered goes back whence it came, once.
void send_back(LeagueKingdom& k, const LeaguePigeon& p, const char* reason, std::vector<LeaguePigeon>& to_queue) {
  if (p.returned) {
    k.log("League pigeon to " + p.recipient + " returned from " + p.from_kingdom + " found nobody; dropped");
    return;
  }
  LeaguePigeon back = returned_pigeon(k, p, reason);
  if (same_name(back.to_kingdom, k.settings.kingdom))
    deliver_here(k, back, to_queue);
  else
    to_queue.push_back(back);
}

// Into vd2/messages.vdl for the recipient's next arrival, signed with the
// sending kingdom's name (the way a reply is addressed).
void deliver_here(LeagueKingdom& k, const LeaguePigeon& p, std::vector<LeaguePigeon>& to_queue) {
  const PlayerRecord* noble = noble_named(k, p.recipient);
  if (noble == nullptr) {
    send_back(k, p, "There is no such person in that kingdom.", to_queue);
    return;
  }
  PigeonMessage m;
  m.recipient = upper_case(noble_display_name(*noble));
  m.date = printable_text(p.date);
  for (std::size_t i = 0; i < m.lines.size(); ++i) m.lines[i] = printable_text(p.lines[i]);
  std::string sender = printable_text(p.sender);
  if (!p.returned) {
    std::string kingdom = "@" + printable_text(p.from_kingdom);
    sender = cut(sender, kPigeonSenderSize - 1 - kingdom.size()) + kingdom;
  }
  m.sender = sender;
  std::uint8_t record[kPigeonRecordSize];
  encode_pigeon(m, record);
  std::string why;
  if (!append_record(k.vd2 / "messages.vdl", record, kPigeonRecordSize, why))
    k.log("League pigeon to " + m.recipient + " from " + m.sender + " not delivered: " + why);
}

// ---- send ----

std::string packet_name(const LeagueSettings& s, std::uint32_t sequence) {
  char name[64];
  std::snprintf(name, sizeof name, "vdl-%u-%u-%u-%08x.vdp", s.address.zone, s.address.net, s.address.node, sequence);
  return name;
}

}  // namespace

std::string standing_problem(const KingdomStanding& s) {
  auto name_or_empty = [](const std::string& t) { return t.empty() || printable_name(t, kNobleNameField - 1); };
  if (!printable_name(s.kingdom, kKingdomNameMax) || s.kingdom.find('@') != std::string::npos)
    return "the kingdom's name is not 1 to " + std::to_string(kKingdomNameMax) + " printable characters without '@'";
  if (s.address.zone == 0 || s.address.zone > 4095) return "the address has zone " + std::to_string(s.address.zone);
  if (!printable_name(s.reported, kStandingDateSize - 1)) return "the date of the report is not printable text";
  if (!name_or_empty(s.ruler)) return "the ruler's name is not printable text";
  for (std::size_t i = 0; i < kTopNobles; ++i)
    if (!name_or_empty(s.top[i].name)) return "noble " + std::to_string(i + 1) + "'s name is not printable text";
  return "";
}

std::string league_pigeon_problem(const LeaguePigeon& p) {
  struct Field {
    const std::string* text;
    std::size_t max;
    bool may_be_empty;
    const char* name;
  } fields[] = {{&p.to_kingdom, kKingdomNameMax, false, "the kingdom addressed"},
                {&p.from_kingdom, kKingdomNameMax, false, "the sending kingdom"},
                {&p.recipient, kNobleNameField - 1, false, "the recipient"},
                {&p.sender, kNobleNameField - 1, false, "the sender"},
                {&p.date, 8, false, "the date"},
                {&p.lines[0], kLeaguePigeonLineSize - 1, true, "line 1"},
                {&p.lines[1], kLeaguePigeonLineSize - 1, true, "line 2"},
                {&p.lines[2], kLeaguePigeonLineSize - 1, true, "line 3"},
                {&p.lines[3], kLeaguePigeonLineSize - 1, true, "line 4"}};
  for (const Field& f : fields)
    if (!(f.may_be_empty && f.text->empty()) && !printable_name(*f.text, f.max))
      return std::string(f.name) + " is not printable text";
  return "";
}

std::vector<std::string> league_file_problems(const fs::path& vd2) {
  std::vector<std::string> out;
  std::error_code ec;
  std::string why;
  if (fs::exists(vd2 / kLeagueSettingsFile, ec)) {
    std::vector<uint8_t> bytes;
    LeagueSettings settings;
    std::string label = std::string("vd2/") + kLeagueSettingsFile + ": ";
    if (!read_whole_file(vd2 / kLeagueSettingsFile, bytes))
      out.push_back(label + "cannot be read");
    else if (!decode_league_settings(bytes, settings, &why))
      out.push_back(label + why);
  }
  // Both are whole records: the table is written whole, the queue appended
  // to a record at a time (a torn piece is what a crash mid-append leaves).
  auto records = [&](const char* name, std::size_t size, auto each) {
    fs::path path = vd2 / name;
    if (!fs::exists(path, ec)) return;
    std::string label = std::string("vd2/") + name;
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes)) {
      out.push_back(label + ": cannot be read");
      return;
    }
    for (std::size_t at = 0; at + size <= bytes.size(); at += size) each(label, at / size + 1, bytes.data() + at);
    if (bytes.size() % size)
      out.push_back(label + ": size " + std::to_string(bytes.size()) + " is not a whole number of " +
                    std::to_string(size) + "-byte records");
  };
  std::vector<std::pair<FtnAddress, std::size_t>> seen;
  records(kLeagueKingdomsFile, kStandingSize, [&](const std::string& label, std::size_t n, const uint8_t* r) {
    KingdomStanding s = decode_standing(r);
    std::string problem = standing_problem(s);
    for (const auto& [address, first] : seen)
      if (problem.empty() && address == s.address)
        problem = "the address " + ftn_text(s.address) + " is kingdom " + std::to_string(first) + "'s too";
    seen.emplace_back(s.address, n);
    if (!problem.empty()) out.push_back(label + ": kingdom " + std::to_string(n) + ": " + problem);
  });
  records(kLeaguePigeonsFile, kLeaguePigeonSize, [&](const std::string& label, std::size_t n, const uint8_t* r) {
    std::string problem = league_pigeon_problem(decode_league_pigeon(r));
    if (!problem.empty()) out.push_back(label + ": pigeon " + std::to_string(n) + ": " + problem);
  });
  return out;
}

int league_init_command(const fs::path& work_dir, const LeagueInitOptions& o, std::ostream& out, std::ostream& err) {
  fs::path vd2 = work_dir / "vd2";
  std::error_code ec;
  if (!fs::is_regular_file(vd2 / "users.vdl", ec)) {
    err << vd2.string() << ": no kingdom here (make one with new-kingdom)\n";
    return kExitProblems;
  }
  std::vector<std::string> problems;
  LeagueSettings s;
  s.kingdom = o.name;
  if (!printable_name(o.name, kKingdomNameMax) || o.name.find('@') != std::string::npos)
    problems.push_back("--name must be 1 to " + std::to_string(kKingdomNameMax) +
                       " printable characters without '@'");
  if (!parse_ftn_address(o.address, s.address)) problems.push_back("--address must be ZONE:NET/NODE");
  s.hub = s.address;
  if (!o.hub.empty() && !parse_ftn_address(o.hub, s.hub)) problems.push_back("--hub must be ZONE:NET/NODE");
  s.league = o.league.empty() ? ftn_text(s.hub) : o.league;
  if (!printable_name(s.league, kLeagueNameMax))
    problems.push_back("--league must be 1 to " + std::to_string(kLeagueNameMax) + " printable characters");
  for (auto [option, given, field] : {std::tuple{"--outbound", &o.outbound, &s.outbound},
                                      std::tuple{"--inbound", &o.inbound, &s.inbound}}) {
    if (given->empty()) {
      problems.push_back(std::string(option) + " is needed");
      continue;
    }
    *field = fs::absolute(*given, ec).lexically_normal().string();
    if (field->size() > 1 && field->back() == '/') field->pop_back();
    if (field->size() > kLeaguePathMax || !printable_name(*field, kLeaguePathMax))
      problems.push_back(std::string(option) + " must be a path of at most " + std::to_string(kLeaguePathMax) +
                         " printable characters");
  }
  if (!problems.empty()) {
    for (const std::string& p : problems) err << "league init: " << p << "\n";
    return kExitUsage;
  }
  KingdomWriteLock lock;
  if (!lock.take(vd2, err)) return kExitProblems;
  // A kingdom joining again keeps its count of packets: the others refuse
  // any packet numbered no higher than the last they applied.
  if (std::optional<LeagueSettings> old = load_league_settings(vd2)) s.sequence = old->sequence;
  std::vector<uint8_t> bytes(kLeagueSettingsSize);
  encode_league_settings(s, bytes.data());
  std::string why;
  if (!write_file_atomically(vd2 / kLeagueSettingsFile, bytes, why)) {
    err << why << "\n";
    return kExitProblems;
  }
  out << visible_text(s.kingdom) << " (" << ftn_text(s.address) << ") is "
      << (s.is_hub() ? "the hub" : "a member with the hub " + ftn_text(s.hub)) << " of the league "
      << visible_text(s.league) << "\n";
  return kExitOk;
}

int league_send_command(const fs::path& work_dir, const std::string& today, std::ostream& out, std::ostream& err) {
  KingdomWriteLock lock;
  if (!lock.take(work_dir / "vd2", err)) return kExitProblems;
  LeagueKingdom k;
  if (!load_kingdom(work_dir, today, k, out, err)) return kExitProblems;
  KingdomStanding own = own_standing(k);
  const LeagueSettings& s = k.settings;

  // Where each queued pigeon goes: here, to a destination, or back.
  std::vector<LeaguePigeon> pending = std::move(k.queue), later;
  k.queue.clear();
  std::vector<KingdomStanding> destinations;
  if (!s.is_hub()) {
    KingdomStanding hub;
    if (KingdomStanding* known = kingdom_at(k, s.hub)) hub = *known;
    hub.address = s.hub;
    destinations.push_back(hub);
  }
  // The hub leaves out a damaged record of its table, neither sending to it
  // nor relaying it: the other kingdoms would refuse the whole packet it
  // spoiled. The next packet from that kingdom writes its record afresh.
  std::vector<const KingdomStanding*> relayed;
  for (std::size_t n = 0; s.is_hub() && n < k.kingdoms.size(); ++n) {
    const KingdomStanding& m = k.kingdoms[n];
    if (std::string problem = standing_problem(m); !problem.empty()) {
      k.log("League kingdom " + std::to_string(n + 1) + " of vd2/" + kLeagueKingdomsFile + " (" +
            ftn_text(m.address) + ") left out: " + problem);
      continue;
    }
    if (m.address == s.address) continue;
    relayed.push_back(&m);
    if (m.direct) destinations.push_back(m);
  }
  if (s.is_hub() && destinations.empty()) out << "no member of the league has been heard from yet\n";
  if (k.queue_torn != 0)
    k.log(std::string("vd2/") + kLeaguePigeonsFile + ": partial record of " + bytes_count(k.queue_torn) + " dropped");
  std::vector<std::vector<LeaguePigeon>> mail(destinations.size());
  for (std::size_t n = 0; n < pending.size(); ++n) {
    LeaguePigeon& p = pending[n];
    // A damaged pigeon stays where it is, for the sysop: sent, it would
    // have the whole packet refused, every other pigeon in it with it.
    if (std::string problem = league_pigeon_problem(p); !problem.empty()) {
      k.log("League pigeon " + std::to_string(n + 1) + " of vd2/" + kLeaguePigeonsFile + " kept back: " + problem);
      later.push_back(p);
    } else if (same_name(p.to_kingdom, s.kingdom)) {
      deliver_here(k, p, later);
    } else if (!s.is_hub()) {
      mail[0].push_back(p);
    } else {
      std::size_t d = 0;
      while (d < destinations.size() && !same_name(destinations[d].kingdom, p.to_kingdom)) ++d;
      if (d < destinations.size())
        mail[d].push_back(p);
      else
        send_back(k, p, "There is no such kingdom in the league.", later);
    }
  }

  std::error_code ec;
  fs::create_directories(s.outbound, ec);
  int result = kExitOk;
  for (std::size_t d = 0; d < destinations.size(); ++d) {
    const KingdomStanding& to = destinations[d];
    LeaguePacket packet;
    packet.league = s.league;
    packet.from = s.address;
    packet.to = to.address;
    packet.from_kingdom = s.kingdom;
    packet.date = today;
    packet.standings.push_back(own);
    if (s.is_hub())
      for (const KingdomStanding* other : relayed)
        if (!(other->address == to.address)) packet.standings.push_back(*other);
    packet.pigeons = mail[d];
    if (packet.pigeons.size() > kPacketMaxPigeons) {
      later.insert(later.end(), packet.pigeons.begin() + kPacketMaxPigeons, packet.pigeons.end());
      packet.pigeons.resize(kPacketMaxPigeons);
    }
    if (packet.standings.size() > kPacketMaxStandings) packet.standings.resize(kPacketMaxStandings);

    // The number is taken before the packet exists: a number lost to a
    // failure is a gap, which a receiver accepts; a number used twice is not.
    std::string why;
    k.settings.sequence += 1;
    packet.sequence = k.settings.sequence;
    fs::path file = fs::path(s.outbound) / packet_name(s, packet.sequence);
    bool ok = save_settings(k, why) && replace_file(file, encode_packet(packet), why);
    if (ok && !add_flow_entry(s.outbound, s.address.zone, to.address, file, kFlowBusyWait, why)) {
      ok = false;
      std::string ignored;
      remove_kingdom_file(file, ignored);
    }
    if (!ok) {
      err << "league send to " << ftn_text(to.address) << ": " << visible_text(why)
          << "; its pigeons wait for the next send\n";
      later.insert(later.end(), packet.pigeons.begin(), packet.pigeons.end());
      result = kExitProblems;
      continue;
    }
    out << "packet " << packet.sequence << " for " << ftn_text(to.address)
        << (to.kingdom.empty() ? "" : " (" + visible_text(to.kingdom) + ")") << ": " << packet.standings.size()
        << (packet.standings.size() == 1 ? " standing, " : " standings, ") << packet.pigeons.size()
        << (packet.pigeons.size() == 1 ? " pigeon" : " pigeons") << ", queued in "
        << flow_file_path(s.outbound, s.address.zone, to.address).string() << "\n";
  }
  k.queue = std::move(later);
  std::string why;
  if (!save_queue(k, why)) {
    err << "league send: " << why << "\n";
    return kExitProblems;
  }
  return result;
}

namespace {

struct Arrival {
  fs::path file;
  LeaguePacket packet;
};

// Moves a refused packet into vd2/league.refused/ under a name not yet used.
void set_aside(LeagueKingdom& k, const fs::path& file, const std::string& reason) {
  fs::path dir = k.vd2 / kRefusedPacketsDir;
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::path target = dir / file.filename();
  for (int n = 2; fs::exists(target, ec) || fs::is_symlink(target, ec); ++n)
    target = dir / (file.filename().string() + "." + std::to_string(n));
  std::string where = " (kept as " + target.string() + ")";
  if (file_system().rename(file.c_str(), target.c_str()) != 0) {
    // Another file system: copy, then remove what the mailer left.
    std::vector<uint8_t> bytes;
    std::string why;
    if (!read_whole_file(file, bytes) || !replace_file(target, bytes, why) ||
        file_system().unlink(file.c_str()) != 0)
      where = " (it could not be moved: " + std::string(std::strerror(errno)) + ")";
  }
  k.log("League packet " + file.filename().string() + " set aside: " + reason + where);
}

// Reads at most one byte more than a packet can hold: a huge file is refused
// without reading it all.
bool read_packet_file(const fs::path& file, std::vector<uint8_t>& bytes, bool& too_big) {
  too_big = false;
  int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  if (static_cast<std::uint64_t>(info.st_size) > kPacketMaxBytes) {
    too_big = true;
    close(fd);
    return true;
  }
  bytes.resize(kPacketMaxBytes + 1);
  std::size_t got = 0;
  for (;;) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      if (n < 0) return false;
      break;
    }
    got += static_cast<std::size_t>(n);
    if (got == bytes.size()) {
      close(fd);
      break;
    }
  }
  bytes.resize(got);
  too_big = got > kPacketMaxBytes;
  return true;
}

// Why a readable packet is not for us; empty when it is.
std::string misdirected(LeagueKingdom& k, const LeaguePacket& p) {
  const LeagueSettings& s = k.settings;
  if (!same_name(p.league, s.league)) return "for the league " + p.league + ", not " + s.league;
  if (!(p.to == s.address)) return "addressed to " + ftn_text(p.to) + ", not to " + ftn_text(s.address);
  if (p.from == s.address) return "claims to come from this kingdom's own address";
  if (!s.is_hub() && !(p.from == s.hub)) return "from " + ftn_text(p.from) + ", not from the hub " + ftn_text(s.hub);
  if (same_name(p.from_kingdom, s.kingdom)) return "names this kingdom, " + s.kingdom + ", as its sender";
  for (const KingdomStanding& other : k.kingdoms)
    if (same_name(other.kingdom, p.from_kingdom) && !(other.address == p.from))
      return "names the kingdom " + p.from_kingdom + ", which is " + ftn_text(other.address);
  return "";
}

void apply_standings(LeagueKingdom& k, const LeaguePacket& p) {
  const LeagueSettings& s = k.settings;
  bool sender_reported = false;
  for (const KingdomStanding& in : p.standings) {
    bool from_sender = in.address == p.from;
    // A member speaks only for itself; the hub relays everyone's.
    if (in.address == s.address || (s.is_hub() && !from_sender)) continue;
    if (from_sender && !same_name(in.kingdom, p.from_kingdom)) continue;
    if (!from_sender) {
      bool clash = same_name(in.kingdom, s.kingdom);
      for (const KingdomStanding& other : k.kingdoms)
        clash = clash || (same_name(other.kingdom, in.kingdom) && !(other.address == in.address));
      if (clash) continue;
    }
    KingdomStanding* entry = kingdom_at(k, in.address);
    KingdomStanding kept = entry ? *entry : KingdomStanding{};
    KingdomStanding updated = in;
    updated.last_sequence = kept.last_sequence;
    updated.direct = kept.direct;
    if (entry)
      *entry = updated;
    else
      k.kingdoms.push_back(updated);
    sender_reported = sender_reported || from_sender;
  }
  KingdomStanding* sender = kingdom_at(k, p.from);
  if (sender == nullptr) {
    KingdomStanding fresh;
    fresh.address = p.from;
    k.kingdoms.push_back(fresh);
    sender = &k.kingdoms.back();
  }
  if (!sender_reported) sender->reported = p.date;
  sender->kingdom = p.from_kingdom;
  sender->direct = true;
  sender->last_sequence = p.sequence;
}

void apply_pigeons(LeagueKingdom& k, const LeaguePacket& p, std::vector<LeaguePigeon>& to_queue) {
  const LeagueSettings& s = k.settings;
  for (const LeaguePigeon& pigeon : p.pigeons) {
    // The hub relays; a member takes only what is for itself.
    if (s.is_hub() && !same_name(pigeon.from_kingdom, p.from_kingdom)) {
      k.log("League pigeon from " + pigeon.sender + " claims " + pigeon.from_kingdom + " but came from " +
            p.from_kingdom + "; dropped");
      continue;
    }
    if (same_name(pigeon.to_kingdom, s.kingdom)) {
      deliver_here(k, pigeon, to_queue);
    } else if (!s.is_hub()) {
      k.log("League pigeon for " + pigeon.recipient + "@" + pigeon.to_kingdom + " reached " + s.kingdom +
            "; dropped");
    } else if (member_named(k, pigeon.to_kingdom)) {
      to_queue.push_back(pigeon);
    } else {
      send_back(k, pigeon, "There is no such kingdom in the league.", to_queue);
    }
  }
}

}  // namespace

int league_receive_command(const fs::path& work_dir, const std::string& today, std::ostream& out, std::ostream& err) {
  KingdomWriteLock lock;
  if (!lock.take(work_dir / "vd2", err)) return kExitProblems;
  LeagueKingdom k;
  if (!load_kingdom(work_dir, today, k, out, err)) return kExitProblems;

  std::vector<fs::path> files;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(k.settings.inbound, ec)) {
    std::string ext = entry.path().extension().string();
    if (upper_case(ext) == ".VDP" && !entry.is_directory(ec)) files.push_back(entry.path());
  }
  if (ec) {
    err << k.settings.inbound << ": " << ec.message() << "\n";
    return kExitProblems;
  }
  std::sort(files.begin(), files.end());

  int refused = 0;
  std::vector<Arrival> arrivals;
  for (const fs::path& file : files) {
    std::vector<uint8_t> bytes;
    bool too_big = false;
    if (!read_packet_file(file, bytes, too_big)) {
      set_aside(k, file, "not a regular file that can be read");
      ++refused;
      continue;
    }
    Arrival a{file, {}};
    std::string detail;
    PacketFault fault = too_big ? PacketFault::oversized : decode_packet(bytes, a.packet, &detail);
    std::string reason;
    if (fault != PacketFault::ok)
      reason = std::string(packet_fault_text(fault)) + (detail.empty() ? "" : " (" + detail + ")");
    else
      reason = misdirected(k, a.packet);
    if (!reason.empty()) {
      set_aside(k, file, reason);
      ++refused;
      continue;
    }
    arrivals.push_back(std::move(a));
  }
  // Oldest first from each sender, so that a later packet read first does
  // not make an earlier one look replayed.
  std::stable_sort(arrivals.begin(), arrivals.end(), [](const Arrival& a, const Arrival& b) {
    return a.packet.sequence < b.packet.sequence;
  });

  int applied = 0;
  for (const Arrival& a : arrivals) {
    const LeaguePacket& p = a.packet;
    KingdomStanding* sender = kingdom_at(k, p.from);
    std::uint32_t last = sender ? sender->last_sequence : 0;
    if (p.sequence <= last) {
      set_aside(k, a.file,
                p.sequence == last ? "a duplicate of packet " + std::to_string(last) + " from " + ftn_text(p.from) +
                                         ", already applied"
                                   : "replayed: packet " + std::to_string(p.sequence) + " from " + ftn_text(p.from) +
                                         " is older than packet " + std::to_string(last) + ", already applied");
      ++refused;
      continue;
    }
    std::vector<KingdomStanding> before = k.kingdoms;
    apply_standings(k, p);
    std::string why;
    if (!save_kingdoms(k, why)) {
      // Nothing of it is used; the packet stays in the inbound for next time.
      k.kingdoms = before;
      err << "league receive: " << why << "; " << a.file.string() << " left for the next receive\n";
      return kExitProblems;
    }
    std::vector<LeaguePigeon> to_queue;
    apply_pigeons(k, p, to_queue);
    for (const LeaguePigeon& q : to_queue) {
      std::uint8_t record[kLeaguePigeonSize];
      encode_league_pigeon(q, record);
      std::size_t torn = 0;
      if (!append_record(k.vd2 / kLeaguePigeonsFile, record, kLeaguePigeonSize, why, &torn))
        k.log("League pigeon for " + q.recipient + "@" + q.to_kingdom + " lost: " + why);
      if (torn != 0)
        k.log(std::string("vd2/") + kLeaguePigeonsFile + ": partial record of " + bytes_count(torn) + " dropped");
    }
    if (file_system().unlink(a.file.c_str()) != 0 && errno != ENOENT)
      k.log("League packet " + a.file.filename().string() + " applied but cannot be removed: " +
            std::strerror(errno));
    out << "applied packet " << p.sequence << " from " << visible_text(p.from_kingdom) << " (" << ftn_text(p.from)
        << "): " << p.standings.size() << (p.standings.size() == 1 ? " standing, " : " standings, ")
        << p.pigeons.size() << (p.pigeons.size() == 1 ? " pigeon\n" : " pigeons\n");
    ++applied;
  }
  if (applied == 0 && refused == 0) out << "no league packets in " << visible_text(k.settings.inbound) << "\n";
  return refused == 0 ? kExitOk : kExitProblems;
}

}  // namespace vd::sysop
