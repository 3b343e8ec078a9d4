// The filter is a five-state parser kept between reads; the negotiation
// follows the "Q method" in its simple form: a request that would change
// nothing is not answered, which is what keeps two parties from looping.
#include "platform/telnet.h"

namespace vd {

using namespace telnet;

namespace {

bool door_offers(unsigned char option) { return option == kEcho || option == kSuppressGoAhead; }
bool door_accepts(unsigned char option) { return option == kSuppressGoAhead; }

void send(std::string& replies, unsigned char verb, unsigned char option) {
    replies.push_back(static_cast<char>(kIac));
    replies.push_back(static_cast<char>(verb));
    replies.push_back(static_cast<char>(option));
}

} // namespace

std::string TelnetFilter::opening() {
    std::string out;
    if (!negotiate_) return out;
    send(out, kWill, kEcho);
    send(out, kWill, kSuppressGoAhead);
    send(out, kDo, kSuppressGoAhead);
    ours_[kEcho] = State::asked;
    ours_[kSuppressGoAhead] = State::asked;
    theirs_[kSuppressGoAhead] = State::asked;
    return out;
}

void TelnetFilter::answer(unsigned char verb, unsigned char option, std::string& replies) {
    if (!negotiate_) return;
    State& ours = ours_[option];
    State& theirs = theirs_[option];
    switch (verb) {
    case kDo:  // the client asks the door to do something
        if (ours == State::yes) return;
        if (door_offers(option)) {
            if (ours == State::no) send(replies, kWill, option);
            ours = State::yes;
        } else {
            send(replies, kWont, option);  // politely: no
        }
        return;
    case kDont:
        if (ours == State::yes) send(replies, kWont, option);
        ours = State::no;  // a refusal of what the door asked for needs no answer
        return;
    case kWill:  // the client offers to do something
        if (theirs == State::yes) return;
        if (door_accepts(option)) {
            if (theirs == State::no) send(replies, kDo, option);
            theirs = State::yes;
        } else {
            send(replies, kDont, option);
        }
        return;
    case kWont:
        if (theirs == State::yes) send(replies, kDont, option);
        theirs = State::no;
        return;
    }
}

void TelnetFilter::filter(const char* raw, std::size_t count, std::string& data, std::string& replies) {
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        switch (parse_) {
        case Parse::data:
            if (c == kIac) parse_ = Parse::command;
            else data.push_back(static_cast<char>(c));
            break;
        case Parse::command:
            if (c == kIac) {
                data.push_back(static_cast<char>(c));  // IAC IAC: a literal 255
                parse_ = Parse::data;
            } else if (c == kWill || c == kWont || c == kDo || c == kDont) {
                verb_ = c;
                parse_ = Parse::option;
            } else if (c == kSb) {
                parse_ = Parse::sub;
            } else {
                parse_ = Parse::data;  // NOP, GA, AYT, BRK...: nothing for the door
            }
            break;
        case Parse::option:
            answer(verb_, c, replies);
            parse_ = Parse::data;
            break;
        case Parse::sub:  // terminal type, window size...: consumed whole
            if (c == kIac) parse_ = Parse::sub_command;
            break;
        case Parse::sub_command:
            // IAC SE ends it; IAC IAC is a 255 inside it; anything else
            // after IAC is a client fault, and the subnegotiation goes on.
            parse_ = c == kSe ? Parse::data : Parse::sub;
            break;
        }
    }
}

void TelnetFilter::escape(const char* bytes, std::size_t count, std::string& out) {
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(bytes[i]);
        if (static_cast<unsigned char>(bytes[i]) == kIac) out.push_back(bytes[i]);
    }
}

} // namespace vd
