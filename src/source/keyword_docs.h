// What each word of the source language means, written once beside the
// keyword tables: the language server's hover shows it, and a test holds the
// manual page of the format to the same parameter names.
#ifndef TARNVEL_SOURCE_KEYWORD_DOCS_H_
#define TARNVEL_SOURCE_KEYWORD_DOCS_H_

#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// Where a word stands, which decides what it means: `text` is a keyword of
// `:text_data`, `space` a value of `map_style`.
enum class WordKind {
  kSection,      // a top-level keyword and the end keywords of sections and blocks
  kKey,          // a key of `:setup`, `:briefing_setup`, an object or a page
  kPageCommand,  // a command of a `:commands` block
  kObjectType,   // a value of `type`
  kReaction,     // a value of `reaction`
  kMapStyle,     // a value of `map_style`
};

struct WordDoc {
  std::string_view word;
  WordKind kind;
  // The values after `=` as the manual names them ("time text"); empty for
  // a keyword that takes none.
  std::string_view parameters;
  std::string summary;
};

// Every keyword, key, page command, type name, reaction and map style, in
// the order of their tables.
const std::vector<WordDoc>& word_docs();

// The documentation of `word` as a word of `kind`, or nullptr.
const WordDoc* find_word_doc(std::string_view word, WordKind kind);

// The documentation of `word` as a keyword, key or page command (the words
// that stand before `=` or alone on a line), or nullptr.
const WordDoc* find_keyword_doc(std::string_view word);

}  // namespace tarnvel

#endif  // TARNVEL_SOURCE_KEYWORD_DOCS_H_
