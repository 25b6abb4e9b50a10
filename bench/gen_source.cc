// Writes a large, valid briefing source for the benchmarks.
//
//   tarnvel_bench_gen SHAPE MEGABYTES SEED OUTPUT
//
// SHAPE is one of
//   events  one page section of many pages with long command blocks;
//   commands  one page section of pages of exactly 1,000 commands of every
//           kind, with the short numbers a designer writes (rising times,
//           small ids and tag numbers) and coordinates of any size;
//   texts   many text sections of long highlighted texts (and the one page
//           a briefing needs);
//   mixed   the most objects and tags a briefing holds, a page section and a
//           text section, with CR-LF line ends.
// The source is at least MEGABYTES × 2^20 bytes long; the same arguments
// always give the same bytes.
//
// On standard output it prints one line of three numbers: the source's size,
// the size of the briefing file it assembles to, and the bytes the assembled
// briefing has to hold in memory at its fullest (2 per event word, 2 per
// text character of the largest text section, 1 per tag character, 64 per
// object).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/mixed_bits.h"

namespace {

constexpr uint64_t kMegabyte = uint64_t{1} << 20;
// Limits of the briefing file and of the source's text reading.
constexpr int kMaxObjects = 361;
constexpr int kMaxTags = 32;
constexpr std::size_t kTextLimit = 1023;
constexpr std::size_t kLongestTextLine = 200;
// Pages stay below the largest length word.
constexpr uint64_t kMaxPageWords = 30000;

// The same values everywhere, so that a size and seed give one source.
struct Random {
  uint64_t state;
  uint64_t next() { return tarnvel::next_mixed_bits(state); }
  // A value in [low, high].
  int64_t between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(next() % static_cast<uint64_t>(high - low + 1));
  }
};

struct Command {
  const char* keyword;
  int arg_count;
};

constexpr Command kCommands[] = {
    {"clear_text", 0}, {"header", 1},    {"main", 1},       {"center", 2},
    {"zoom", 2},       {"clear_ids", 0}, {"a_id", 1},       {"b_id", 1},
    {"c_id", 1},       {"d_id", 1},      {"clear_tags", 0}, {"a_tag", 3},
    {"b_tag", 3},      {"c_tag", 3},     {"d_tag", 3},      {"end_cmds", 0},
};

constexpr const char* kTypes[] = {"xwing",      "ywing",   "awing",          "tie fighter",
                                  "tie bomber", "shuttle", "star destroyer", "nav buoy"};

constexpr const char* kWords[] = {
    "the",    "convoy", "must",    "reach",   "hyperspace", "before", "Imperial",
    "forces", "arrive", "protect", "shuttle", "Tantive",    "escort", "fighters",
    "attack", "from",   "sector",  "seven",   "alpha",      "beta",   "and",
    "a",      "an",     "mission", "inspect", "cargo",      "of",     "freighters",
};

struct Output {
  std::FILE* file;
  std::string pending;
  uint64_t written = 0;
  // One line end: "\n" or "\r\n".
  const char* eol = "\n";

  void flush() {
    if (!pending.empty() &&
        std::fwrite(pending.data(), 1, pending.size(), file) != pending.size()) {
      std::perror("write");
      std::exit(1);
    }
    written += pending.size();
    pending.clear();
  }
  uint64_t size() const { return written + pending.size(); }
  void line(std::string_view text) {
    pending.append(text);
    pending.append(eol);
    if (pending.size() >= kMegabyte) flush();
  }
};

// What the source assembles to, counted while it is written.
struct Tally {
  uint64_t objects = 0;
  uint64_t pages = 0;
  uint64_t event_words = 0;
  uint64_t tags = 0;
  uint64_t tag_chars = 0;
  // Text characters of the text section being written, of the largest one,
  // and of the last one (the one the briefing keeps).
  uint64_t section_text_chars = 0;
  uint64_t largest_text_chars = 0;
  uint64_t section_texts = 0;
  uint64_t last_texts = 0;
  uint64_t last_text_chars = 0;
  int coords_sets = 1;
};

std::string number(Random& random) { return std::to_string(random.between(-32768, 32767)); }

void write_setup(Output& out, int coords_sets) {
  out.line(":setup");
  out.line("number_of_coordinate_sets=" + std::to_string(coords_sets));
  out.line("minutes=12");
  out.line(":esetup");
  out.line(":briefing_setup");
  out.line("map_top=-6000 6000 0");
  out.line("map_bot=6000 -6000 0");
  out.line("map_set=0 0 0");
  out.line("full_top=-8000 8000 0");
  out.line("full_bot=8000 -8000 0");
  out.line("map_style=space");
  out.line("clock_period=4");
  out.line(":ebriefing_setup");
}

