// The map at arrival: a missing or short file, a bad terrain and any other
// break of the kingdom's rules each end the visit before anything can be
// written over the kingdom.
#include "kingdom/county_map.h"

#include "door/output.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/record_rules.h"
#include "kingdom/refused_file.h"

namespace vd {

void map_error(Visit& v, int index) {
    report_map_error(v, index);
    abort_visit(v);
}

void report_map_error(Visit& v, int index) {
    std::string square = square_of(index);
    log_line(v, "!!!!!!!!!!!!!!!!");
    log_line(v, format_line("Error in map at location %s!\n", square.c_str()));
    put_formatted(v, "Witchcraft at location %s!\n", square.c_str());
    log_line(v, "Use editor to check master file vd2\\counties.vdl");
    log_line(v, "If corrupted, check backup vd2\\counties.bak");
    log_line(v, "!!!!!!!!!!!!!!!!");
}

void load_counties(Visit& v) {
    set_color(v, 9);
    center(v, "Prithee be patient as thy arrival is announced.");
    put_text(v, "\n");
    set_color(v, 15);

    read_counties(v);

    do {
        std::string square;
        square += static_cast<char>('A' + random_below(v, 26));
        square += static_cast<char>('0' + random_below(v, 10));
        v.st.wizard_square = square;
    } while (v.st.wizard_square == "M5");
}

void read_counties(Visit& v) {
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(vd2_path(v, "counties.vdl"), bytes)) {
        failed_to_open(v, "COUNTIES.VDL");
        abort_visit(v);
    }
    CountiesDecode decoded = decode_counties(bytes);
    if (decoded.status == CountiesStatus::bad_terrain) map_error(v, decoded.index);
    if (decoded.status == CountiesStatus::short_file) {
        log_line(v, decoded.index < 0
                        ? std::string("vd2/counties.vdl ends before the dragon's hoard; the kingdom is not loaded.")
                        : format_line("vd2/counties.vdl ends inside county %d; the kingdom is not loaded.",
                                      decoded.index));
        failed_to_open(v, "COUNTIES.VDL");
        abort_visit(v);
    }
    // The rules the sysop tool checks: bytes after the hoard and squares whose
    // location fields do not name them are what a record shifted by a damaged
    // terrain leaves, even when every terrain still reads as one.
    std::vector<Problem> problems = counties_file_problems(decoded);
    if (!problems.empty()) refuse_kingdom_file(v, "vd2/counties.vdl", std::move(problems), "vd2\\counties.bak");
    v.k.counties = std::move(decoded.file.counties);
    v.st.dragon_hoard = decoded.file.dragon_hoard;
}

std::vector<std::uint8_t> counties_image(const Visit& v) {
    CountiesFile file;
    file.counties = v.k.counties;
    file.dragon_hoard = v.st.dragon_hoard;
    return encode_counties(file);
}

} // namespace vd
