// valdremor-sysop league: joins a kingdom to a league and trades packets with
// the other kingdoms through the BBS's FTN mailer. init writes the settings,
// send queues this kingdom's packet for the mailer, receive applies what the
// mailer brought. send and receive take the kingdom's lock, as a visit does.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "kingdom/league.h"

namespace vd::sysop {

struct LeagueInitOptions {
  std::string name;      // --name: this kingdom's name in the league
  std::string address;   // --address: ZONE:NET/NODE of this BBS
  std::string outbound;  // --outbound: the mailer's outbound for our zone
  std::string inbound;   // --inbound: where the mailer leaves received files
  std::string hub;       // --hub: the hub's address; empty on the hub
  std::string league;    // --league: the league's name; the hub's address when empty
};

// Where refused packets are set aside, under vd2/.
inline constexpr const char* kRefusedPacketsDir = "league.refused";
// How long send waits for the mailer to let go of a node's flow file.
inline constexpr double kFlowBusyWait = 10.0;

// What is wrong with a record of vd2/kingdoms.vdl or vd2/leaguemsg.vdl, by
// the rules a packet's reader holds it to (so one that passes never spoils
// the packet it travels in); empty when nothing is.
std::string standing_problem(const KingdomStanding& s);
std::string league_pigeon_problem(const LeaguePigeon& p);
// Every problem of the league's files in `vd2` that exist, each starting
// with the file it is about ("vd2/kingdoms.vdl: ..."). None when the kingdom
// is in no league.
std::vector<std::string> league_file_problems(const std::filesystem::path& vd2);

int league_init_command(const std::filesystem::path& work_dir, const LeagueInitOptions& options, std::ostream& out,
                        std::ostream& err);
// `today` is M/D/YY: the date the packet and the standings carry.
int league_send_command(const std::filesystem::path& work_dir, const std::string& today, std::ostream& out,
                        std::ostream& err);
int league_receive_command(const std::filesystem::path& work_dir, const std::string& today, std::ostream& out,
                           std::ostream& err);

}  // namespace vd::sysop
