#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/assemble.h"
#include "briefing_file/briefing_reader.h"
#include "json/json_writer.h"
#include "model/game_clock.h"
#include "preview/preview_html.h"
#include "preview/web_page.h"

namespace tarnvel {
namespace {

// Reads one JSON string from the start of `json` as strictly as the
// standard does (no raw control characters, only its escapes) and gives its
// characters, each of which must be below 256; fails the test otherwise.
std::string decode_json_string(std::string_view json) {
  std::string bytes;
  EXPECT_GE(json.size(), 2u);
  EXPECT_EQ(json.front(), '"');
  std::size_t i = 1;
  // Stops at the first quote that is not escaped; an escaped one is consumed inside the loop
  // together with its backslash.
  for (; i < json.size() && json[i] != '"'; ++i) {
    const auto c = static_cast<unsigned char>(json[i]);
    EXPECT_GE(c, 0x20) << "raw control character at " << i;
    if (c != '\\') {
      bytes.push_back(static_cast<char>(c));
      continue;
    }
    // The checked `at` throws if the text ends after a backslash, instead of reading past it.
    const char escape = json.at(++i);
    const std::string_view simple = "\"\\/bfnrt";
    const std::string_view meaning = "\"\\/\b\f\n\r\t";
    // The two strings run in parallel: the place of the escape letter in the first is the place of
    // its character in the second, so `n` at index 5 gives a line feed.
    if (const std::size_t at = simple.find(escape); at != std::string_view::npos) {
      bytes.push_back(meaning[at]);
    } else {
      EXPECT_EQ(escape, 'u');
      // Four hex digits follow the `u`: `003c` gives 60, the character `<`. Each code stands for
      // one byte, which is why it must stay below 256.
      const unsigned code =
          static_cast<unsigned>(std::stoul(std::string(json.substr(i + 1, 4)), nullptr, 16));
      EXPECT_LT(code, 256u);
      bytes.push_back(static_cast<char>(code));
      // Leaves `i` on the last digit; the loop's own step moves past it.
      i += 4;
    }
  }
  EXPECT_EQ(i, json.size() - 1) << "the string must end the text";
  return bytes;
}

// What may stand inside a script element and in any JSON text.
void expect_script_safe(std::string_view json) {
  // An ASSERT in a helper leaves the helper alone, so one bad text gives one failure and the test
  // goes on to its next input.
  for (const char c : json) {
    const auto byte = static_cast<unsigned char>(c);
    ASSERT_TRUE(byte >= 0x20 && byte < 0x7F) << "byte " << int{byte};
    // `<` could begin a closing tag or a comment, and `&` an entity. Their escapes mean the same
    // to a JSON parser and nothing to an HTML one.
    ASSERT_TRUE(c != '<' && c != '>' && c != '&') << json;
  }
}

TEST(JsonStringTest, KnownEscapes) {
  const struct {
    std::string_view bytes;
    std::string_view json;
  } cases[] = {
      {"", R"("")"},
      {"Red 1", R"("Red 1")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"</script>", R"("\u003c/script\u003e")"},
      {"<!--", R"("\u003c!--")"},
      {"&amp;", R"("\u0026amp;")"},
      {"\n\t\x1f\x7f", R"("\u000a\u0009\u001f\u007f")"},
      {"\x80\xb0\xff", R"("\u0080\u00b0\u00ff")"},
      {std::string_view("a\0b", 3), R"("a\u0000b")"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.bytes);
    EXPECT_EQ(out, c.json);
  }
}

TEST(JsonStringTest, AnyBytesReadBackExactlyAndAreSafeInAScript) {
  std::vector<std::string> inputs;
  std::string all;
  // Each byte value is tried alone and then all 256 in a row, so that an escape is also met with
  // neighbours on both sides.
  for (int byte = 0; byte < 256; ++byte) {
    inputs.emplace_back(1, static_cast<char>(byte));
    all.push_back(static_cast<char>(byte));
  }
  inputs.push_back(all);
  // The fixed seed gives the same 200 inputs on every run, so a failure can be repeated. Their
  // lengths run from 0 to 63.
  std::mt19937 random(12);
  for (int n = 0; n < 200; ++n) {
    std::string bytes(random() % 64, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 256);
    inputs.push_back(bytes);
  }
  for (const std::string& bytes : inputs) {
    std::string json;
    append_json_string(json, bytes);
    expect_script_safe(json);
    EXPECT_EQ(decode_json_string(json), bytes);
  }
}

// The writer itself must put in the commas, including after a nested array or object that is
// empty, and must put none between a key and its value. The numbers take in both ends of the
// 16-bit range, and a count of 0 gives `[]`.
TEST(JsonWriterTest, SeparatesMembersAndElements) {
  std::string out;
  JsonWriter json(out);
  json.begin_object();
  json.key("a");
  json.number(-5);
  json.key("list");
  json.begin_array();
  json.begin_array();
  json.end_array();
  json.string("x");
  json.begin_object();
  json.end_object();
  json.end_array();
  json.key("words");
  const int16_t words[] = {-32768, 32767, 0, 1, -1, 2, 3, 4, 5, 6};
  json.number_array(words, 10);
  json.key("none");
  json.number_array(words, 0);
  json.end_object();
  EXPECT_EQ(out,
            R"({"a":-5,"list":[[],"x",{}],"words":[-32768,32767,0,1,-1,2,3,4,5,6],"none":[]})");
}

// The three-number settings count from 1 to 15 without a repeat, so that two fields written in
// each other's place show in the JSON.
constexpr std::string_view kBriefingSource = R"(:setup
number_of_coordinate_sets=2
minutes=7
:esetup
:object_data
:object
type=corvette
name=Tantive
coords0=10 -20 30
coords1=-1 2 -3
reaction=foe
appearing=2
formation=3
:eobject
:eobject_data
:briefing_setup
map_top=1 2 3
map_bot=4 5 6
map_set=7 8 9
full_top=10 11 12
full_bot=13 14 15
map_style=surface
clock_period=6
:ebriefing_setup
:page_data
:page
view_coord_set=1
:commands
header=0 1
a_tag=5 0 -100 200
end_cmds=40
:ecommands
:epage
:epage_data
:tag_data
tag=<b>
tag=
:etag_data
:text_data
text
Go ^now^

text

:etext_data
:efile
)";

TEST(PreviewJsonTest, HoldsTheBriefingAndTheTablesItIsReadBy) {
  std::ostringstream messages;
  const Assembly assembly = assemble(kBriefingSource, messages);
  ASSERT_FALSE(assembly.failure) << assembly.failure->message;
  std::string json;
  append_preview_json(json, assembly.briefing);
  expect_script_safe(json);
  // The `^` before the line end keeps the newline, unhighlighted. The empty
  // tag and text at the ends of their lists are left out: a briefing file
  // cannot hold them apart from its trailing zeros.
  const std::string_view data =
      R"({"map_top":[1,2,3],"map_bot":[4,5,6],"map_set":[7,8,9],"full_top":[10,11,12],)"
      R"("full_bot":[13,14,15],"coords_sets":2,"clock_period":6,"ticks_per_second":8,)"
      R"("map_style":1,"minutes":7,)"
      R"("objects":[{"type":15,"name":"Tantive","cargo":"","coords0":[10,-20,30],)"
      R"("coords1":[-1,2,-3],"reaction":2,"appearing":2,"formation":3,"side":"foe"}],)"
      R"("pages":[{"duration":6,"view_coord_set":1,"events":[[0,11,1],[5,27,0,-100,200],)"
      R"([40,41]]}],)"
      R"("tags":["\u003cb\u003e"],"texts":[{"chars":"Go now\u000a","highlight":"0001110"}],)"
      R"("commands":[[10,"clear_text","time"],[11,"header","time text"],)";
  EXPECT_EQ(json.substr(0, data.size()), data);
  EXPECT_NE(json.find(R"({"name":"corvette","kind":"capital"})"), std::string::npos);
  EXPECT_NE(json.find(R"({"name":"death star","kind":"station"})"), std::string::npos);
  EXPECT_NE(json.find(R"("colours":{"title":"#FCFC54","body":"#FCFCFC","highlight":"#00A800",)"),
            std::string::npos);
  EXPECT_EQ(json.back(), '}');
}

// The word at `at` of a briefing file, low byte first.
int16_t word_at(const std::string& file, std::size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(file.at(at)) |
                              static_cast<uint8_t>(file.at(at + 1)) << 8);
}

// Each page's duration, the first word of its header as readers frame the
// file: header (2, icon count, coordinate-set count), the coordinate sets,
// 64 bytes an icon, the window settings (a count and two sets of five
// viewports of five words), then the page count and, for every page, its
// duration, events length, coordinate set and page type before its events.
std::vector<int> durations_in_file(const std::string& file) {
  const std::size_t icons = static_cast<std::size_t>(word_at(file, 2));
  const std::size_t sets = static_cast<std::size_t>(word_at(file, 4));
  std::size_t at = 6 + sets * icons * 6 + icons * 64 + 2 + 2 * 5 * 5 * 2;
  const int pages = word_at(file, at);
  at += 2;
  std::vector<int> durations;
  for (int p = 0; p < pages; ++p) {
    durations.push_back(word_at(file, at));
    at += 8 + 2 * static_cast<std::size_t>(word_at(file, at + 2));
  }
  return durations;
}

// The page plays each page to the duration readers find in the file, at the
// clock's ticks a second.
TEST(PreviewJsonTest, PagesLastWhatTheFileSays) {
  const std::string_view sources[] = {
      kBriefingSource,
      ":setup\nnumber_of_coordinate_sets=2\n:esetup\n:object_data\n:object\n:eobject\n"
      ":eobject_data\n:briefing_setup\nclock_period=37\n:ebriefing_setup\n:page_data\n"
      ":page\n:commands\nheader=0 1\nend_cmds=90\n:ecommands\n:epage\n:page\n:commands\n"
      "main=20 1\n:ecommands\n:epage\n:page\n:epage\n:epage_data\n:efile\n",
  };
  for (const std::string_view source : sources) {
    std::ostringstream messages;
    const Assembly assembly = assemble(source, messages);
    ASSERT_FALSE(assembly.failure) << assembly.failure->message;
    std::string json;
    append_preview_json(json, assembly.briefing);
    const nlohmann::json data = nlohmann::json::parse(json);
    std::vector<int> durations;
    for (const auto& page : data.at("pages")) durations.push_back(page.at("duration").get<int>());
    EXPECT_EQ(durations, durations_in_file(assembly.file)) << source;
    EXPECT_EQ(durations.front(), assembly.briefing.clock_period);
    EXPECT_EQ(data.at("ticks_per_second").get<int>(), kTicksPerSecond);
  }
}

// The second coordinates are filled in although the briefing has one set; they must be left out,
// with `reaction` following coords0 directly.
TEST(PreviewJsonTest, OneCoordinateSetWritesNoSecond) {
  Briefing briefing;
  briefing.coords_sets = 1;
  briefing.objects.resize(1);
  briefing.objects[0].coords1 = {1, 2, 3};
  std::string json;
  append_preview_json(json, briefing);
  EXPECT_NE(json.find(R"("coords0":[0,0,0],"reaction")"), std::string::npos) << json;
  EXPECT_EQ(json.find("coords1"), std::string::npos);
}

// Puts markup into a tag and an object's name. The name is in capitals because HTML matches tag
// names without regard to case.
TEST(PreviewHtmlTest, DataNeverEndsTheScriptElement) {
  Briefing briefing;
  briefing.pages.resize(1);
  const std::string markup =
      "</script><script>alert(1)</script><img src=x onerror=alert(2)>&amp;<!--";
  briefing.tags.push_back({static_cast<int16_t>(markup.size()), markup});
  BriefingObject object;
  object.name = "</SCRIPT>";
  briefing.objects.push_back(object);
  const std::string page = preview_html(briefing);
  ASSERT_EQ(page.compare(0, kPreviewPageHead.size(), kPreviewPageHead), 0);
  ASSERT_EQ(
      page.compare(page.size() - kPreviewPageTail.size(), std::string::npos, kPreviewPageTail), 0);
  // What lies between the fixed head and tail is the data. It alone is checked, as the head and
  // tail hold real markup.
  const std::string_view data = std::string_view(page).substr(
      kPreviewPageHead.size(), page.size() - kPreviewPageHead.size() - kPreviewPageTail.size());
  expect_script_safe(data);
  EXPECT_NE(page.find(R"(content="default-src 'none';)"), std::string::npos);
}

// Fixtures whose previews must not depend on whether the page was made from
// the source or from the briefing file assembled from it.
TEST(PreviewHtmlTest, SourceAndItsBriefingFileGiveTheSamePage) {
  // The last source gathers odd input: coords1 although there is one set, a 16-letter name, an
  // event at time -4 after one at 3, a page without commands, an empty tag before a filled one,
  // and bytes above 0x7F.
  const std::string_view sources[] = {
      kBriefingSource,
      ":setup\n:esetup\n:page_data\n:page\n:epage\n:epage_data\n:efile\n",
      ":setup\nnumber_of_coordinate_sets=1\n:esetup\n:object_data\n:object\nname=ABCDEFGHIJKLMNOP\n"
      "coords1=5 5 5\n:eobject\n:eobject_data\n:page_data\n:page\nview_coord_set=1\n:commands\n"
      "main=3 1\nb_id=-4 0\n:ecommands\n:epage\n:page\n:epage\n:epage_data\n"
      ":tag_data\ntag=\ntag=\xff\xfe\n:etag_data\n:text_data\ntext\n\x80^\x81\n\ntext\n^a^\n\n:"
      "etext_data\n",
  };
  for (const std::string_view source : sources) {
    std::ostringstream messages;
    const Assembly assembly = assemble(source, messages);
    ASSERT_FALSE(assembly.failure) << assembly.failure->message;
    // Reads back the bytes the assembler produced, so that one page comes from the briefing in
    // memory and the other from its file form.
    const BriefingRead read = read_briefing(assembly.file);
    ASSERT_TRUE(read.briefing.has_value()) << read.diagnostics.back().message;
    EXPECT_EQ(preview_html(*read.briefing), preview_html(assembly.briefing)) << source;
  }
}

}  // namespace
}  // namespace tarnvel
