// The pigeon loft: the message record and its file, posting, delivery at
// arrival and the D command. The file is appended to in place and rewritten
// only through vd2/messages.new (written, synced, then renamed over it), so a
// crash or a full disk at any moment leaves the old file or the new one whole.
#include "justice/pigeons.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/textfile.h"
#include "door/textlib.h"
#include "justice/league_mail.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/record_files.h"
#include "kingdom/roster.h"
#include "records/codec.h"

namespace vd {
namespace {

constexpr const char* kMessagesFile = "messages.vdl";
constexpr const char* kScratchFile = "messages.new";
// A public notice lives this many days; any saved message at most a month.
constexpr int kNoticeDays = 7;
constexpr int kKeepDays = 30;

// The four addresses a message may carry to reach the caller: the caller's
// own title and name, the two group addresses, and the name under the other
// title, so that mail sent before a change of throne still arrives after it.
bool addressed_to_caller(const Visit& v, const std::string& to) {
    const PlayerRecord& me = v.k.me;
    bool male = (me.flags & kFlagMale) != 0;
    std::string other_title = is_ruler(v.k.me) ? (male ? "Lord" : "Lady") : (male ? "King" : "Queen");
    return to == upper_case(v.st.caller_title + " " + me.noble_name) || to == kMySubjects ||
           to == kPublicNotice || to == upper_case(other_title + " " + me.noble_name);
}

std::string errno_text() { return std::strerror(errno); }

// Removes a file that may be missing; any other failure goes to the log.
void remove_file(Visit& v, const std::filesystem::path& path, std::string_view name) {
    std::string why;
    if (!remove_kingdom_file(path, why)) log_line(v, "vd2/" + std::string(name) + ": " + why);
}

void log_lost_post(Visit& v, const PigeonMessage& m, const std::string& why) {
    log_line(v, "Pigeon to " + printable_text(m.recipient) + " from " + printable_text(m.sender) +
                    " of " + printable_text(m.date) + " not posted: vd2/messages.vdl: " + why);
    for (const std::string& line : m.lines) log_line(v, "    " + printable_text(line));
}

// Shows one delivered message and lets the caller keep or delete it; true
// when the caller deleted it.
bool deliver(Visit& v, const PigeonMessage& m, const std::string& to, int age) {
    bool is_public = to == kPublicNotice;
    bool is_subjects = to == kMySubjects;
    std::string recipient = printable_text(m.recipient);
    std::string date = printable_text(m.date);

    put_text(v, "\n");
    if (!is_public) {
        center(v, "*** A CARRIER PIGEON HATH ARRIVED ***");
        put_text(v, "\n");
        put_text(v, "\n");
        center(v, format_line("To : %s    Date : %s", recipient.c_str(), date.c_str()));
    } else {
        center(v, format_line("%s  %s", recipient.c_str(), date.c_str()));
    }
    put_text(v, "\n");
    for (const std::string& line : m.lines) center(v, printable_text(line));
    put_text(v, "\n");
    center(v, format_line("          %s", printable_text(m.sender).c_str()));
    put_text(v, "\n");
    if (is_subjects && !is_ruler(v.k.me)) press_a_key(v);
    set_color(v, 15);

    char choice = 0;
    if (is_ruler(v.k.me) || !is_subjects) {
        if (!is_public || v.st.sysop) {
            put_text(v, "(S)ave or (D)elete?  ");
            choice = ask_choice(v, "sd", 0);
            put_text(v, "\n");
        } else {
            press_a_key(v);
        }
    }
    if (choice == 'd') {
        put_text(v, "\n");
        put_text(v, "Message deleted.\n");
        press_a_key(v);  // before the next message clears the screen
        return true;
    }
    if (choice == 's') {
        if (is_public && age > kNoticeDays) {
            show_text(v, 0, "JUSTAWEEK", false);
        } else if (age > kKeepDays) {
            show_text(v, 0, "TOOOLD", false);
        } else {
            show_text(v, 0, "JUSTAMONTH", false);
            if (v.st.sysop) put_text(v, "PUBLIC NOTICES can be saved only 1 week.\n");
        }
        press_a_key(v);
    }
    return false;
}

} // namespace

void encode_pigeon(const PigeonMessage& m, std::uint8_t out[kPigeonRecordSize]) {
    put_fixed_text(out + kPigeonRecipientOffset, kPigeonRecipientSize, m.recipient);
    put_fixed_text(out + kPigeonDateOffset, kPigeonDateSize, m.date);
    for (std::size_t i = 0; i < kPigeonLineCount; ++i)
        put_fixed_text(out + kPigeonLinesOffset + i * kPigeonLineSize, kPigeonLineSize, m.lines[i]);
    put_fixed_text(out + kPigeonSenderOffset, kPigeonSenderSize, m.sender);
}

PigeonMessage decode_pigeon(const std::uint8_t in[kPigeonRecordSize]) {
    PigeonMessage m;
    m.recipient = get_fixed_text(in + kPigeonRecipientOffset, kPigeonRecipientSize);
    m.date = get_fixed_text(in + kPigeonDateOffset, kPigeonDateSize);
    for (std::size_t i = 0; i < kPigeonLineCount; ++i)
        m.lines[i] = get_fixed_text(in + kPigeonLinesOffset + i * kPigeonLineSize, kPigeonLineSize);
    m.sender = get_fixed_text(in + kPigeonSenderOffset, kPigeonSenderSize);
    return m;
}

std::array<std::string, 4> fit_pigeon_lines(const std::array<std::string, 4>& lines) {
    constexpr std::size_t width = kPigeonLineSize - 1;
    bool fits = true;
    for (const std::string& line : lines) fits = fits && line.size() <= width;
    if (fits) return lines;
    // First the words that run over are carried to the start of the next
    // line, which keeps the message's own breaks; when that runs past the
    // last line, all the words are laid out afresh.
    std::array<std::string, 4> out;
    std::string carried;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = carried.empty() ? lines[i] : lines[i].empty() ? carried : carried + " " + lines[i];
        std::vector<std::string> pieces = wrap_words(line, width);
        out[i] = pieces[0];
        carried.clear();
        for (std::size_t p = 1; p < pieces.size(); ++p) carried += (carried.empty() ? "" : " ") + pieces[p];
    }
    if (carried.empty()) return out;
    std::string all;
    for (const std::string& line : lines)
        if (!line.empty()) all += (all.empty() ? "" : " ") + line;
    std::vector<std::string> pieces = wrap_words(all, width);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i < pieces.size() ? pieces[i] : "";
    return out;
}

