// Where the parts of an assembled source stand, rebuilt from the marks the
// parsers recorded, and the reading of a key's values once more.
#ifndef TARNVEL_CHECK_SOURCE_MAP_H_
#define TARNVEL_CHECK_SOURCE_MAP_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/diagnostic.h"
#include "source/source_reader.h"

namespace tarnvel {

// Offsets below are where the read of a token began; token_start() moves
// one onto the token's first character.

struct SectionPlace {
  std::string keyword;  // `:object_data`, `:dump_data`, ...
  uint64_t offset = 0;
  bool closed = false;       // its end keyword was read (always for the two without one)
  std::size_t elements = 0;  // objects, pages, tags or texts it opened
};

struct ObjectPlace {
  uint64_t open = 0;
  std::vector<uint64_t> keys;
  bool closed = false;
};

struct PagePlace {
  uint64_t open = 0;
  std::vector<uint64_t> keys;          // view_coord_set
  std::vector<uint64_t> commands;      // one per event of the page, in order
  uint64_t open_commands = kNoOffset;  // a `:commands` block still open
  uint64_t commands_end = kNoOffset;   // the `:ecommands` of its last block
  uint64_t close = kNoOffset;          // its `:epage`
  bool closed = false;
};

struct TextPlace {
  uint64_t keyword = 0;
  uint64_t end = 0;  // where the reading of its lines stopped
};

// The lists mirror the Briefing's: a data section given again empties them.
struct SourceMap {
  std::vector<SectionPlace> sections;
  std::vector<uint64_t> setup_keys;  // keys of `:setup` and `:briefing_setup`
  std::vector<ObjectPlace> objects;
  std::vector<PagePlace> pages;
  std::vector<uint64_t> tags;
  std::vector<TextPlace> texts;
  // Every object, page and tag opened in the source, in all its sections.
  std::vector<uint64_t> all_objects;
  std::vector<uint64_t> all_pages;
  std::vector<uint64_t> all_tags;
};

SourceMap build_source_map(std::string_view source, const std::vector<Mark>& marks);

// The token whose read begins at `offset`.
std::string token_at(std::string_view source, uint64_t offset);

// One number of a key, read again.
struct NumberRead {
  uint64_t start = 0;  // its first character, or where the read met the end
  uint64_t end = 0;    // the byte after its last digit
  int16_t value = 0;
  bool missing = false;  // the input ended (or a byte 255 came) before it
  std::string text;      // its sign and digits as written
};

// A key read again from the offset of its mark: the key, where its value
// begins, and its numbers when it has any.
struct KeyRead {
  std::string key;
  uint64_t key_start = 0;
  uint64_t value_start = 0;
  std::vector<NumberRead> numbers;
};

// How many numbers a key or page command reads (0 for the others).
int numbers_of_key(std::string_view key);

KeyRead reread_key(std::string_view source, uint64_t offset);

}  // namespace tarnvel

#endif  // TARNVEL_CHECK_SOURCE_MAP_H_
