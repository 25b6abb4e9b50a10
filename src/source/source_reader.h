// The character-level reading rules of the briefing source language.
//
// The source is DOS text read once, front to back, one byte at a time:
// carriage returns vanish wherever they stand, a Ctrl-Z byte ends the input,
// and nothing is ever put back. Every section parser reads only through the
// operations declared here, so a keyword, a number or a text value is
// recognised the same way everywhere.
#ifndef TARNVEL_SOURCE_SOURCE_READER_H_
#define TARNVEL_SOURCE_SOURCE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// What next_byte gives once the input has ended.
constexpr int kEndOfInput = -1;

// Ends a token, a number or a line value as the end of input would, without
// ending the input.
constexpr int kStopByte = 255;

// What a parser was reading when it recorded a mark.
enum class MarkKind : uint8_t {
  kSection,      // a top-level keyword: a section, `:dump_data` or `:efile`
  kSectionEnd,   // the end keyword of a top-level section
  kObject,       // `:object`
  kObjectEnd,    // `:eobject`
  kKey,          // a key of a setup section, an object or a page
  kPage,         // `:page`
  kPageEnd,      // `:epage`
  kCommands,     // `:commands`
  kCommandsEnd,  // `:ecommands`
  kCommand,      // a page command, which became the page's next event
  kTag,          // a `tag` keyword; its value is read right after it
  kText,         // a `text` keyword; its lines are read right after it
  kTextEnd,      // where the reading of a text's lines stopped (not a token)
};

// One recorded position: what was read, and the offset in the source at
// which the read of its token began (which may be before the token's first
// character: spaces and punctuation before a token are skipped).
struct Mark {
  MarkKind kind;
  uint64_t offset;
};

// Where a reader's bytes come from once its buffer is used up: memory holds
// the whole source at once and needs none; a file is read through one that
// the platform layer gives.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills `into` with up to `size` bytes and gives how many, 0 once no more
  // will come. A failing read ends the assembly (fail) with the message its
  // source names; it is never taken for the end of the input.
  virtual std::size_t read(unsigned char* into, std::size_t size) = 0;
};

struct SourceReader {
  // The bytes not yet taken: [next, limit).
  const unsigned char* next = nullptr;
  const unsigned char* limit = nullptr;
  // The bytes of the buffer start at this offset of the source.
  const unsigned char* begin = nullptr;
  uint64_t begin_offset = 0;
  // The offset at which the read of the last keyword began.
  uint64_t token_offset = 0;
  // When set, the parsers record where the parts of the source stand. Only
  // a checker asks for this; the assembler leaves it null.
  std::vector<Mark>* marks = nullptr;
  // Set when a read has run into the end of the data or a Ctrl-Z; never
  // cleared. Section loops test it before each token.
  bool at_end = false;
  // No more data will come: the file reached its end, or a Ctrl-Z was read.
  bool exhausted = false;
  // Where more bytes come from, or null when the whole source is in memory.
  ByteSource* source = nullptr;
  std::unique_ptr<unsigned char[]> buffer;
};

// A reader over the bytes `source` gives, read a block at a time as they
// are needed; `source` must outlive the reader.
SourceReader make_stream_reader(ByteSource& source);

// A reader over bytes held by the caller, which must outlive it.
SourceReader make_memory_reader(std::string_view source);

// A reader over `source` from `offset` on; its offsets count from the start
// of `source`. Reading a part of the source again this way gives what the
// parsers were given there.
SourceReader make_memory_reader_at(std::string_view source, uint64_t offset);

// The offset in the source of the next byte to be read.
inline uint64_t source_offset(const SourceReader& reader) {
  return reader.begin_offset + static_cast<uint64_t>(reader.next - reader.begin);
}

// Records a mark at the last keyword's offset, when marks are asked for.
inline void mark(SourceReader& reader, MarkKind kind) {
  if (reader.marks != nullptr) reader.marks->push_back({kind, reader.token_offset});
}

// Records a mark at the next byte to be read, when marks are asked for.
inline void mark_here(SourceReader& reader, MarkKind kind) {
  if (reader.marks != nullptr) reader.marks->push_back({kind, source_offset(reader)});
}

// Ends the assembly with `message`, pointing at the last keyword read.
[[noreturn]] void fail_at_token(const SourceReader& reader, std::string message);

// Fills the buffer from the reader's byte source. False when no more data
// will come.
bool refill(SourceReader& reader);

// The next byte of the source after the DOS text rules, or kEndOfInput
// (which also sets `at_end`).
inline int next_byte(SourceReader& reader) {
  for (;;) {
    if (reader.next == reader.limit) {
      if (!refill(reader)) {
        reader.at_end = true;
        return kEndOfInput;
      }
      continue;
    }
    const unsigned char c = *reader.next++;
    if (c == '\r') continue;
    if (c == 26) {
      reader.exhausted = true;
      reader.next = reader.limit;
      reader.at_end = true;
      return kEndOfInput;
    }
    return c;
  }
}

// Reads the letters, digits, colons and underscores before the next newline,
// `=`, byte 255 or end of input; other characters are dropped. The ending
// character is consumed. The token may be empty.
void read_token(SourceReader& reader, std::string& token);

// Reads the next number: skips to the first digit or `-`, takes the digits
// after it and consumes the character that ends them. The value wraps
// modulo 65536. Gives -1 when the input ends (or a byte 255 comes) first.
int16_t read_number(SourceReader& reader);

// Reads `count` numbers into `values`, as that many read_number calls would.
void read_numbers(SourceReader& reader, int16_t* values, int count);

// read_numbers for a count fixed where it is called (one to four), laid out
// number by number with no loop whose end depends on the count.
template <int kCount>
void read_numbers(SourceReader& reader, int16_t (&values)[kCount]);

// Reads the rest of the line, keeping characters from space to `~` only.
void read_line_value(SourceReader& reader, std::string& value);

// Reads up to count - 1 bytes of one line, its newline included. False when
// the input ended before a byte could be read; `line` is then empty, which is
// what a tag whose value was cut off by the end of the input gets. Like a C
// string, the result ends at the first zero byte read, although the bytes
// after it are consumed.
bool read_raw_line(SourceReader& reader, std::string& line, int count);

// read_raw_line that appends what it reads to `line` instead of replacing it.
bool append_raw_line(SourceReader& reader, std::string& line, int count);

// True when `text` holds a character from `!` to `~`.
bool is_nonblank(std::string_view text);

// Reads the next token as a keyword: keeps the offset at which its read
// began in `token_offset`.
inline void read_keyword(SourceReader& reader, std::string& token) {
  reader.token_offset = source_offset(reader);
  read_token(reader, token);
}

// The section loop every parser runs: skips blank tokens and gives the next
// keyword, or false once the end of input has been reached.
bool next_keyword(SourceReader& reader, std::string& token);

// next_keyword without the copy: gives the keyword as a view that lasts
// until the next read. A plain keyword (its characters, then the byte that
// ends it, all in the buffer) is viewed where it stands; any other is read
// into `storage` and viewed there.
bool next_key(SourceReader& reader, std::string& storage, std::string_view& key);

// Where the token whose read begins at `offset` has its first character:
// the reading rules skip spaces and punctuation before it. An empty token
// stays at `offset`.
uint64_t token_start(std::string_view source, uint64_t offset);

// Where the number whose read begins at `offset` has its first character
// (a digit or `-`), or the offset at which the read met the end.
uint64_t number_start(std::string_view source, uint64_t offset);

}  // namespace tarnvel

#endif  // TARNVEL_SOURCE_SOURCE_READER_H_
