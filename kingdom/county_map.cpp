// The map at arrival: a missing or short file, a bad terrain and any other
// break of the kingdom's rules each end the visit before anything can be
// written over the kingdom. The map is the first kingdom file a visit reads,
// so a door started in the wrong directory meets its absence here, and the
// sysop is told where it looked.
#include "kingdom/county_map.h"

#include <system_error>

#include "door/output.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/record_rules.h"
#include "kingdom/refused_file.h"

namespace vd {
namespace {

std::string shown_directory(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(dir, ec);
    if (ec) full = dir;
    std::string text = full.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Beside "Failed to open COUNTIES.VDL": the directory looked in, and what
// makes a kingdom there.
void explain_missing_map(Visit& v) {
    std::string dir = shown_directory(v.work_dir);
    std::error_code ec;
    if (!std::filesystem::is_directory(v.work_dir / "vd2", ec)) {
        v.st.refusal = "no kingdom in " + dir;
        tell_sysop(v, "No kingdom in " + dir + ": it holds no vd2/ directory. Start the door in the directory that "
                      "holds vd2/, or make a kingdom there with: valdremor-sysop new-kingdom " + dir);
        return;
    }
    bool there = std::filesystem::exists(vd2_path(v, "counties.vdl"), ec);
    v.st.refusal = dir + "/vd2/counties.vdl " + (there ? "cannot be read" : "is missing");
    tell_sysop(v, "The map " + dir + "/vd2/counties.vdl " + (there ? "cannot be read" : "is missing") +
                      "; valdremor-sysop check " + dir + " tells what else is wrong (valdremor-sysop new-kingdom "
                      "makes a new kingdom)");
}

} // namespace

void map_error(Visit& v, int index) {
    report_map_error(v, index);
    abort_visit(v);
}

void report_map_error(Visit& v, int index) {
    std::string square = square_of(index);
    log_line(v, "!!!!!!!!!!!!!!!!");
    log_line(v, format_line("Error in map at location %s!\n", square.c_str()));
    v.st.refusal = "vd2/counties.vdl is damaged at " + square;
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
        explain_missing_map(v);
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
        v.st.refusal = "vd2/counties.vdl is cut short";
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

std::vector<std::uint8_t> counties_image(const Visit& v) { return encode_counties(v.k.counties, v.st.dragon_hoard); }

} // namespace vd
