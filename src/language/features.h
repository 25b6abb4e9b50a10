// The language features of the editor support, each over one analysis of a
// document: what check_source finds in it and where its parts stand. Every
// place is a byte offset in the document's text; the server turns them into
// the editor's positions.
#ifndef TARNVEL_LANGUAGE_FEATURES_H_
#define TARNVEL_LANGUAGE_FEATURES_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"

namespace tarnvel {

struct ByteRange {
  uint64_t start = 0;
  uint64_t end = 0;
};

// One version of a document, checked.
struct Analysis {
  std::string source;
  CheckResult check;
  // The offsets of the marks of every page command, in source order.
  std::vector<uint64_t> commands;
};

std::shared_ptr<const Analysis> analyse(std::string source, const CheckOptions& options);

// --- Diagnostics -----------------------------------------------------------

struct RelatedNote {
  uint64_t offset = 0;
  std::string message;
};

// A diagnostic of the checker with the notes that explain it.
struct LanguageDiagnostic {
  ByteRange range;  // from the checker's offset to the end of the token there
  Severity severity = Severity::kError;
  std::string rule;
  std::string message;       // without its line end
  bool unnecessary = false;  // something no page uses
  // Found after an earlier error, by reading on where the assembler stops.
  bool after_recovery = false;
  std::vector<RelatedNote> notes;
  std::vector<FixIt> fixes;  // the checker's mends, in source order
};

std::vector<LanguageDiagnostic> diagnostics_of(const Analysis& analysis);

// --- Hover -----------------------------------------------------------------

struct HoverInfo {
  ByteRange range;
  std::string markdown;
};

std::optional<HoverInfo> hover_at(const Analysis& analysis, uint64_t offset);

// --- Completion ------------------------------------------------------------

enum class CompletionKind { kKeyword, kKey, kCommand, kValue };

struct CompletionEntry {
  std::string label;
  CompletionKind kind = CompletionKind::kKeyword;
  std::string insert;   // plain text
  std::string snippet;  // with one placeholder per number; empty when none
  std::string documentation;
};

struct Completions {
  ByteRange replace;  // what the chosen entry replaces: the word typed so far
  std::vector<CompletionEntry> entries;
};

// What may stand at `offset` of the analysed source: nothing where nothing
// may.
Completions complete_at(const Analysis& analysis, uint64_t offset);

// --- Definition and references -----------------------------------------------

// The `text` line, tag line or `:object` that the index under `offset` names.
std::optional<ByteRange> definition_at(const Analysis& analysis, uint64_t offset);

// Every command naming the text, tag or object at `offset` (its definition,
// or an index naming it), and the definition itself when asked for.
std::vector<ByteRange> references_at(const Analysis& analysis, uint64_t offset,
                                     bool include_definition);

// --- Document symbols ----------------------------------------------------------

enum class SymbolKind { kSection, kObject, kPage, kTag, kText };

struct DocumentSymbol {
  std::string name;
  std::string detail;
  SymbolKind kind = SymbolKind::kSection;
  ByteRange range;      // the whole part
  ByteRange selection;  // its keyword
  std::vector<DocumentSymbol> children;
};

std::vector<DocumentSymbol> document_symbols(const Analysis& analysis);

// --- Inlay hints ---------------------------------------------------------------

struct InlayHint {
  uint64_t offset = 0;  // after the command's last number
  std::string label;
};

// After `header` and `main` the text they show, after `a_id` to `d_id` the
// object's name, for the commands that begin within [start, end).
std::vector<InlayHint> inlay_hints(const Analysis& analysis, uint64_t start, uint64_t end);

// --- Highlighted text ------------------------------------------------------------

// The characters of the texts that the game shows highlighted, as runs that
// never cross a line end. The highlight carries from one line, and one text,
// to the next, as the game's does.
std::vector<ByteRange> highlighted_runs(const Analysis& analysis);

}  // namespace tarnvel

#endif  // TARNVEL_LANGUAGE_FEATURES_H_
