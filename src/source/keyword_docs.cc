/*
 * Builds one list of documentation entries for the words of the source language and answers
 * lookups in it. build_docs() joins the hand-written kKeywordDocs with entries generated from the
 * page command and object type tables, then adds the reactions and map styles. word_docs() runs it
 * on first use and keeps the result, so the two find functions can hand out pointers into it. Both
 * scan the list from the front, so the order in which build_docs() appends decides which entry
 * wins when two match.
 */
#include "source/keyword_docs.h"

#include <string>

#include "model/event_opcode.h"
#include "model/game_clock.h"
#include "model/object_types.h"
#include "source/keywords.h"

namespace tarnvel {
namespace {

using namespace keyword;

// A row of the constexpr table, made of views so that it needs no construction at run time. It
// differs from WordDoc in its summary, which may still hold `{tick}` marks; build_docs() turns
// that into an owned string, since the substituted text is stored nowhere else.
struct Entry {
  std::string_view word;
  WordKind kind;
  std::string_view parameters;
  std::string_view summary;
};

// The keywords and keys; the page commands follow from their table
// (model/page_commands.def), the type names from the type tables.
constexpr Entry kKeywordDocs[] = {
    {kSetup, WordKind::kSection, "",
     "Opens the setup section: the number of coordinate sets and the minutes. It must come "
     "before the data sections."},
    {kEsetup, WordKind::kSection, "", "Closes `:setup`."},
    {kNumberOfCoordinateSets, WordKind::kKey, "count",
     "How many coordinate sets the objects have: 1 or 2. A page's `view_coord_set` picks one."},
    {kMinutes, WordKind::kKey, "minutes", "The mission's time limit in minutes."},
    {kDumpData, WordKind::kSection, "",
     "Prints the listing of the whole briefing before it is written."},
    {kObjectData, WordKind::kSection, "",
     "Opens the objects of the map: blocks `:object` ... `:eobject`, numbered from 0."},
    {kEobjectData, WordKind::kSection, "", "Closes `:object_data`."},
    {kObject, WordKind::kSection, "",
     "Opens an object of the map; the commands `a_id` to `d_id` mark it by its number."},
    {kEobject, WordKind::kSection, "", "Closes an `:object` block."},
    {kId, WordKind::kKey, "number", "Read and ignored: an object's number is its place."},
    {kName, WordKind::kKey, "text",
     "The object's name: the rest of the line, at most 16 characters."},
    {kCargo, WordKind::kKey, "text",
     "The object's cargo: the rest of the line, at most 16 characters."},
    {kType, WordKind::kKey, "name",
     "The object's type: one of the type names, written exactly (the rest of the line)."},
    {kCoords0, WordKind::kKey, "x y z", "Where the object stands in coordinate set 0."},
    {kCoords1, WordKind::kKey, "x y z", "Where the object stands in coordinate set 1."},
    {kReaction, WordKind::kKey, "word", "The object's side: `default`, `friend` or `foe`."},
    {kAppearing, WordKind::kKey, "count",
     "How many craft the object stands for: a flight group of that many (1 when not given). "
     "The number goes into the briefing file with the object; the map shows one icon and one "
     "label whatever it is."},
    {kFormation, WordKind::kKey, "number",
     "The number of the formation the flight group flies in (0 when not given). It goes into "
     "the briefing file with the object; the map draws no formation, one icon stands for the "
     "group."},
    {kBriefingSetup, WordKind::kSection, "",
     "Opens the map's frame: the corners of the map and the full view, the map style and the "
     "clock period."},
    {kEbriefingSetup, WordKind::kSection, "", "Closes `:briefing_setup`."},
    {kMapTop, WordKind::kKey, "top left bottom",
     "The title box of the first page, the map page: its top, left and bottom pixel."},
    {kMapBot, WordKind::kKey, "top left bottom",
     "The caption box of the map page: its top, left and bottom pixel."},
    {kMapSet, WordKind::kKey, "top left bottom",
     "The map box of the map page: its top, left and bottom pixel."},
    {kFullTop, WordKind::kKey, "top left bottom",
     "The title box of the text pages (every page after the first): its top, left and bottom "
     "pixel."},
    {kFullBot, WordKind::kKey, "top left bottom",
     "The caption box of the text pages (every page after the first): its top, left and "
     "bottom pixel."},
    {kMapStyle, WordKind::kKey, "word", "How the map is drawn: `space` or `surface`."},
    {kClockPeriod, WordKind::kKey, "ticks",
     "The first page's duration, in ticks of {tick} s (0 when not given): the first page plays "
     "from tick 0 to it, and its events after it are never reached. The briefing file keeps it "
     "at the head of the pages, where readers take it as the first page's duration; every later "
     "page lasts 1 tick, so its commands belong at time 0."},
    {kPageData, WordKind::kSection, "",
     "Opens the pages of the briefing: blocks `:page` ... `:epage`, shown one after the other."},
    {kEpageData, WordKind::kSection, "", "Closes `:page_data`."},
    {kPage, WordKind::kSection, "",
     "Opens a page: its `view_coord_set` and a `:commands` block of timed commands."},
    {kEpage, WordKind::kSection, "", "Closes a `:page` block."},
    {kViewCoordSet, WordKind::kKey, "set", "The coordinate set (0 or 1) the page's map shows."},
    {kCommands, WordKind::kSection, "",
     "Opens the page's script: one timed command a line, the time first, in ticks of {tick} s."},
    {kEcommands, WordKind::kSection, "", "Closes a `:commands` block."},
    {kTagData, WordKind::kSection, "",
     "Opens the tags: lines `tag=text`, taken exactly as written, numbered from 0; at most 32."},
    {kTag, WordKind::kSection, "text", "A tag: the rest of the line, exactly as written."},
    {kEtagData, WordKind::kSection, "", "Closes `:tag_data`."},
    {kTextData, WordKind::kSection, "",
     "Opens the texts: blocks of lines opened by a line `text` and closed by an empty line, "
     "numbered from 1 (text 0 is the empty text that begins the briefing file's text block)."},
    {kText, WordKind::kSection, "",
     "Opens a text: the lines up to the next empty line, joined. Each `^` switches highlighting "
     "on or off; `^^` stands for one `^`."},
    {kEtextData, WordKind::kSection, "", "Closes `:text_data`."},
    {kEfile, WordKind::kSection, "", "Ends the source; nothing after it is read."},
};

// The article is part of each phrase because build_docs() sets the result straight after "Object
// type N: ". There is no default label, so a compiler that checks enum switches can point out a
// new ObjectKind that has no phrase yet.
const char* kind_name(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::kStarfighter:
      return "a starfighter";
    case ObjectKind::kCapitalShip:
      return "a capital ship";
    case ObjectKind::kFreighter:
      return "a freighter";
    case ObjectKind::kContainer:
      return "a container";
    case ObjectKind::kStation:
      return "a station";
    case ObjectKind::kMine:
      return "a mine";
    case ObjectKind::kBuoy:
      return "a buoy";
    case ObjectKind::kAsteroid:
      return "an asteroid";
    case ObjectKind::kPlanet:
      return "a planet";
    // Leaves the switch for the general phrase below, which also serves a value outside the
    // enumerators.
    case ObjectKind::kOther:
      break;
  }
  return "a map object";
}

// Completes "..., <phrase> with the default reaction.", so the neutral case has no article while
// the other two do.
const char* side_phrase(ObjectSide side) {
  switch (side) {
    case ObjectSide::kFriend:
      return "a friend";
    case ObjectSide::kFoe:
      return "a foe";
    case ObjectSide::kNeutral:
      break;
  }
  return "neutral";
}

// `summary` with each `{tick}` written as the length of a tick, "1/8".
std::string with_tick(std::string_view summary) {
  // Must match the mark in kKeywordDocs letter for letter; a mark spelled differently would reach
  // the reader unchanged.
  const std::string_view mark = "{tick}";
  const std::string tick = "1/" + std::to_string(kTicksPerSecond);
  std::string out;
  // Each round copies the text before the next mark, then the tick. For "in ticks of {tick} s."
  // the first round adds "in ticks of " and "1/8"; the second finds no mark, adds " s." and
  // returns.
  for (std::size_t at = 0;;) {
    const std::size_t found = summary.find(mark, at);
    // With no mark left, found is npos and found - at is still at least the length of the rest, so
    // substr() cuts it to the end of the summary. That is why the copy can come before the npos
    // test.
    out += summary.substr(at, found - at);
    if (found == std::string_view::npos) return out;
    out += tick;
    // Steps over the whole mark, so the search always moves forward and the loop ends.
    at = found + mark.size();
  }
}

// The words and parameters are stored as views, so the tables they come from must live as long as
// the list. Only the summaries are owned.
std::vector<WordDoc> build_docs() {
  std::vector<WordDoc> docs;
  for (const Entry& entry : kKeywordDocs) {
    docs.push_back({entry.word, entry.kind, entry.parameters, with_tick(entry.summary)});
  }
  // The summary opens with the command's opcode in brackets, followed by the text of the command
  // table.
  for (const PageCommand& command : kPageCommands) {
    docs.push_back({command.keyword, WordKind::kPageCommand, command.parameters,
                    "(" + std::to_string(command.opcode) + ") " + std::string(command.doc)});
  }
  // The type number is the index, shared by kObjectTypeLooks, kObjectTypeNames and
  // object_type_note(), so these must stay in the same order. A mine whose usual side is foe at
  // index 5 would read "Object type 5: a mine, a foe with the default reaction."
  for (int type = 0; type < kObjectTypeCount; ++type) {
    const ObjectTypeLook& look = kObjectTypeLooks[type];
    std::string summary = "Object type " + std::to_string(type) + ": " + kind_name(look.kind) +
                          ", " + side_phrase(look.usual_side) + " with the default reaction.";
    const std::string_view note = object_type_note(type);
    // The space is added only together with a note, so a type without one ends cleanly at its full
    // stop.
    if (!note.empty()) summary += " " + std::string(note);
    docs.push_back({kObjectTypeNames[type], WordKind::kObjectType, "", std::move(summary)});
  }
  // Paired with kReactions by position, so the two must keep one order. The numbers in the texts
  // are those the object parser stores: 0 for `default`, 1 for `friend`, 2 for `foe`.
  const char* const reaction_docs[] = {"Reaction 0: the object takes the usual side of its type.",
                                       "Reaction 1: the object flies for the player's side.",
                                       "Reaction 2: the object flies against the player."};
  for (int i = 0; i < 3; ++i) {
    docs.push_back({kReactions[i], WordKind::kReaction, "", reaction_docs[i]});
  }
  docs.push_back({kSpace, WordKind::kMapStyle, "", "Map style 0: the map is drawn as space."});
  docs.push_back(
      {kSurface, WordKind::kMapStyle, "", "Map style 1: the map is drawn as a planet's surface."});
  return docs;
}

}  // namespace

// The local static is built by the first call, once even when several threads call together, and
// is not changed afterwards. Pointers and references into it therefore stay valid while the
// program runs.
const std::vector<WordDoc>& word_docs() {
  static const std::vector<WordDoc> docs = build_docs();
  return docs;
}

// Both the kind and the exact spelling must match, so a word that has several meanings gives the
// one asked for.
const WordDoc* find_word_doc(std::string_view word, WordKind kind) {
  for (const WordDoc& doc : word_docs()) {
    if (doc.kind == kind && doc.word == word) return &doc;
  }
  return nullptr;
}

// For a caller that knows the word's position but not its exact kind. Values such as `friend` or
// `surface` give nullptr here, and need find_word_doc() with their kind.
const WordDoc* find_keyword_doc(std::string_view word) {
  for (const WordDoc& doc : word_docs()) {
    // A new WordKind whose words stand before `=` or alone on a line must be added here, or its
    // words will not be found.
    const bool before_equals = doc.kind == WordKind::kSection || doc.kind == WordKind::kKey ||
                               doc.kind == WordKind::kPageCommand;
    if (before_equals && doc.word == word) return &doc;
  }
  return nullptr;
}

}  // namespace tarnvel
