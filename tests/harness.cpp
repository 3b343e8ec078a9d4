// The scripted-visit harness: fakes for every device and a runner.
#include "tests/harness.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "platform/poll_waiter.h"
#include "tools/sysop/commands.h"
#include "visit/lifecycle.h"

namespace vd::test {

int FakeConsole::poll_key() {
    if (!visible.empty()) {
        int c = visible.front();
        visible.pop_front();
        return c;
    }
    return gone ? kKeyboardGone : kNoKey;
}

FlushResult FakeLine::flush(double give_up_after) {
    ++flushes;
    if (!queued.empty()) notice(LinePath::write);
    if (hung_up) return FlushResult::hung_up;
    if (stalled) {
        if (clock != nullptr) clock->sleep(give_up_after);
        return FlushResult::stalled;
    }
    sent += queued;
    queued.clear();
    return FlushResult::drained;
}

std::uint8_t FakeSerial::port_modem_status() {
    double t = clock != nullptr ? clock->now() : 0;
    return (t >= drop_from && t < drop_until) ? 0x00 : 0x80;
}

std::uint8_t FakeUartPorts::in(std::uint16_t port) {
    bool dlab = (lcr & 0x80) != 0;
    if (port == base && dlab) return static_cast<std::uint8_t>(divisor & 0xFF);
    if (port == base + 1 && dlab) return static_cast<std::uint8_t>(divisor >> 8);
    if (port == base + 3) return lcr;
    return 0;
}

void FakeUartPorts::out(std::uint16_t port, std::uint8_t value) {
    if (port == base + 3) lcr = value;
}

namespace {

bool input_visible(Harness& h) {
    switch (h.channel) {
    case Channel::local: return !h.console.visible.empty();
    case Channel::fossil: return !h.line.visible.empty();
    case Channel::serial: return !h.serial.visible.empty();
    }
    return false;
}

void deliver_hang_up(Harness& h) {
    switch (h.channel) {
    case Channel::local: h.console.gone = true; break;
    case Channel::fossil:
        if (h.line.noticed_by == LinePath::any) h.line.hung_up = true;
        else h.line.far_end_gone = true;
        break;
    case Channel::serial:
        h.serial.drop_from = h.clock.now();
        h.serial.drop_until = 1e18;
        break;
    }
}

void deliver_keys(Harness& h, const std::string& bytes) {
    std::deque<unsigned char>* target = &h.console.visible;
    if (h.channel == Channel::fossil) target = &h.line.visible;
    if (h.channel == Channel::serial) target = &h.serial.visible;
    for (char c : bytes) target->push_back(static_cast<unsigned char>(c));
}

} // namespace

void ScriptWaiter::wait(double until) {
    Harness& h = *harness;
    if (++h.waits > 2000000) throw std::runtime_error("visit kept waiting without end");
    if (h.channel == Channel::fossil) {
        // The real waiter's rule: a key in the read-ahead or a noticed
        // hang-up ends the wait before it starts.
        h.line.in_wait = true;
        bool at_once = line_needs_no_wait(&h.line);
        h.line.in_wait = false;
        if (at_once) return;
    }
    if (input_visible(h)) return;
    double now = h.clock.now();
    // The serial port's modem lines change at the edges of a carrier drop;
    // like the real port's modem-status interrupt, that ends the wait.
    if (h.channel == Channel::serial) {
        for (double edge : {h.serial.drop_from, h.serial.drop_until})
            if (edge > now && (until < 0 || edge < until) && edge < 1e17 &&
                (h.script.empty() || edge < now + h.script.front().delay)) {
                h.clock.advance_to(edge);
                if (!h.script.empty()) h.script.front().delay -= edge - now;
                return;
            }
    }
    if (h.hang_up_after_keys >= 0 && h.keys_typed >= h.hang_up_after_keys && !h.script.empty()) {
        h.screen_at_hang_up = h.screen();
        h.script.clear();
        deliver_hang_up(h);
        return;
    }
    if (h.script.empty()) {
        if (h.script_end == WhenScriptEnds::stay_silent && until >= 0) {
            h.clock.advance_to(until);
            return;
        }
        deliver_hang_up(h);
        return;
    }
    ScriptStep& step = h.script.front();
    if (!step.wait_for.empty()) {
        std::string screen = h.screen();
        if (screen.find(step.wait_for, std::min(h.screen_mark, screen.size())) == std::string::npos) {
            if (++h.fillers > 500) throw std::runtime_error("never saw on screen: " + step.wait_for);
            h.key_marks.push_back(screen.size());
            std::string filler = "\r";
            for (const auto& [prompt, keys] : h.standing_answers)
                if (screen.size() >= prompt.size() && screen.compare(screen.size() - prompt.size(), prompt.size(), prompt) == 0)
                    filler = keys;
            deliver_keys(h, filler);
            ++h.keys_typed;
            h.screen_mark = std::min(h.screen_mark, screen.size());
            return;
        }
        h.fillers = 0;
    }
    double ready_at = now + step.delay;
    if (until >= 0 && until < ready_at) {
        step.delay = ready_at - until;
        h.clock.advance_to(until);
        return;
    }
    h.clock.advance_to(ready_at);
    if (!step.bytes.empty()) h.key_marks.push_back(h.screen().size());
    deliver_keys(h, step.bytes);  // a step may type its last keys and hang up
    ++h.keys_typed;
    if (step.hang_up) deliver_hang_up(h);
    h.screen_mark = h.screen().size();
    h.script.pop_front();
}

Harness::Harness() {
    char pattern[] = "/tmp/vdtest-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("cannot make a temporary directory");
    dir = made;
    console.clock = &clock;
    line.clock = &clock;
    serial.clock = &clock;
    waiter.harness = this;
}

Harness::~Harness() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

Harness& Harness::type(std::string_view keys) {
    for (char c : keys) script.push_back(ScriptStep{0, std::string(1, c), false, {}});
    return *this;
}

Harness& Harness::at(std::string_view text, std::string_view keys) {
    ScriptStep step;
    step.wait_for = std::string(text);
    if (!keys.empty()) step.bytes = std::string(1, keys[0]);
    script.push_back(step);
    if (keys.size() > 1) type(keys.substr(1));
    return *this;
}

Harness& Harness::burst(std::string_view keys) {
    script.push_back(ScriptStep{0, std::string(keys), false, {}});
    return *this;
}

Harness& Harness::pause(double seconds) {
    script.push_back(ScriptStep{seconds, std::string(), false, {}});
    // A pause is silence before the next step; an empty step delivers nothing.
    return *this;
}

Harness& Harness::hang_up() {
    script.push_back(ScriptStep{0, std::string(), true, {}});
    return *this;
}

void Harness::write_dorinfo(const std::string& first, const std::string& last, int port, int minutes,
                            const std::string& file) {
    std::ofstream out(dir / file, std::ios::binary);
    out << "Avalon BBS\nMerlin\nAmbrosius\nCOM" << port << "\n2400 BAUD,N,8,1\n0\n"
        << first << "\n" << last << "\nTintagel\n1\n100\n" << minutes << "\n";
}

void Harness::install_sample_kingdom() {
    std::ostringstream out, err;
    int code = sysop::new_kingdom_command(dir, std::filesystem::path(VD_SOURCE_DIR) / "data", true, out, err);
    if (code != 0) throw std::runtime_error("sample kingdom not installed: " + err.str());
}

std::string Harness::raw_log() const {
    std::ifstream in(dir / "sysmsgs.vd2", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Harness::log_before_end() const {
    std::string text = log();
    std::size_t last = text.size() > 1 ? text.rfind('\n', text.size() - 2) : std::string::npos;
    std::size_t start = last == std::string::npos ? 0 : last + 1;
    if (text.compare(start, 13, "Visit ended: ") == 0) text.erase(start);
    return text;
}

std::string Harness::log() const {
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (node \d+|node \?|local) )");
    std::istringstream lines(raw_log());
    std::string out;
    for (std::string line; std::getline(lines, line);) out += std::regex_replace(line, stamp, "") + "\n";
    return out;
}

void write_file(const Harness& h, const std::string& relative, const std::string& bytes) {
    std::filesystem::path p = h.path(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string wire(const Harness& h) {
    return h.channel == Channel::serial ? h.serial.sent : h.line.sent + h.line.queued;
}

std::unique_ptr<Visit> make_visit(Harness& h, bool remote) {
    auto v = std::make_unique<Visit>();
    v->dev.clock = &h.clock;
    v->dev.console = &h.console;
    v->dev.waiter = &h.waiter;
    v->dev.hw = &h.uart;
    if (h.channel == Channel::fossil) v->dev.line = &h.line;
    if (h.channel == Channel::serial) v->dev.serial = &h.serial;
    v->work_dir = h.dir;
    v->seed_fixed = true;
    seed_random(*v, h.seed);
    v->st.remote = remote;
    v->st.fossil = remote && h.channel == Channel::fossil;
    v->port_open = remote && h.channel == Channel::serial;
    v->st.line_width = 80;
    v->save_at_leaving = save_at_leaving;
    return v;
}

int Harness::run(std::vector<std::string> args) {
    clock.reset();
    console.gone = false;
    console.visible.clear();
    line.hung_up = false;
    line.far_end_gone = false;
    line.noticed_at = LinePath::any;
    line.visible.clear();
    serial.visible.clear();
    serial.drop_from = serial.drop_until = 1e18;
    waiter.signalled = false;
    fillers = 0;
    keys_typed = 0;
    screen_at_hang_up.clear();
    screen_mark = screen().size();
    visit = make_visit(*this, false);
    visit->one_at_a_time = one_at_a_time;
    std::vector<const char*> argv{"valdremor"};
    for (const auto& a : args) argv.push_back(a.c_str());
    return run_visit(*visit, static_cast<int>(argv.size()), argv.data());
}

} // namespace vd::test
