#include "briefing_file/briefing_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "assembler/assemble.h"
#include "briefing_file/briefing_writer.h"
#include "briefing_file/file_layout.h"

namespace tarnvel {
namespace {

// Two objects with two coordinate sets, two pages, two tags and two texts;
// assembled into 856 bytes laid out as:
//   0 header, 6 coordinates, 30 object entries, 158 map block, 260 page
//   block (264 first page header, 296 second page header), 312 minutes
//   block, 320 zero block, 692 tag block, 764 text block, 798 its 29 empty
//   entries, the last 16 of them the trailer at 824.
constexpr const char* kFixture = R"(:setup
number_of_coordinate_sets=2
minutes=-3
:esetup
:briefing_setup
map_top=1 2 3
map_bot=-1 -2 -3
map_set=4 5 6
full_top=7 8 9
full_bot=-7 -8 -9
map_style=surface
clock_period=12
:ebriefing_setup
:object_data
:object
type=tie fighter
name=ABCDEFGHIJKLMNOP
cargo=spare parts
coords0=100 200 300
coords1=-100 -200 -300
reaction=friend
appearing=2
formation=4
:eobject
:object
type=star destroyer
name=IMPERATOR
coords0=1 1 1
coords1=2 2 2
:eobject
:eobject_data
:page_data
:page
view_coord_set=1
:commands
center=0 10 20
a_tag=5 1 2 3
clear_text=6
end_cmds=9
:ecommands
:epage
:page
view_coord_set=0
:commands
zoom=1 300 400
:ecommands
:epage
:epage_data
:tag_data
tag=ONE
tag=TWO
:etag_data
:text_data
text
Red ^alert^!

text=Two

:etext_data
)";

std::string assembled(const std::string& source) {
  std::ostringstream messages;
  Assembly assembly = assemble(source, messages);
  EXPECT_FALSE(assembly.failure) << assembly.failure->message;
  return assembly.file;
}

const std::string& fixture() {
  static const std::string file = assembled(kFixture);
  return file;
}

TEST(BriefingReader, ReadsBackWhatTheWriterWrote) {
  ASSERT_EQ(fixture().size(), 856u);
  const BriefingRead read = read_briefing(fixture());
  ASSERT_TRUE(read.briefing);
  EXPECT_TRUE(read.diagnostics.empty());
  const Briefing& briefing = *read.briefing;
  EXPECT_EQ(briefing_bytes(briefing), fixture());

  ASSERT_EQ(briefing.objects.size(), 2u);
  EXPECT_EQ(briefing.objects[0].name, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(briefing.objects[0].cargo, "spare parts");
  EXPECT_EQ(briefing.objects[0].coords1.z, -300);
  EXPECT_EQ(briefing.objects[1].type, 16);
  EXPECT_EQ(briefing.map_bot.y, -2);
  EXPECT_EQ(briefing.map_style, 1);
  EXPECT_EQ(briefing.minutes, -3);
  ASSERT_EQ(briefing.pages.size(), 2u);
  EXPECT_EQ(briefing.pages[0].length, 13);
  EXPECT_EQ(briefing.pages[1].view_coord_set, 0);
  EXPECT_EQ(briefing.tag_count, 2);
  ASSERT_EQ(briefing.texts.size(), 2u);
  EXPECT_EQ(briefing.texts[0].chars, "Red alert!");
  EXPECT_EQ(briefing.texts[0].highlight, (std::vector<uint8_t>{0, 0, 0, 0, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(briefing.text_count, 2);
  EXPECT_EQ(read.text_entries_missing, 0u);
}

// The fixture as a file of the older form: its text block ends after the
// texts and 16 empty entries, 13 entries short of the 32 its count gives.
std::string older_form(const std::string& file) { return file.substr(0, file.size() - 26); }

TEST(BriefingReader, ReadsTheOlderFormOfTheTextBlock) {
  const BriefingRead read = read_briefing(older_form(fixture()));
  ASSERT_TRUE(read.briefing);
  EXPECT_TRUE(read.diagnostics.empty());
  EXPECT_EQ(read.text_entries_missing, 13u);
  const BriefingRead today = read_briefing(fixture());
  ASSERT_TRUE(today.briefing);
  EXPECT_EQ(briefing_bytes(*read.briefing), briefing_bytes(*today.briefing));
  ASSERT_EQ(read.briefing->texts.size(), 2u);
  EXPECT_EQ(read.briefing->texts[1].chars, "Two");
}

// Empty tags at the end of the list cannot be told from the tag fill; nor
// can empty texts at the end of at most 15 from the text block's empty
// entries up to its 32. Empty texts are kept in the middle, after 15 or
// more texts, and in a file of the older form.
TEST(BriefingReader, EmptyTagsAtTheEndAreFillEmptyTextsAreTexts) {
  const BriefingRead read = read_briefing(assembled(
      ":setup\n:esetup\n:page_data\n:page\n:epage\n:epage_data\n"
      ":tag_data\ntag=\ntag=A\ntag=\n:etag_data\n:text_data\ntext\n\ntext\n\n:etext_data\n"));
  ASSERT_TRUE(read.briefing);
  ASSERT_EQ(read.briefing->tags.size(), 2u);
  EXPECT_EQ(read.briefing->tags[0].length, 0);
  EXPECT_EQ(read.briefing->tags[1].chars, "A");

  struct Case {
    const char* name;
    std::string texts;  // 'A' a text of one character, '-' an empty one
    std::size_t cut;    // bytes cut off the end of the file
    std::size_t read;   // texts read
  };
  const Case cases[] = {
      {"two empty texts", "--", 0, 0},
      {"empty texts in the middle", "-A-A--", 0, 4},
      {"empty texts after 15", "AAAAAAAAAAAAAAA-", 0, 16},
      {"15 texts, the last empty", "AAAAAAAAAAAAAA-", 0, 14},
      {"older form", "A-A--", 2 * (15 - 5), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string source = ":setup\n:esetup\n:page_data\n:page\n:epage\n:epage_data\n:text_data\n";
    for (const char kind : c.texts) source += kind == 'A' ? "text=A\n\n" : "text\n\n";
    const std::string file = assembled(source + ":etext_data\n");
    const BriefingRead texts = read_briefing(file.substr(0, file.size() - c.cut));
    ASSERT_TRUE(texts.briefing);
    EXPECT_EQ(texts.briefing->texts.size(), c.read);
    EXPECT_EQ(texts.text_entries_missing, c.cut / 2);
    EXPECT_EQ(briefing_bytes(*texts.briefing), file);
  }
}

// Every file cut short is refused with an error at an offset inside it, but
// for one cut by whole empty entries of the 13 after the texts and before
// the trailer: that is a file of the older form, whose text block ends after
// its texts and 16 empty entries.
TEST(BriefingReader, EveryTruncationIsAnError) {
  const std::string& file = fixture();
  for (std::size_t size = 0; size < file.size(); ++size) {
    const std::size_t cut = file.size() - size;
    if (cut % 2 == 0 && cut <= 26) {
      const BriefingRead read = read_briefing(file.substr(0, size));
      ASSERT_TRUE(read.briefing) << "cut to " << size;
      EXPECT_EQ(read.text_entries_missing, cut / 2);
      EXPECT_EQ(briefing_bytes(*read.briefing), file);
      continue;
    }
    const BriefingRead read = read_briefing(file.substr(0, size));
    ASSERT_FALSE(read.briefing) << "cut to " << size << ": "
                                << (read.diagnostics.empty() ? "" : read.diagnostics[0].message);
    ASSERT_FALSE(read.diagnostics.empty());
    const Diagnostic& error = read.diagnostics.back();
    EXPECT_EQ(error.severity, Severity::kError);
    EXPECT_LE(error.offset, size) << error.message;
  }
}

// The end is where the empty entries after the texts end, in either form.
TEST(BriefingReader, BytesAfterTheEndAreAnError) {
  for (const std::string& file : {fixture(), older_form(fixture())}) {
    const BriefingRead read = read_briefing(file + "\x05\x01");
    ASSERT_FALSE(read.briefing);
    EXPECT_EQ(read.diagnostics.back().message, "text block: 2 bytes after the end of the briefing");
    EXPECT_EQ(read.diagnostics.back().offset, file.size());
  }
}

std::string with_word(std::string file, std::size_t offset, int16_t word) {
  file[offset] = static_cast<char>(word & 0xFF);
  file[offset + 1] = static_cast<char>((word >> 8) & 0xFF);
  return file;
}

struct Corruption {
  std::size_t offset;
  int16_t word;
  Severity severity;
  uint64_t reported_at;
  const char* message;
};

// One word changed in the fixture: inconsistencies are errors, constants
// that differ from the writer's are warnings with the offset, the expected
// and the found value.
TEST(BriefingReader, CorruptedWordsGiveErrorsOrWarnings) {
  const Corruption cases[] = {
      {0, 3, Severity::kWarning, 0, "file header: first word is 3, expected 2"},
      {2, -1, Severity::kError, 2, "file header: object count -1 is not between 0 and 361"},
      {2, 362, Severity::kError, 2, "file header: object count 362 is not between 0 and 361"},
      // The most objects a briefing holds are a count the reader takes.
      {2, 361, Severity::kError, 6,
       "object blocks: 27436 bytes needed for the coordinates and entries of 361 objects, but the "
       "file ends after 850"},
      {2, 20, Severity::kError, 6,
       "object blocks: 1520 bytes needed for the coordinates and entries of 20 objects, but the "
       "file ends after 850"},
      {4, 3, Severity::kError, 4, "file header: coordinate set count 3 is not 1 or 2"},
      {36, 7, Severity::kWarning, 36, "object entry 1: word 4 is 7, expected 0"},
      {66, 0x4100, Severity::kWarning, 67,
       "object entry 1: cargo holds 0x41 after the zero byte that ends it, expected 0"},
      {74, 1, Severity::kWarning, 74,
       "object entry 1: padding holds 1 non-zero byte, the first 0x01, expected 0"},
      {90, 65, Severity::kWarning, 90, "object entry 1: word 31 is 65, expected 64"},
      {158, 0, Severity::kWarning, 158, "map block: first word is 0, expected 2"},
      {166, 1, Severity::kWarning, 166, "map block: row 1 word 4 is 1, expected 212"},
      {208, 9, Severity::kWarning, 208, "map block: row 5 word 5 is 9, expected 1"},
      {250, 13, Severity::kWarning, 250, "map block: row 10 word 1 is 13, expected 12"},
      {260, 0, Severity::kError, 260,
       "page block: page count 0 is less than the one page a "
       "briefing holds"},
      // A third page is read from the minutes block on, and the blocks after
      // it from what follows.
      {260, 3, Severity::kError, 702,
       "tag block: tag 1 claims 20311 characters but the file ends after 152"},
      {264, 400, Severity::kError, 264,
       "page block: page 1 claims 400 words but the file ends after 293"},
      {264, -3, Severity::kError, 264, "page block: page 1 has a negative length -3"},
      {264, 12, Severity::kError, 292,
       "page block: page 1: 1 word left over after its last whole event"},
      {268, 5, Severity::kWarning, 268, "page block: page 1: last header word is 5, expected 0"},
      {296, 0, Severity::kWarning, 296, "page block: page 2: first header word is 0, expected 1"},
      // A later page's length is its header's second word.
      {298, -3, Severity::kError, 298, "page block: page 2 has a negative length -3"},
      {298, 400, Severity::kError, 298,
       "page block: page 2 claims 400 words but the file ends after 276"},
      {302, 0, Severity::kWarning, 302, "page block: page 2: last header word is 0, expected 1"},
      {294, 27, Severity::kError, 292,
       "page block: page 1: event of opcode 27 needs 5 words but the page has 2 left"},
      {316, 4, Severity::kWarning, 316, "minutes block: word 3 is 4, expected 0"},
      {500, 0x0300, Severity::kWarning, 501,
       "zero block holds 1 non-zero byte, the first 0x03, expected 0"},
      {692, 31, Severity::kWarning, 692, "tag block: slot count is 31, expected 32"},
      {694, -2, Severity::kError, 694, "tag block: tag 1 has a negative length -2"},
      {694, 200, Severity::kError, 694,
       "tag block: tag 1 claims 200 characters but the file ends after 160"},
      {764, 0, Severity::kWarning, 764, "text block: first word is 0, expected 32"},
      {766, 1, Severity::kWarning, 766, "text block: second word is 1, expected 0"},
      {768, 40, Severity::kError, 768,
       "text block: text 1 claims 40 characters but the file ends after 86 bytes, 32 of them the "
       "trailer"},
      {782, 0x0200, Severity::kWarning, 783,
       "text block: text 1: highlight byte of character 4 is 0x02, expected 0 or 1"},
      {782, -256, Severity::kWarning, 783,
       "text block: text 1: highlight byte of character 4 is 0xFF, expected 0 or 1"},
      {828, 1, Severity::kError, 828,
       "text block: the file does not end with the 32 zero bytes of the trailer: it has 0x01 "
       "here"},
  };
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.message);
    const BriefingRead read = read_briefing(with_word(fixture(), c.offset, c.word));
    ASSERT_FALSE(read.diagnostics.empty());
    const Diagnostic& found = read.diagnostics.back();
    EXPECT_EQ(found.message, c.message);
    EXPECT_EQ(found.severity, c.severity);
    EXPECT_EQ(found.offset, c.reported_at);
    EXPECT_EQ(read.briefing.has_value(), c.severity == Severity::kWarning);
  }
}

// The highlight byte as found is kept, so the warning is all that differs.
TEST(BriefingReader, KeepsValuesItWarnsAbout) {
  const BriefingRead read = read_briefing(with_word(fixture(), 782, 0x0200));
  ASSERT_TRUE(read.briefing);
  EXPECT_EQ(read.briefing->texts[0].highlight[3], 2);
  EXPECT_EQ(briefing_bytes(*read.briefing), with_word(fixture(), 782, 0x0200));
}

// The bound read_whole_file stops at: never below the size of a briefing
// file that begins with the head, however it is cut; 0 once the head holds
// a count or length the reader refuses, the same error showing on the head
// alone; the blocks not yet read at their largest.
TEST(BriefingReader, SizeBoundHoldsEveryFileThatBeginsWithTheHead) {
  const std::string& file = fixture();
  for (std::size_t size = 0; size <= file.size(); ++size) {
    const uint64_t bound = briefing_size_bound(std::string_view(file).substr(0, size));
    ASSERT_GE(bound, file.size()) << "cut to " << size;
  }
  const uint64_t text_block = 764;
  EXPECT_EQ(briefing_size_bound(file), text_block + layout::kLargestTextBlockSize);
  EXPECT_EQ(briefing_size_bound(file.substr(0, 5)), layout::kLargestFileSize);
  // Cut after the first page: the second at its largest, then the blocks
  // after the pages.
  EXPECT_EQ(briefing_size_bound(file.substr(0, 296)),
            296 + layout::kLaterPageHeaderSize + layout::kLargestPageSize +
                layout::kMinutesBlockSize + layout::zero_block_size(2) +
                layout::kLargestTagBlockSize + layout::kLargestTextBlockSize);
  const Corruption refused[] = {
      {2, 362, Severity::kError, 2, "file header: object count 362 is not between 0 and 361"},
      {4, 0, Severity::kError, 4, "file header: coordinate set count 0 is not 1 or 2"},
      {260, 0, Severity::kError, 260,
       "page block: page count 0 is less than the one page a briefing holds"},
      {298, -3, Severity::kError, 298, "page block: page 2 has a negative length -3"},
      {694, -2, Severity::kError, 694, "tag block: tag 1 has a negative length -2"},
  };
  for (const Corruption& c : refused) {
    SCOPED_TRACE(c.message);
    const std::string changed = with_word(file, c.offset, c.word);
    // The head up to the word and the rest of its header.
    const std::string head = changed.substr(0, c.offset + 8);
    EXPECT_EQ(briefing_size_bound(head), 0u);
    const BriefingRead read = read_briefing(head);
    ASSERT_FALSE(read.diagnostics.empty());
    EXPECT_EQ(read.diagnostics.back().message, c.message);
    EXPECT_EQ(read.diagnostics.back().offset, c.reported_at);
  }
  EXPECT_GT(briefing_size_bound(with_word(file, 2, 361).substr(0, 6)), 0u);
}

// A file that repeats one fault keeps 100 warnings of its kind and counts
// the others in a closing one.
TEST(BriefingReader, KeepsAHundredWarningsOfAKind) {
  Briefing briefing;
  briefing.page_count = 1;
  briefing.pages.emplace_back();
  BriefingText text;
  text.length = 150;
  text.chars.assign(150, 'a');
  text.highlight.assign(150, 2);
  briefing.texts.push_back(text);
  const BriefingRead read = read_briefing(briefing_bytes(briefing));
  ASSERT_TRUE(read.briefing);
  ASSERT_EQ(read.diagnostics.size(), 101u);
  EXPECT_EQ(read.diagnostics[99].message,
            "text block: text 1: highlight byte of character 100 is 0x02, expected 0 or 1");
  EXPECT_EQ(read.diagnostics[100].message, "... and 50 more like this");
  EXPECT_EQ(read.diagnostics[100].severity, Severity::kWarning);
  EXPECT_EQ(read.briefing->texts[0].highlight[149], 2);
}

}  // namespace
}  // namespace tarnvel
