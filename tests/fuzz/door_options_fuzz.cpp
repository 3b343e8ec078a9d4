// Fuzz target: the door's own command-line options (--socket=, --tty=,
// --date=, --seed= and the rest), one argument per line of the input, then
// the DOS-style arguments left over as start-up reads them. The parser lives
// in the door's entry file, which is compiled in here with its main renamed.
#include <string>
#include <vector>

#define main valdremor_door_main
#include "visit/main.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words{"valdremor"};
    std::string word;
    for (std::size_t i = 0; i < size && words.size() < 16; ++i) {
        if (data[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else if (data[i] != 0) {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    if (!word.empty() && words.size() < 16) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    DoorOptions o;
    std::string error = parse_options(static_cast<int>(argv.size()), argv.data(), o);
    if (error.empty()) {
        int argc = static_cast<int>(o.dos_args.size());
        const char* const* dos = o.dos_args.data();
        (void)vd::drop_file_argument(argc, dos);
        (void)vd::read_port_options(argc, dos, vd::first_port_option(argc, dos));
    }
    return 0;
}
