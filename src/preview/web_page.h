// The page's markup, styles and script, embedded when tarnvel is built from
// the files in src/preview/web. The briefing's JSON goes between the head
// and the tail.
#ifndef TARNVEL_PREVIEW_WEB_PAGE_H_
#define TARNVEL_PREVIEW_WEB_PAGE_H_

#include <string_view>

namespace tarnvel {

extern const std::string_view kPreviewPageHead;
extern const std::string_view kPreviewPageTail;

}  // namespace tarnvel

#endif  // TARNVEL_PREVIEW_WEB_PAGE_H_
