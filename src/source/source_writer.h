// Writing a Briefing as source text.
#ifndef TARNVEL_SOURCE_SOURCE_WRITER_H_
#define TARNVEL_SOURCE_SOURCE_WRITER_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/briefing.h"
#include "model/diagnostic.h"

namespace tarnvel {

struct SourceText {
  std::string source;
  // One warning for each value that the source cannot give as the briefing
  // holds it, with the offset of its bytes in the briefing file and what the
  // assembled source will hold instead; at most 100 of a kind (`rule`), the
  // last of a kind with more followed by "... and N more like this".
  std::vector<Diagnostic> warnings;
};

// Writes the briefing as a designer would: `:setup`, `:object_data`,
// `:briefing_setup`, `:page_data`, `:tag_data`, `:text_data`, `:efile`; one
// key per line; types, reactions and map styles by name; one command per
// line; texts broken at word boundaries with `^` wherever the highlight
// changes. Where the language cannot say what the briefing holds, the source
// says the closest it can.
SourceText write_source(const Briefing& briefing);

// Takes the source text in the order it is written.
using SourceDrain = std::function<void(std::string_view)>;

// write_source, handing the source to `drain` in blocks of about 64 KiB as
// it is written instead of keeping it, and letting each page's event words
// go once the page is written; gives the warnings.
std::vector<Diagnostic> write_source(Briefing&& briefing, const SourceDrain& drain);

}  // namespace tarnvel

#endif  // TARNVEL_SOURCE_SOURCE_WRITER_H_
