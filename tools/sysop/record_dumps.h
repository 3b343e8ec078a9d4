// The readable form of the kingdom's files of waiting records (pigeons, the
// thugs' contracts, the docket, judgments, fines and sentences), of the
// roll of rulers and of the league's three files, for `dump`: one block of "key = value" lines a record, each
// record read by its file's own decoder, every text with its control bytes
// made visible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vd::sysop {

struct RecordDump {
  const char* type;          // the file's stem: messages, thugs, ...
  std::size_t record_size;
  const char* heading;       // the first line of the dump, a comment
  // Record `n` (from 1) of the file, as text ending in a line feed.
  std::string (*format)(const std::uint8_t* record, std::size_t n);
  // What is wrong with record `n`, for a warning ("kingdom 2: ..."); empty
  // when nothing is. Null for the files whose records are not judged here.
  std::string (*problem)(const std::uint8_t* record, std::size_t n) = nullptr;
};

// The dump of the files of `type`, or null when it is none of them.
const RecordDump* record_dump_of(std::string_view type);
// The types record_dump_of knows, separated by '|', for messages.
std::string record_dump_types();

}  // namespace vd::sysop