bool post_pigeon(Visit& v, const PigeonMessage& message) {
    PigeonMessage fitted = message;
    fitted.lines = fit_pigeon_lines(message.lines);
    std::uint8_t record[kPigeonRecordSize];
    encode_pigeon(fitted, record);
    std::string why;
    if (append_kingdom_record(v, kMessagesFile, record, kPigeonRecordSize, why)) return true;
    log_lost_post(v, message, why);
    return false;
}

void show_message(Visit& v, const PigeonMessage& message) {
    center(v, format_line("%s  %s", printable_text(message.recipient).c_str(),
                          printable_text(message.date).c_str()));
    put_text(v, "\n");
    for (const std::string& line : message.lines) center(v, printable_text(line));
    put_text(v, "\n");
    center(v, format_line("          %s", printable_text(message.sender).c_str()));
    put_text(v, "\n");
}

void read_pigeons(Visit& v) {
    std::filesystem::path path = vd2_path(v, kMessagesFile);
    std::filesystem::path scratch = vd2_path(v, kScratchFile);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (errno != ENOENT) log_line(v, "vd2/messages.vdl: cannot read: " + errno_text());
        return;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < sizeof chunk) break;
    }
    bool read_failed = std::ferror(file) != 0;
    std::fclose(file);
    if (read_failed) {
        // Half a file read is no ground for rewriting it: deliver nothing now.
        log_line(v, "vd2/messages.vdl: read error; pigeons left undelivered");
        return;
    }

    std::size_t count = bytes.size() / kPigeonRecordSize;
    if (count == 0) {
        remove_file(v, path, kMessagesFile);
        remove_file(v, scratch, kScratchFile);
        return;
    }

    int today = day_number(v.st.today);
    bool changed = false;
    std::vector<std::uint8_t> kept;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* record = bytes.data() + i * kPigeonRecordSize;
        PigeonMessage m = decode_pigeon(record);
        set_color(v, 15);
        int age = today - day_number(m.date);
        std::string to = upper_case(m.recipient);
        bool deleted = addressed_to_caller(v, to) && deliver(v, m, to, age);
        if (to == kPublicNotice && age > kNoticeDays) deleted = true;
        if (deleted) changed = true;
        // Kept records are copied byte for byte, as they were read.
        if (!deleted && age <= kKeepDays) kept.insert(kept.end(), record, record + kPigeonRecordSize);
    }

    if (!changed) {
        remove_file(v, scratch, kScratchFile);
        return;
    }
    if (kept.empty()) {
        remove_file(v, path, kMessagesFile);
        remove_file(v, scratch, kScratchFile);
        return;
    }
    std::string why;
    if (!replace_file(path, scratch, kept, why))
        log_line(v, "vd2/messages.vdl: cannot rewrite (" + why + "); vd2/messages.vdl left as it was");
}

bool personal_pigeon_waiting(Visit& v) {
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(vd2_path(v, kMessagesFile), bytes)) return false;
    for (std::size_t at = 0; at + kPigeonRecordSize <= bytes.size(); at += kPigeonRecordSize) {
        std::string to = upper_case(decode_pigeon(bytes.data() + at).recipient);
        if (to != kMySubjects && to != kPublicNotice && addressed_to_caller(v, to)) return true;
    }
    return false;
}

