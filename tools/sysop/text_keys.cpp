// Key lists of the two text libraries. The duel keys are "DUEL" and TIE or the outcome
// digit with its variant letters; the joust keys are "JOUST" and the digits 0 to 5.
#include "tools/sysop/text_keys.h"

namespace vd::sysop {

std::vector<std::string> required_text_keys(int library) {
  if (library == 0) {
    return {"FOURLETTER", "SORRY", "ENTERNAME", "ALLGONE", "MAJESTY", "BEGGAR", "HEROES",
            "ALERTGUARDS", "KLUTZ", "TOOMUCH", "VAULT", "STUNNED", "RUFFIANS", "HIREATHIEF",
            "THIEFACCEPTS", "WHATMSG", "LEGEND", "SLEGEND", "OLDGUARD", "WHINER", "SHAMED",
            "MUTTERING", "NOSUCH", "BONEYARD", "ABANDONED", "300GP", "KEEPYOURPURSE",
            "MANYKNIGHTS", "NOLEADERS", "INN", "COMPASS", "UPTHINE", "DRAGONCOMES", "FEARSOME",
            "DRAGONTIRES", "HOWTOWIN", "DONTFAIL", "BLEWIT", "WAYOUT", "GNOME", "TOOOLD",
            "JUSTAMONTH", "JUSTAWEEK", "ENTERIT", "SENTENCE", "KINGSTATES", "HUNT", "PIGEONS",
            "COST100", "SCOUTLATE", "FLAYED", "DRAGONSPOOR", "CAPTURED", "ROUNDUP", "FOLLY",
            "RETREAT", "OKTERMS", "HONORKING", "PLOWSHARES", "BEATEM", "ARMS", "CHOOSE",
            "BLACKMENU", "MAPBRIBE", "FORFREE", "DENOFTHIEVES", "NOBLEBIRTH"};
  }
  if (library == 1) {
    return {"SCRIBENER", "MONIES", "TILTING", "THUGS", "HIRETHUGS", "HALL", "GRIPE", "DESERT",
            "FOREST", "ROBINHOOD", "MOUNTAINS", "PLAINS", "SWAMP", "CITYKEY", "WIZARD", "GUILTY",
            "LEADERFATE", "ROTINHELL", "STRAPPING_FARM_LAD", "FARMERS_DAUGHTER", "TITTERING",
            "SCORNED", "ATMARKET", "MAPMAKER", "MORGANA",
            "DUELTIE", "DUEL1", "DUEL1A", "DUEL2", "DUEL2A", "DUEL3", "DUEL3A", "DUEL5", "DUEL5A",
            "DUEL6", "DUEL6A", "DUEL7", "DUEL7A", "DUEL7B",
            "JOUST0", "JOUST1", "JOUST2", "JOUST3", "JOUST4", "JOUST5"};
  }
  return {};
}

const char* text_library_file(int library) {
  return library == 0 ? "textmsg.vdl" : library == 1 ? "textmsg1.vdl" : "";
}

}  // namespace vd::sysop
