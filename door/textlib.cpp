// Passage lookup and the topic-menu dialogue. A missing library or key ends
// the visit unsaved: the game cannot go on without its words.
#include "door/textlib.h"

#include "door/input.h"
#include "door/output.h"
#include "door/text_cache.h"
#include "door/textfile.h"

namespace vd {
namespace {

long* known_passage(CachedText& text, std::string_view key) {
    for (auto& [k, at] : text.passages)
        if (k == key) return &at;
    return nullptr;
}

} // namespace

void show_text(Visit& v, int library, std::string_view key, bool centred) {
    const char* file_name = library == 0 ? "vd2/textmsg.vdl" : "vd2/textmsg1.vdl";
    const char* short_name = library == 0 ? "textmsg.vdl" : "textmsg1.vdl";
    CachedText* text = cached_text(v, file_name);
    if (text == nullptr) {
        failed_to_open(v, short_name);
        abort_visit(v);
    }
    TextCursor file{text->bytes};
    std::string line;
    // A header found before is gone to at once; the first search for it
    // scans from the top, as every search did, and notes where it ended.
    long* known = known_passage(*text, key);
    if (known != nullptr && *known >= 0) file.at = static_cast<std::size_t>(*known);
    for (;;) {
        if (known != nullptr && *known >= 0) break;
        if (!read_piece(file, 78, line)) {
            if (known == nullptr) text->passages.emplace_back(std::string(key), -1);
            log_line(v, "Text message not found!\n");
            log_line(v, "Check that files VD2TEXTMSG?.VDL are current!\n");
            v.st.refusal = std::string(short_name) + " has no passage " + std::string(key);
            put_local(v, "Aborting!\n\n");
            abort_visit(v);
        }
        if (line.find(key) != std::string::npos) {
            text->passages.emplace_back(std::string(key), static_cast<long>(file.at));
            break;
        }
    }
    // A passage left open at the end of the file ends there. A header followed
    // at once by the closing line is an empty passage: the "~" line is never
    // printed, nor anything after it.
    if (!read_piece(file, 79, line)) return;
    line = chomp(line);
    if (!line.empty() && line[0] == '~') return;
    for (;;) {
        if (centred) {
            center(v, line);
        } else {
            put_text(v, line);
            put_text(v, "\n");
        }
        if (!read_piece(file, 79, line)) return;
        line = chomp(line);
        if (!line.empty() && line[0] == '~') return;
    }
}

void topic_menu(Visit& v, std::string_view path) {
    CachedText* text = cached_text(v, path);
    if (text == nullptr) {
        failed_to_open(v, path);
        abort_visit(v);
    }
    TextCursor file{text->bytes};
    std::string line;
    char choice = 0;
    do {
        clear_screen(v);
        bool at_topic = false;
        while (read_piece(file, 79, line)) {
            if (line[0] == '*') {
                at_topic = true;
                break;
            }
            put_text(v, line);
        }
        v.dev.console->discard_keys();
        put_text(v, "Enter choice : ");
        choice = ask_choice(v, "123456789Qq", 'q');
        if (choice != 'q') {
            // The line that ended the menu is the first topic's header.
            bool found = at_topic && line.size() > 2 && line[2] == choice;
            while (!found && read_piece(file, 79, line)) {
                if (line[0] == '*' && line.size() > 2 && line[2] == choice) {
                    found = true;
                    break;
                }
            }
            if (found) {
                put_text(v, line.substr(2));
                while (read_piece(file, 79, line) && line[0] != '*') put_text(v, line);
            } else {
                put_text(v, "\n");
                put_text(v, "Selection not found!\n");
            }
        }
        press_a_key(v);
        set_color(v, 15);
        if (choice != 'q') file.at = 0;
    } while (choice != 'q');
    put_text(v, "\n");
}

void rebuke_rogue(Visit& v) {
    put_text(v, "\n");
    set_color(v, 14);
    put_text(v, "Thou art a Rogue and a Scoundrel!\n");
    put_text(v, "Away with thee!  Guards!  Guards!\n");
    set_color(v, 15);
    show_text(v, 0, "FOURLETTER", false);
    put_text(v, "\n");
}

} // namespace vd
