// One numbering of texts across the tools: over generated sources, every
// number of a `header` or `main` command names the same text in the
// language features (hover, definition, inlay hint), in the preview's page
// JSON, and in the checker's text-index rule.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/position.h"
#include "language/features.h"
#include "language/live_document.h"

namespace tarnvel {
namespace {

// A source with `texts` random texts (highlight marks inside their lines,
// now and then an empty one at the end) and two pages whose header and main
// commands name texts in range and out of it, 0 and -1 included. It
// assembles; what the lint rules say of it (the text-index rule aside) is
// not looked at: the later page's events are timed past its tick 0 and the
// texts' lines may join words.
std::string generated_source(std::mt19937& random, int texts) {
  const char* const words[] = {"Red",      "escort", "the",  "corvette", "^DARK^",
                               "^HARBOUR", "buoy^",  "jump", "now",      "Alpha"};
  auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  std::string out = ":setup\nnumber_of_coordinate_sets=1\nminutes=5\n:esetup\n:page_data\n";
  for (int page = 0; page < 2; ++page) {
    out += ":page\nview_coord_set=0\n:commands\n";
    const int commands = 1 + pick(5);
    for (int c = 0; c < commands; ++c) {
      const int number = pick(texts + 4) - 1;  // -1 to texts + 2
      out += std::string(pick(2) == 0 ? "header" : "main") + "=" + std::to_string(c * 10) + ", " +
             std::to_string(number) + "\n";
    }
    out += "end_cmds=90\n:ecommands\n:epage\n";
  }
  out += ":epage_data\n:text_data\n";
  for (int t = 0; t < texts; ++t) {
    out += "text\n";
    const bool empty_last = t + 1 == texts && pick(4) == 0;
    const int lines = empty_last ? 0 : 1 + pick(2);
    for (int line = 0; line < lines; ++line) {
      const int count = 1 + pick(6);
      for (int w = 0; w < count; ++w) out += std::string(w > 0 ? " " : "") + words[pick(10)];
      out += " t" + std::to_string(t) + "\n";
    }
    out += "\n";
  }
  out += ":etext_data\n:efile\n";
  return out;
}

std::string without_bold(std::string markdown) {
  for (std::size_t at = markdown.find("**"); at != std::string::npos;
       at = markdown.find("**", at)) {
    markdown.erase(at, 2);
  }
  return markdown;
}

TEST(TextNumbersTest, EveryToolNamesTheSameTextForANumber) {
  std::mt19937 random(20261218);
  int in_range = 0;
  int out_of_range = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const std::string source = generated_source(random, static_cast<int>(random() % 7));
    SCOPED_TRACE(source);
    const auto analysis = analyse(source, {});
    ASSERT_FALSE(analysis->check.failed);
    const LiveAssembly live = assemble_live(source);
    ASSERT_TRUE(live.document);
    std::string page_json;
    append_live_json(page_json, *live.document);
    const nlohmann::json page = nlohmann::json::parse(page_json);
    // The page shows text n as texts[n - 1] (empty past the list, which
    // leaves out empty texts at its end); its source line is sources.texts[n - 1].
    const nlohmann::json& page_texts = page.at("texts");
    const nlohmann::json& text_lines = page.at("sources").at("texts");
    const LineIndex lines(source);
    for (const uint64_t mark : analysis->commands) {
      const KeyRead command = reread_key(source, mark);
      if (command.key != "header" && command.key != "main") continue;
      ASSERT_EQ(command.numbers.size(), 2u);
      const NumberRead& number = command.numbers[1];
      const int n = number.value;
      SCOPED_TRACE(command.key + "=..., " + std::to_string(n));
      bool checker_refuses = false;
      for (const Diagnostic& diagnostic : analysis->check.diagnostics) {
        checker_refuses = checker_refuses ||
                          (diagnostic.rule == "text-index" && diagnostic.offset == number.start);
      }
      const bool on_page = n >= 1 && static_cast<std::size_t>(n) <= text_lines.size();
      EXPECT_EQ(on_page, !checker_refuses);
      const auto hover = hover_at(*analysis, number.end);
      ASSERT_TRUE(hover.has_value());
      const auto definition = definition_at(*analysis, number.start);
      std::optional<std::string> hint;
      for (const InlayHint& h : inlay_hints(*analysis, 0, source.size())) {
        if (h.offset == number.end) hint = h.label;
      }
      if (!on_page) {
        ++out_of_range;
        EXPECT_FALSE(definition.has_value());
        EXPECT_FALSE(hint.has_value());
        EXPECT_TRUE(hover->markdown.find("no such text") != std::string::npos ||
                    hover->markdown.find("the empty text") != std::string::npos)
            << hover->markdown;
        continue;
      }
      ++in_range;
      const std::size_t i = static_cast<std::size_t>(n - 1);
      const std::string chars =
          i < page_texts.size() ? page_texts.at(i).at("chars").get<std::string>() : "";
      ASSERT_TRUE(definition.has_value());
      EXPECT_EQ(lines.locate(definition->start).line, text_lines.at(i).get<uint64_t>());
      EXPECT_EQ(without_bold(hover->markdown), "text " + std::to_string(n) + ": " + chars);
      ASSERT_TRUE(hint.has_value());
      EXPECT_EQ(*hint, " \"" + chars.substr(0, 40) + (chars.size() > 40 ? "…" : "") + "\"");
    }
  }
  // The generator reaches both sides of the rule.
  EXPECT_GT(in_range, 50);
  EXPECT_GT(out_of_range, 50);
}

}  // namespace
}  // namespace tarnvel
