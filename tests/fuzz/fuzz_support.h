// Shared set-up of the fuzz targets: one sample kingdom in a temporary
// working directory and the scripted fakes of the test harness, kept for the
// whole run; each input gets a fresh visit on a remote line that hangs up as
// soon as the door waits for keys it was not given. Each target writes the
// input where the door reads it, runs the reader and puts the sample back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/visit.h"
#include "tests/harness.h"

namespace vd::fuzz {

class FuzzKingdom {
public:
    FuzzKingdom();
    // A visit with nothing loaded; `keys` are what the caller types, in one go.
    std::unique_ptr<Visit> visit(std::string_view keys = {});
    // A visit with the sample map and roster loaded: the caller is the sample
    // King, or with `ruler` false a Lord new to the roster.
    std::unique_ptr<Visit> loaded_visit(bool ruler, std::string_view keys = {});
    // Puts `bytes` at `relative` under the working directory.
    void put(const std::string& relative, std::string_view bytes);
    // Puts the sample kingdom's own file back (or removes one it lacks).
    void restore(const std::string& relative);
    std::filesystem::path path(const std::string& relative) const { return h.path(relative); }

    test::Harness h;

private:
    std::filesystem::path sample_;
};

FuzzKingdom& kingdom();

// Runs an operation that may end the visit the normal way.
template <class F>
void to_the_end(F body) {
    try {
        body();
    } catch (const VisitEnd&) {
    }
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace vd::fuzz