void write_objects(Output& out, Random& random, Tally& tally) {
  out.line(":object_data");
  for (int i = 0; i < kMaxObjects; ++i) {
    out.line(":object");
    out.line("id=" + std::to_string(i));
    out.line(std::string("type=") + kTypes[random.next() % std::size(kTypes)]);
    out.line("name=Flight " + std::to_string(i));
    out.line("cargo=Supplies");
    out.line("coords0=" + number(random) + " " + number(random) + " " + number(random));
    out.line("coords1=" + number(random) + ", " + number(random) + ", " + number(random));
    out.line(random.next() % 2 ? "reaction=friend" : "reaction = foe");
    out.line("appearing=" + std::to_string(random.between(0, 20)));
    out.line("formation=" + std::to_string(random.between(0, 3)));
    out.line(":eobject");
    ++tally.objects;
  }
  out.line(":eobject_data");
}

void write_tags(Output& out, Random& random, Tally& tally) {
  out.line(":tag_data");
  for (int i = 0; i < kMaxTags; ++i) {
    std::string value = "Waypoint " + std::to_string(i);
    while (value.size() < 40) value += kWords[random.next() % std::size(kWords)];
    out.line("tag=" + value);
    ++tally.tags;
    tally.tag_chars += value.size();
  }
  out.line(":etag_data");
}

// One page of `events` commands split over a few command blocks, cut short
// before its length word would overflow.
void write_page(Output& out, Random& random, Tally& tally, uint64_t events) {
  out.line(":page");
  out.line("view_coord_set=" + std::to_string(random.between(0, 1)));
  out.line(":commands");
  uint64_t words = 0;
  std::string text;
  for (uint64_t i = 0; i < events && words + 5 <= kMaxPageWords; ++i) {
    const Command& command = kCommands[random.next() % std::size(kCommands)];
    text.assign(command.keyword);
    text += random.next() % 8 == 0 ? " = " : "=";
    text += std::to_string(random.between(0, 9999));
    for (int a = 0; a < command.arg_count; ++a) {
      text += ", ";
      text += number(random);
    }
    out.line(text);
    words += 2 + static_cast<uint64_t>(command.arg_count);
    // A blank line or a new block now and then.
    const uint64_t pick = random.next() % 200;
    if (pick == 0) out.line("");
    if (pick == 1) {
      out.line(":ecommands");
      out.line(":commands");
    }
  }
  out.line(":ecommands");
  out.line(":epage");
  ++tally.pages;
  tally.event_words += words;
}

// One page of 1,000 commands in one block, written compactly: times rise
// through the page, texts, ids and tags are small numbers, coordinates and
// zooms take any width.
void write_command_page(Output& out, Random& random, Tally& tally) {
  out.line(":page");
  out.line("view_coord_set=0");
  out.line(":commands");
  uint64_t words = 0;
  int64_t time = 0;
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    const Command& command = kCommands[random.next() % std::size(kCommands)];
    time += random.between(0, 3);
    text.assign(command.keyword);
    text += '=';
    text += std::to_string(time);
    const std::string_view keyword = command.keyword;
    for (int a = 0; a < command.arg_count; ++a) {
      text += random.next() % 2 ? "," : ", ";
      if (keyword == "center" || keyword == "zoom" || a > 0) {
        text += number(random);
      } else if (keyword.size() == 4) {  // a_id ... d_id
        text += std::to_string(random.between(0, 360));
      } else if (keyword.size() == 5) {  // a_tag ... d_tag
        text += std::to_string(random.between(0, 31));
      } else {  // header, main
        text += std::to_string(random.between(0, 99));
      }
    }
    out.line(text);
    words += 2 + static_cast<uint64_t>(command.arg_count);
  }
  out.line(":ecommands");
  out.line(":epage");
  ++tally.pages;
  tally.event_words += words;
}

