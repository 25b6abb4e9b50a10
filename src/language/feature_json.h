// The language features' results as JSON, for both hosts that answer an
// editor: the language server, in the protocol's shapes at the client's
// line/character positions, and the studio, in the page's shapes at byte
// offsets. Each result's fields are written here once; where the hosts
// spell one differently (a kind as a number or a name, a range as one
// member or two), both spellings stand side by side, so that a field added
// to a result is added for both.
//
// Built where nlohmann-json is found, as the language server is, and into
// the studio: both hosts hold their answers as nlohmann values, so what is
// written here goes into their messages as it is.
#ifndef TARNVEL_LANGUAGE_FEATURE_JSON_H_
#define TARNVEL_LANGUAGE_FEATURE_JSON_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/position.h"
#include "language/document.h"
#include "language/features.h"

namespace tarnvel {

using FeatureJson = nlohmann::json;

// How a host counts places: the features give byte offsets, the host's
// editor wants its own coordinates.
class PositionMapper {
 public:
  virtual ~PositionMapper() = default;
  // A place as the host writes it.
  virtual FeatureJson place(uint64_t offset) const = 0;
  // The length of a range that holds no line end, in the host's units.
  virtual uint64_t length(ByteRange range) const = 0;
};

// The protocol's places: {line, character}, from 0, the characters counted
// in the client's encoding.
class LinePositions final : public PositionMapper {
 public:
  LinePositions(const TextDocument& text, PositionEncoding encoding)
      : text_(text), encoding_(encoding) {}
  FeatureJson place(uint64_t offset) const override;
  uint64_t length(ByteRange range) const override;

 private:
  const TextDocument& text_;
  PositionEncoding encoding_;
};

// The studio's places: the byte offsets themselves, with the checker's line
// and column (from 1) where the page shows them.
class ByteOffsets final : public PositionMapper {
 public:
  explicit ByteOffsets(std::string_view source) : source_(source) {}
  FeatureJson place(uint64_t offset) const override { return offset; }
  uint64_t length(ByteRange range) const override { return range.end - range.start; }
  // The lines are found when first asked for: most results need none.
  LineColumn line_column(uint64_t offset) const;

 private:
  std::string_view source_;
  mutable std::optional<LineIndex> lines_;
};

enum class FeatureHost { kLanguageServer, kStudio };

// The host a result is written for, and how its editor takes it.
struct FeatureJsonStyle {
  FeatureJsonStyle(FeatureHost for_host, const PositionMapper& at,
                   const ByteOffsets* line_columns = nullptr)
      : host(for_host), positions(at), lines(line_columns) {}

  FeatureHost host;
  const PositionMapper& positions;
  // The studio's: line and column beside the offsets of a diagnostic and
  // its notes.
  const ByteOffsets* lines = nullptr;
  // The language server's client: hovers shown as markdown (else plain
  // text), snippets taken, a diagnostic's notes shown as related
  // information (else written into its message), and the document's URI,
  // which the notes' locations name.
  bool markdown = true;
  bool snippets = false;
  bool related_information = false;
  std::string uri;
};

FeatureJson hover_json(const HoverInfo& hover, const FeatureJsonStyle& style);
FeatureJson completion_json(const Completions& completions, const FeatureJsonStyle& style);
FeatureJson symbols_json(const std::vector<DocumentSymbol>& symbols, const FeatureJsonStyle& style);
// The highlighted runs: the protocol's semantic tokens, the studio's
// [from, to] pairs.
FeatureJson highlights_json(const std::vector<ByteRange>& runs, const FeatureJsonStyle& style);
FeatureJson diagnostic_json(const LanguageDiagnostic& diagnostic, const FeatureJsonStyle& style);
FeatureJson diagnostics_json(const std::vector<LanguageDiagnostic>& diagnostics,
                             const FeatureJsonStyle& style);
// A range of the document: the protocol's location, the studio's {from, to}.
FeatureJson location_json(ByteRange range, const FeatureJsonStyle& style);

// Hover markdown as plain text: without the backquotes of code and the
// stars of emphasis.
std::string plain_text(const std::string& markdown);

}  // namespace tarnvel

#endif  // TARNVEL_LANGUAGE_FEATURE_JSON_H_