void send_pigeon(Visit& v) {
    const PlayerRecord& me = v.k.me;
    const char* title = v.st.caller_title.c_str();
    for (;;) {
        clear_screen(v);
        put_text(v, "\n\n\n");
        set_color(v, 14);
        center(v, format_line("To whom dost thou wish to send a message, my %s?", title));
        set_color(v, 10);
        center(v, "Enter the name exactly as it appears in the game.");
        center(v, "Do not forget to use LORD or LADY before the name.");
        set_color(v, 13);
        if (is_ruler(v.k.me)) center(v, "Your Majesty, enter   MY SUBJECTS  to address all players");
        if (v.st.sysop) center(v, "As Sysop, you may enter  PUBLIC NOTICE  to address all players");
        show_league_hint(v);
        set_color(v, 14);
        center(v, "(Type    QUIT    to return to the menu)");
        set_color(v, 15);

        std::string typed;
        read_field(v, typed, addressee_width(v));
        std::string to = upper_case(trim_both(printable_text(typed)));
        if (to.size() <= 3 || to == "QUIT") return;
        std::string kingdom;
        bool abroad = foreign_addressee(v, to, kingdom);

        if (to == kMySubjects && !is_ruler(v.k.me)) {
            set_color(v, 11);
            put_text(v, "Only the king can do that!\n");
            press_a_key(v);
            continue;
        }
        if (to == kPublicNotice && !v.st.sysop) {
            set_color(v, 11);
            put_text(v, "Only the sysop can do that!\n");
            press_a_key(v);
            continue;
        }
        if (!abroad && to != kMySubjects && to != kPublicNotice) {
            // Only the others are searched: a noble cannot write to himself.
            bool found = false;
            for (const PlayerRecord& noble : other_nobles(v)) found = found || upper_case(noble_display_name(noble)) == to;
            if (!found) {
                put_text(v, "There is no such person in the kingdom.\n");
                press_a_key(v);
                return;
            }
        }

        set_color(v, 9);
        show_text(v, 0, "ENTERIT", true);
        set_color(v, 15);
        put_text(v, "\n");
        PigeonMessage message;
        message.recipient = to;
        message.date = v.st.today;
        message.sender = noble_display_name(me);
        for (int n = 1; n <= 4; ++n) {
            put_formatted(v, "Enter line %d : ", n);
            std::string line;
            read_line(v, line, 40);
            message.lines[static_cast<std::size_t>(n - 1)] = printable_text(line);
        }

        put_text(v, "\n");
        center(v, format_line("Here is thy message to review, m'%s:", title));
        put_text(v, "\n");
        show_message(v, message);
        put_text(v, "\n");
        center(v, format_line("Is this alright, my %s?", title));
        if (ask_choice(v, "yn", 0) == 'n') continue;
        if (abroad)
            queue_league_pigeon(v, message, kingdom);
        else
            post_pigeon(v, message);
        put_text(v, "\n");
        center(v, "The carrier pigeon is on its way.");
        press_a_key(v);
        return;
    }
}

void post_abdication_notices(Visit& v) {
    put_text(v, "The following message hast been posted:\n");
    std::string sender = noble_display_name(v.k.me);

    PigeonMessage to_ruler;
    to_ruler.recipient = v.st.ruler_display;
    to_ruler.date = v.st.today;
    to_ruler.lines = {"I have abdicated my throne to thee!", "Thy guards have marched from thy former",
                      "cities to serve thee in Camelot.  Be", "thou a just and wise ruler."};
    to_ruler.sender = sender;
    post_pigeon(v, to_ruler);

    PigeonMessage notice;
    notice.recipient = kPublicNotice;
    notice.date = v.st.today;
    notice.lines = {"I have abdicated my throne!  Thy ruler",
                    format_line("is %s.", v.st.ruler_display.c_str()),
                    format_line("LONG LIVE the new %s!", v.st.ruler_title.c_str()),
                    "All crimes and fines are pardoned!"};
    notice.sender = sender;
    post_pigeon(v, notice);

    show_message(v, notice);
    put_text(v, "\n");
    press_a_key(v);
}

bool addressed_to_noble(const PlayerRecord& noble, std::string_view to) {
    bool male = (noble.flags & kFlagMale) != 0;
    for (const char* title : {male ? "Lord " : "Lady ", male ? "King " : "Queen "})
        if (same_name(to, title + noble.noble_name)) return true;
    return false;
}

int forget_pigeons_to(Visit& v, const PlayerRecord& noble, std::string& why) {
    return drop_kingdom_records(
        v, kMessagesFile, kScratchFile, kPigeonRecordSize,
        [&](const std::uint8_t* record) { return addressed_to_noble(noble, decode_pigeon(record).recipient); }, why);
}

} // namespace vd
