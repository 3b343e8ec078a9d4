// Pigeons to other kingdoms, written at D and queued for the league send.
#include "justice/league_mail.h"

#include "door/output.h"
#include "door/printable.h"
#include "door/textfile.h"
#include "kingdom/league.h"
#include "kingdom/record_files.h"

namespace vd {
namespace {

std::optional<LeagueSettings> league_of(const Visit& v) { return load_league_settings(vd2_path(v, "")); }

} // namespace

std::size_t addressee_width(const Visit& v) {
    return league_of(v) ? kNobleNameField - 1 + 1 + kKingdomNameMax : kNobleNameField - 1;
}

void show_league_hint(Visit& v) {
    if (!league_of(v)) return;
    set_color(v, 13);
    center(v, "For a noble of another kingdom, add  @KINGDOM  to the name");
}

bool foreign_addressee(const Visit& v, std::string& to, std::string& kingdom) {
    std::size_t at = to.rfind('@');
    if (at == std::string::npos) return false;
    std::optional<LeagueSettings> league = league_of(v);
    if (!league) return false;
    std::string name = trim_both(to.substr(0, at));
    std::string where = trim_both(to.substr(at + 1));
    if (same_name(where, league->kingdom)) {
        to = name;
        return false;
    }
    if (name == kMySubjects || name == kPublicNotice) return false;
    if (name.empty() || where.empty() || name.size() > kNobleNameField - 1 || where.size() > kKingdomNameMax)
        return false;
    to = name;
    kingdom = where;
    return true;
}

void queue_league_pigeon(Visit& v, const PigeonMessage& message, const std::string& kingdom) {
    std::optional<LeagueSettings> league = league_of(v);
    LeaguePigeon pigeon;
    pigeon.to_kingdom = kingdom;
    pigeon.from_kingdom = league ? league->kingdom : "";
    pigeon.recipient = message.recipient;
    pigeon.sender = message.sender;
    pigeon.date = message.date;
    pigeon.lines = message.lines;
    std::uint8_t record[kLeaguePigeonSize];
    encode_league_pigeon(pigeon, record);
    std::string why;
    if (!league) why = "the league settings cannot be read";
    if (why.empty() && append_kingdom_record(v, kLeaguePigeonsFile, record, kLeaguePigeonSize, why)) return;
    log_line(v, "Pigeon to " + printable_text(message.recipient) + "@" + printable_text(kingdom) + " from " +
                    printable_text(message.sender) + " not posted: vd2/leaguemsg.vdl: " + why);
}

} // namespace vd
