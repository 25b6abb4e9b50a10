/*
 * Checks the functions that take tokens, numbers, line values and raw lines from a SourceReader,
 * in two ways. Tables of small sources state the expected results and the state the reader is left
 * in, over in-memory readers. After them, transcript runs a script of mixed reads and puts the
 * results into one string, so that two ways of reading can be compared: one source cut at
 * different offsets of a socket, and the scanning readers beside reference versions built on
 * next_byte. The reads of a script share one reader, so a byte too many or too few taken by one
 * read can show up in the next.
 */
#include "source/source_reader.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file_io.h"

namespace tarnvel {
namespace {

using namespace std::string_literals;

// The bytes a memory reader has not taken yet.
std::string rest_of(const SourceReader& reader) {
  return std::string(reinterpret_cast<const char*>(reader.next),
                     static_cast<std::size_t>(reader.limit - reader.next));
}

// The rest shows whether the byte that ended the read was taken too: after "map_top =" the '=' is
// gone but the space behind it is still there.
struct TokenCase {
  std::string source;
  std::string token;
  std::string rest;
  bool at_end;
};

TEST(ReadTokenTest, KeepsLettersDigitsColonsAndUnderscoresUpToTheEnd) {
  // Some sources are split into adjacent literals because a hex escape takes every hex digit after
  // it: "\xff" directly followed by b would be read as one escape.
  const TokenCase cases[] = {
      {"  map_top = 1 2 3", "map_top", " 1 2 3", false},
      {": setup\nx", ":setup", "x", false},
      {"map top\nx", "maptop", "x", false},
      {"*****\nx", "", "x", false},
      {"  \t \nx", "", "x", false},
      {"Ab_9:\tz-q.\x80"
       "y\n",
       "Ab_9:zqy", "", false},
      {"MINUTES=1", "MINUTES", "1", false},
      {"a\xff"
       "b=c\n",
       "a", "b=c\n", false},
      {"a\rb\r\nc", "ab", "c", false},
      {"abc", "abc", "", true},
      {"ab\x1a"
       "cd\n",
       "ab", "", true},
      {"", "", "", true},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    SourceReader reader = make_memory_reader(c.source);
    // A stale value shows whether the read clears its output, which the cases with an empty token
    // depend on.
    std::string token = "stale";
    read_token(reader, token);
    EXPECT_EQ(token, c.token);
    EXPECT_EQ(rest_of(reader), c.rest);
    EXPECT_EQ(reader.at_end, c.at_end);
  }
}

struct NumberCase {
  std::string source;
  std::vector<int16_t> numbers;  // the values of successive reads
  std::string rest;
  bool at_end;
};

TEST(ReadNumberTest, ReadsDecimalValuesModulo65536) {
  // A value wraps to 16 bits and is then taken as signed: 65535 gives -1 and 65537 gives 1. Twenty
  // nines also give -1, since 10^20 is a multiple of 65536. The byte that ends a number is taken
  // with it, so in "5-3 " the '-' is used up by the 5 and the second value is 3, not -3.
  const NumberCase cases[] = {
      {"12\nx", {12}, "x", false},
      {"=\n\n  7 ", {7}, "", false},
      {"65535 ", {-1}, "", false},
      {"65536 ", {0}, "", false},
      {"65537 ", {1}, "", false},
      {"32768 -32768 -65537 ", {-32768, -32768, -1}, "", false},
      {"99999999999999999999 -99999999999999999999 ", {-1, 1}, "", false},
      {"123456789012345678901234 -123456789012345678901234 ", {-20494, 20494}, "", false},
      {"+5 ", {5}, "", false},
      {"-x7 ", {0, 7}, "", false},
      {"- 5 ", {0, 5}, "", false},
      {"5-3 ", {5, 3}, "", false},
      {"1000,-250,0\nx", {1000, -250, 0}, "x", false},
      {"10 min", {10}, "min", false},
      {"1\r\n2", {1, 2}, "", true},
      {"1\r2\r3 ", {123}, "", false},
      {"abc", {-1}, "", true},
      {"4", {4, -1}, "", true},
      {"4\x1a"
       "5 6",
       {4, -1},
       "",
       true},
      {"x\xff"
       "7 ",
       {-1, 7},
       "",
       false},
      {"12\xff"
       "3 ",
       {12, 3},
       "",
       false},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    SourceReader reader = make_memory_reader(c.source);
    std::vector<int16_t> numbers;
    for (std::size_t i = 0; i < c.numbers.size(); ++i) numbers.push_back(read_number(reader));
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(rest_of(reader), c.rest);
    EXPECT_EQ(reader.at_end, c.at_end);
  }
}

// The result -1 stands for a stop byte, for the end of input and for a written -1 or 65535 alike;
// at_end tells only the end of input apart.
TEST(ReadNumberTest, ByteStopEndsTheReadWithoutEndingTheInput) {
  SourceReader reader = make_memory_reader("\xff");
  EXPECT_EQ(read_number(reader), -1);
  EXPECT_FALSE(reader.at_end);
  EXPECT_EQ(read_number(reader), -1);
  EXPECT_TRUE(reader.at_end);
}

struct LineValueCase {
  std::string source;
  std::string value;
  std::string rest;
  bool at_end;
};

TEST(ReadLineValueTest, KeepsPrintableCharactersToTheLineEnd) {
  // Spaces are kept at both ends, unlike in a token. A 0xFF ends the value but not the line, so
  // "cd\n" is left for the next read.
  const LineValueCase cases[] = {
      {"Red 1\nnext", "Red 1", "next", false},
      {" Red 1 \nnext", " Red 1 ", "next", false},
      {"\nnext", "", "next", false},
      {"a\tb\x01"
       "c\x80"
       "d~\x7f\n",
       "abcd~", "", false},
      {"Red\r 1\r\nx", "Red 1", "x", false},
      {"ab\xff"
       "cd\n",
       "ab", "cd\n", false},
      {"abc", "abc", "", true},
      {"ab\x1a"
       "cd\n",
       "ab", "", true},
  };
  for (const LineValueCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    SourceReader reader = make_memory_reader(c.source);
    std::string value = "stale";
    read_line_value(reader, value);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(rest_of(reader), c.rest);
    EXPECT_EQ(reader.at_end, c.at_end);
  }
}

struct RawLineCase {
  std::string source;
  int count;
  std::vector<std::string> pieces;  // every read up to the end of input
};

TEST(ReadRawLineTest, ReadsOneLineInPiecesOfAtMostCountMinusOne) {
  // The count limits the bytes taken, line end included: with 4, "abc\n" gives "abc" and then
  // "\n". Carriage returns don't count, but a zero byte does and hides what follows it in its
  // piece: "a\0b" is taken as three bytes and gives "a". The s suffix keeps the bytes after a
  // zero, where a plain literal would end.
  const RawLineCase cases[] = {
      {"ab\ncd", 255, {"ab\n", "cd"}},
      {"abcdefg\nh\n", 4, {"abc", "def", "g\n", "h\n"}},
      {"abc\n", 4, {"abc", "\n"}},
      {"\n\n", 255, {"\n", "\n"}},
      {" \t^a\xff"
       "b\x80\n",
       255,
       {" \t^a\xff"
        "b\x80\n"}},
      {"a\rb\r\ncd\r\n", 255, {"ab\n", "cd\n"}},
      {"a\rbcd\n", 3, {"ab", "cd", "\n"}},
      {"ab\x1a"
       "cd\nef\n",
       255,
       {"ab"}},
      {"ab\0cd\nef\n"s, 255, {"ab", "ef\n"}},
      {"a\0bcdefg\n"s, 4, {"a", "cde", "fg\n"}},
      {"\0\n"s, 255, {""}},
      {"", 255, {}},
  };
  for (const RawLineCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    SourceReader reader = make_memory_reader(c.source);
    std::vector<std::string> pieces;
    std::string line;
    while (read_raw_line(reader, line, c.count)) {
      pieces.push_back(line);
      // One piece more than expected is enough to fail the comparison below, and stopping there
      // keeps a reader that never reports the end from looping forever.
      if (pieces.size() > c.pieces.size()) break;
    }
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_TRUE(reader.at_end);
  }
}

// The read that gives "cd" succeeds and sets at_end as well, so a caller has to use the line
// before it acts on the flag.
TEST(ReadRawLineTest, LastLineWithoutNewlineSetsTheEndOfInput) {
  SourceReader reader = make_memory_reader("ab\ncd");
  std::string line;
  ASSERT_TRUE(read_raw_line(reader, line, 255));
  EXPECT_FALSE(reader.at_end);
  ASSERT_TRUE(read_raw_line(reader, line, 255));
  EXPECT_EQ(line, "cd");
  EXPECT_TRUE(reader.at_end);
  EXPECT_FALSE(read_raw_line(reader, line, 255));
}

TEST(IsNonblankTest, LooksForACharacterFromBangToTilde) {
  EXPECT_FALSE(is_nonblank(""));
  EXPECT_FALSE(is_nonblank(" \t\n\r"));
  // These bytes lie just outside the range or above it; 0x80 and 0xFF are negative where char is
  // signed.
  EXPECT_FALSE(is_nonblank("\x7f\x80\xff\x1f"));
  EXPECT_TRUE(is_nonblank("!"));
  EXPECT_TRUE(is_nonblank("~"));
  EXPECT_TRUE(is_nonblank(" \t a \n"));
}

TEST(SourceReaderTest, EndOfInputIsSeenOneReadAfterTheLastCharacter) {
  SourceReader reader = make_memory_reader("abc\n");
  std::string token;
  read_token(reader, token);
  EXPECT_EQ(token, "abc");
  EXPECT_FALSE(reader.at_end);
  read_token(reader, token);
  EXPECT_EQ(token, "");
  EXPECT_TRUE(reader.at_end);
}

TEST(SourceReaderTest, CtrlZEndsTheInputForGood) {
  SourceReader reader = make_memory_reader(
      "a\x1a"
      "b\nc\n");
  std::string text;
  read_token(reader, text);
  EXPECT_EQ(text, "a");
  EXPECT_TRUE(reader.at_end);
  EXPECT_EQ(read_number(reader), -1);
  EXPECT_FALSE(read_raw_line(reader, text, 255));
}

TEST(NextKeywordTest, SkipsBlankTokensAndStopsAtTheEndOfInput) {
  // Line ends and '=' both end a token, so "foo=1" gives two keywords, while "*** ..." and the
  // lone '=' give only empty tokens, which are skipped.
  SourceReader reader = make_memory_reader("\n   \n*** ...\n: setup \r\n\n=\nfoo=1\nbar\n\n\n");
  std::vector<std::string> keywords;
  std::string token;
  while (next_keyword(reader, token)) keywords.push_back(token);
  EXPECT_EQ(keywords, (std::vector<std::string>{":setup", "foo", "1", "bar"}));
  EXPECT_TRUE(reader.at_end);
}

// The first call meets the end while reading "abc" and still returns it; the second finds at_end
// already set and returns false.
TEST(NextKeywordTest, ReadsNothingOnceTheEndHasBeenReached) {
  SourceReader reader = make_memory_reader("abc");
  std::string token;
  ASSERT_TRUE(next_keyword(reader, token));
  EXPECT_EQ(token, "abc");
  EXPECT_FALSE(next_keyword(reader, token));
}

// The reading operations a transcript runs.
struct Readers {
  // The defaults are the readers under test. The order of the members matters, as the reference
  // set is listed by position, and token and line_value have the same type, so swapping those two
  // would still compile.
  void (*token)(SourceReader&, std::string&) = read_token;
  int16_t (*number)(SourceReader&) = read_number;
  void (*line_value)(SourceReader&, std::string&) = read_line_value;
  bool (*raw_line)(SourceReader&, std::string&, int) = read_raw_line;
  void (*numbers)(SourceReader&, int16_t*, int) = read_numbers;
  bool (*key)(SourceReader&, std::string&, std::string_view&) = next_key;
};

// Runs a script of reads: T read_token, N read_number, L read_line_value,
// R read_raw_line with count 6, P read_raw_line with count 40, C three
// numbers with read_numbers, K next_key. Gives every result and the end
// state.
std::string transcript(SourceReader& reader, const std::string& script,
                       const Readers& readers = Readers{}) {
  std::string out;
  // The reads share this string, so text left over from an earlier operation shows up in the
  // transcript if a read doesn't replace it.
  std::string text;
  for (const char op : script) {
    out += op;
    if (op == 'T') {
      readers.token(reader, text);
      out += "[" + text + "]";
    } else if (op == 'N') {
      out += std::to_string(readers.number(reader));
    } else if (op == 'L') {
      readers.line_value(reader, text);
      out += "[" + text + "]";
    } else if (op == 'R') {
      out += readers.raw_line(reader, text, 6) ? "[" + text + "]" : "<end>";
    } else if (op == 'P') {
      out += readers.raw_line(reader, text, 40) ? "[" + text + "]" : "<end>";
    } else if (op == 'C') {
      // Left unset on purpose of the contract: the read has to fill all three, also past the end
      // of input, where the reference gives -1 for each.
      int16_t numbers[3];
      readers.numbers(reader, numbers, 3);
      for (const int16_t number : numbers) out += std::to_string(number) + ",";
    } else if (op == 'K') {
      std::string_view key;
      out += readers.key(reader, text, key) ? "[" + std::string(key) + "]" : "<end>";
    }
    // The '$' records at_end after each operation, so the transcript also shows at which read the
    // flag was set.
    out += reader.at_end ? "$ " : " ";
  }
  return out;
}

// The same script over a file descriptor whose reads give `source` in the
// pieces that `cuts` (ascending offsets) mark off.
std::string transcript_in_pieces(const std::string& source, const std::vector<std::size_t>& cuts,
                                 const std::string& script) {
  int fds[2];
  // SOCK_SEQPACKET keeps message boundaries, so one read can't join two pieces as it could on a
  // stream socket. No piece may be empty: a read of zero bytes looks like the end of input. The
  // cuts therefore have to rise strictly and lie inside the source.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) return "socketpair failed";
  std::thread writer([&source, &cuts, fd = fds[1]] {
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
      // The last round has no cut left and sends up to the end: cuts {3} over 10 bytes give 0 to 3
      // and 3 to 10.
      const std::size_t to = i < cuts.size() ? cuts[i] : source.size();
      // MSG_NOSIGNAL turns a send to the closed other end into an error return; otherwise SIGPIPE
      // could end the whole test program.
      if (send(fd, source.data() + from, to - from, MSG_NOSIGNAL) < 0) break;
      from = to;
    }
    close(fd);
  });
  FileSource pieces(fds[0], "pieces");
  SourceReader reader = make_stream_reader(pieces);
  std::string out = transcript(reader, script);
  // Closing first lets a writer still blocked on unread pieces give up.
  close(fds[0]);
  // The thread holds references to source and cuts, and destroying a thread that hasn't been
  // joined ends the program.
  writer.join();
  return out;
}

TEST(FileReaderTest, ReadsAlikeWhereverTheBufferRefills) {
  const std::string source =
      "  map_top = 12 -34\r\n5+6,-x 70000\nname= Red\t1 \r\nraw\0 line\nlonger raw line\r\n"
      "zz\xff"
      "q=9\xff"
      "8\ntail\x1a"
      "junk\n"s;
  const std::string script = "TNNNNNNTLRRRRRRTTNNLTR";
  SourceReader memory = make_memory_reader(source);
  const std::string expected = transcript(memory, script);
  // The literal pins the in-memory result first, so the two ways of reading can't pass by agreeing
  // on a wrong one. N4464 is 70000 - 65536, and R[raw] comes from five bytes: "raw", the zero byte
  // and a space.
  EXPECT_EQ(expected,
            "T[map_top] N12 N-34 N5 N6 N0 N4464 T[name] L[ Red1 ] R[raw] R[line\n] R[longe] "
            "R[r raw] R[ line] R[\n] T[zz] T[q] N9 N8 L[tail]$ T[]$ R<end>$ ");
  std::vector<std::size_t> every_byte;
  for (std::size_t cut = 1; cut < source.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(transcript_in_pieces(source, {cut}, script), expected);
    every_byte.push_back(cut);
  }
  EXPECT_EQ(transcript_in_pieces(source, every_byte, script), expected);
}

// The reading rules taken one byte at a time through next_byte, exactly as
// they are stated: the reference that the buffer-scanning readers must match.
bool is_token_byte(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' ||
         c == '_';
}

void token_by_bytes(SourceReader& reader, std::string& token) {
  token.clear();
  // The ending byte is consumed, and bytes outside the token set are dropped without ending the
  // token, which is how "map top" becomes "maptop".
  for (int c; (c = next_byte(reader)) != '\n' && c != '=' && c != kStopByte && c != kEndOfInput;) {
    if (is_token_byte(c)) token.push_back(static_cast<char>(c));
  }
}

int16_t number_by_bytes(SourceReader& reader) {
  int c;
  do {
    c = next_byte(reader);
    if (c == kEndOfInput || c == kStopByte) return -1;
  } while (!(c >= '0' && c <= '9') && c != '-');
  const bool negative = c == '-';
  // Reducing at each digit keeps the value below 65536, so no length of number overflows, and the
  // final remainder is the same.
  long value = negative ? 0 : c - '0';
  while ((c = next_byte(reader)) >= '0' && c <= '9') value = (value * 10 + (c - '0')) % 65536;
  // For -34 this is 65536 - 34 = 65502, which is -34 as a signed word. A '-' without digits gives
  // 65536, which wraps to 0.
  return static_cast<int16_t>(static_cast<uint16_t>(negative ? 65536 - value : value));
}

void line_value_by_bytes(SourceReader& reader, std::string& value) {
  value.clear();
  for (int c; (c = next_byte(reader)) != '\n' && c != kStopByte && c != kEndOfInput;) {
    if (c >= 32 && c <= 126) value.push_back(static_cast<char>(c));
  }
}

bool raw_line_by_bytes(SourceReader& reader, std::string& line, int count) {
  std::string bytes;
  // The size is tested before next_byte is called, so a full piece leaves the next byte unread. A
  // stop byte isn't an end here: it goes into the line as a character.
  for (int c;
       static_cast<int>(bytes.size()) < count - 1 && (c = next_byte(reader)) != kEndOfInput;) {
    bytes.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  line = bytes.substr(0, bytes.find('\0'));
  // Success depends on the bytes taken, not on the line: "\0\n" gives an empty line and still
  // returns true.
  return !bytes.empty();
}

void numbers_by_bytes(SourceReader& reader, int16_t* values, int count) {
  for (int i = 0; i < count; ++i) values[i] = number_by_bytes(reader);
}

// The section loop: tokens up to the first non-blank one or the end.
bool key_by_bytes(SourceReader& reader, std::string& storage, std::string_view& key) {
  while (!reader.at_end) {
    token_by_bytes(reader, storage);
    if (!storage.empty()) {
      // The key is a view of storage, so it holds only until storage is next changed; transcript
      // copies it at once.
      key = storage;
      return true;
    }
  }
  return false;
}

TEST(SourceReaderTest, ScanningReadersMatchTheByteByByteRules) {
  const Readers by_bytes{token_by_bytes,    number_by_bytes,  line_value_by_bytes,
                         raw_line_by_bytes, numbers_by_bytes, key_by_bytes};
  // Bytes that matter to some rule, each often enough to meet every other.
  const std::string alphabet = "0123456789-+=:_ aZ^\n\n\r\t\x1a\xff\0\x80,."s;
  // The fixed seed gives the same sources and scripts on every run, so a failing round can be
  // repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string source(random() % 120, ' ');
    for (char& c : source) {
      // Runs of digits are long and common, so that numbers of every length
      // meet every kind of byte after them.
      c = random() % 3 == 0 ? static_cast<char>('0' + random() % 10)
                            : alphabet[random() % alphabet.size()];
    }
    std::string script(random() % 24 + 1, ' ');
    for (char& op : script) op = "TNLRPCK"[random() % 7];
    SCOPED_TRACE(testing::PrintToString(source) + " / " + script);
    SourceReader fast = make_memory_reader(source);
    SourceReader reference = make_memory_reader(source);
    ASSERT_EQ(transcript(fast, script), transcript(reference, script, by_bytes));
    // Catches a last read that gave the right result but took the wrong number of bytes, which no
    // later operation would reveal.
    ASSERT_EQ(rest_of(fast), rest_of(reference));
  }
}

}  // namespace
}  // namespace tarnvel