// One text: lines of words, spans marked with `^`, up to a blank line. A
// `^` never stands before another `^` or a line end, so every `^` and every
// line end is removed when the text is processed.
void write_text(Output& out, Random& random, Tally& tally) {
  out.line("text");
  const std::size_t target = static_cast<std::size_t>(random.between(600, kTextLimit));
  std::size_t accumulated = 0;
  uint64_t chars = 0;
  bool first_line = true;
  std::string line;
  for (;;) {
    line.clear();
    const std::size_t width = static_cast<std::size_t>(random.between(40, kLongestTextLine));
    while (line.size() < width) {
      const char* word = kWords[random.next() % std::size(kWords)];
      const bool marked = random.next() % 6 == 0;
      if (marked) line += '^';
      line += word;
      if (marked) line += '^';
      line += ' ';
    }
    // The piece read for this line holds its newline.
    if (accumulated + line.size() + 1 > target) {
      if (!first_line) break;
      line.resize(40);
      if (line.back() == '^') line.back() = 'x';
    }
    first_line = false;
    accumulated += line.size() + 1;
    for (const char c : line) chars += c == '^' ? 0 : 1;
    out.line(line);
  }
  out.line("");
  tally.section_text_chars += chars;
  ++tally.section_texts;
}

void open_text_section(Output& out, Tally& tally) {
  out.line(":text_data");
  tally.section_text_chars = 0;
  tally.section_texts = 0;
}

void close_text_section(Output& out, Tally& tally) {
  out.line(":etext_data");
  if (tally.section_text_chars > tally.largest_text_chars) {
    tally.largest_text_chars = tally.section_text_chars;
  }
  tally.last_text_chars = tally.section_text_chars;
  tally.last_texts = tally.section_texts;
}

uint64_t briefing_file_size(const Tally& tally) {
  const uint64_t n = tally.objects;
  uint64_t size = 6 + 6 * n + (tally.coords_sets == 2 ? 6 * n : 0) + 64 * n + 102;
  size += 4 + 6 + 8 * (tally.pages - 1) + 2 * tally.event_words;
  size += 8 + 90 * n + 192;
  size += 2 + 2 * tally.tags + tally.tag_chars + (64 - 2 * tally.tags);
  size += 4 + 2 * tally.last_texts + 2 * tally.last_text_chars + 32;
  return size;
}

int usage() {
  std::fputs("usage: tarnvel_bench_gen events|commands|texts|mixed MEGABYTES SEED OUTPUT\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return usage();
  const std::string shape = argv[1];
  const uint64_t target = std::strtoull(argv[2], nullptr, 10) * kMegabyte;
  Random random{std::strtoull(argv[3], nullptr, 10)};
  if (target == 0 ||
      (shape != "events" && shape != "commands" && shape != "texts" && shape != "mixed")) {
    return usage();
  }

  Output out{std::fopen(argv[4], "wb"), {}};
  if (out.file == nullptr) {
    std::perror(argv[4]);
    return 1;
  }
  Tally tally;
  if (shape == "events") {
    write_setup(out, 1);
    out.line(":page_data");
    while (out.size() < target) {
      write_page(out, random, tally, static_cast<uint64_t>(random.between(500, 6000)));
    }
    out.line(":epage_data");
  } else if (shape == "commands") {
    write_setup(out, 1);
    out.line(":page_data");
    while (out.size() < target) write_command_page(out, random, tally);
    out.line(":epage_data");
  } else if (shape == "texts") {
    write_setup(out, 1);
    out.line(":page_data");
    write_page(out, random, tally, 20);
    out.line(":epage_data");
    // Sections of about a sixteenth of the source each: every section
    // replaces the texts of the one before.
    const uint64_t section_bytes = target / 16;
    while (out.size() < target) {
      open_text_section(out, tally);
      const uint64_t section_end = out.size() + section_bytes;
      do {
        write_text(out, random, tally);
      } while (out.size() < section_end && out.size() < target);
      close_text_section(out, tally);
    }
  } else {
    out.eol = "\r\n";
    tally.coords_sets = 2;
    write_setup(out, 2);
    write_objects(out, random, tally);
    write_tags(out, random, tally);
    out.line(":page_data");
    while (out.size() < target / 2) {
      write_page(out, random, tally, static_cast<uint64_t>(random.between(100, 3000)));
    }
    out.line(":epage_data");
    open_text_section(out, tally);
    while (out.size() < target) write_text(out, random, tally);
    close_text_section(out, tally);
  }
  out.line(":efile");
  out.flush();
  if (std::fclose(out.file) != 0) {
    std::perror(argv[4]);
    return 1;
  }

  const uint64_t held =
      2 * tally.event_words + 2 * tally.largest_text_chars + tally.tag_chars + 64 * tally.objects;
  std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(out.written),
              static_cast<unsigned long long>(briefing_file_size(tally)),
              static_cast<unsigned long long>(held));
  return 0;
}
