// Feeds arbitrary bytes to the preview as a source and as a briefing file
// and checks, on every input, the properties the page relies on: the
// briefing's JSON stands between the page's head and tail, is printable
// ASCII without `<`, `>` or `&` (so nothing in it can end the script element
// or form markup), has balanced brackets outside its strings; and a source's
// page equals the page of the briefing file assembled from it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "assembler/assemble.h"
#include "briefing_file/briefing_reader.h"
#include "preview/preview_html.h"
#include "preview/web_page.h"
#include "property.h"

namespace {

void check_page(const std::string& page) {
  using tarnvel::kPreviewPageHead;
  using tarnvel::kPreviewPageTail;
  REQUIRE(page.size() > kPreviewPageHead.size() + kPreviewPageTail.size());
  REQUIRE(page.compare(0, kPreviewPageHead.size(), kPreviewPageHead) == 0);
  REQUIRE(page.compare(page.size() - kPreviewPageTail.size(), std::string::npos,
                       kPreviewPageTail) == 0);
  const std::string_view json = std::string_view(page).substr(
      kPreviewPageHead.size(), page.size() - kPreviewPageHead.size() - kPreviewPageTail.size());
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    REQUIRE(c >= 0x20 && c < 0x7F);
    REQUIRE(c != '<' && c != '>' && c != '&');
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      REQUIRE(--depth >= 0);
    }
  }
  REQUIRE(!in_string);
  REQUIRE(depth == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const tarnvel::BriefingRead read = tarnvel::read_briefing(bytes);
  if (read.briefing) check_page(tarnvel::preview_html(*read.briefing));

  std::ostringstream messages;
  const tarnvel::Assembly assembly = tarnvel::assemble(bytes, messages);
  if (!assembly.failure) {
    const std::string page = tarnvel::preview_html(assembly.briefing);
    check_page(page);
    const tarnvel::BriefingRead again = tarnvel::read_briefing(assembly.file);
    REQUIRE(again.briefing.has_value());
    REQUIRE(tarnvel::preview_html(*again.briefing) == page);
  }
  return 0;
}
