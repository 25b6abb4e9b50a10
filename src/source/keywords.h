// The keywords and keys of the source language, each written once: the
// parsers compare tokens with these, and a checker suggests the nearest one
// when a token matches none of its level.
#ifndef TARNVEL_SOURCE_KEYWORDS_H_
#define TARNVEL_SOURCE_KEYWORDS_H_

#include <string_view>

namespace tarnvel::keyword {

// Top level.
inline constexpr std::string_view kSetup = ":setup";
// The colon is part of the word. read_token keeps letters, digits, `:` and `_`, so a word added
// here must be spelled with those characters or no token can equal it. The comparison is exact, so
// `:Dump_data` does not match.
inline constexpr std::string_view kDumpData = ":dump_data";
inline constexpr std::string_view kObjectData = ":object_data";
inline constexpr std::string_view kBriefingSetup = ":briefing_setup";
inline constexpr std::string_view kPageData = ":page_data";
inline constexpr std::string_view kTagData = ":tag_data";
inline constexpr std::string_view kTextData = ":text_data";
inline constexpr std::string_view kEfile = ":efile";

// `:setup`.
inline constexpr std::string_view kNumberOfCoordinateSets = "number_of_coordinate_sets";
inline constexpr std::string_view kMinutes = "minutes";
// An end keyword is matched by the section's own parser, which consumes it and returns. It
// therefore stands among the section's keys and not in kTopLevel.
inline constexpr std::string_view kEsetup = ":esetup";

// `:briefing_setup`.
inline constexpr std::string_view kMapTop = "map_top";
inline constexpr std::string_view kMapBot = "map_bot";
inline constexpr std::string_view kMapSet = "map_set";
inline constexpr std::string_view kFullTop = "full_top";
inline constexpr std::string_view kFullBot = "full_bot";
inline constexpr std::string_view kMapStyle = "map_style";
inline constexpr std::string_view kClockPeriod = "clock_period";
inline constexpr std::string_view kEbriefingSetup = ":ebriefing_setup";
// These two are values of `map_style`, stored by parse_briefing_setup as 0 and 1.
inline constexpr std::string_view kSpace = "space";
inline constexpr std::string_view kSurface = "surface";

// `:object_data` and its `:object` blocks.
inline constexpr std::string_view kObject = ":object";
inline constexpr std::string_view kEobjectData = ":eobject_data";
inline constexpr std::string_view kId = "id";
// The values of `name`, `cargo` and `type` are read to the end of the line with their spaces kept,
// while that of `reaction` is read as a token, which drops spaces.
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kCargo = "cargo";
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kCoords0 = "coords0";
inline constexpr std::string_view kCoords1 = "coords1";
inline constexpr std::string_view kReaction = "reaction";
inline constexpr std::string_view kAppearing = "appearing";
inline constexpr std::string_view kFormation = "formation";
// Tokens are compared whole, so `:eobject` is not taken for the beginning of `:eobject_data`.
inline constexpr std::string_view kEobject = ":eobject";
inline constexpr std::string_view kDefault = "default";
inline constexpr std::string_view kFriend = "friend";
inline constexpr std::string_view kFoe = "foe";

// `:page_data`, its `:page` blocks and their `:commands` blocks (the
// commands themselves are kPageCommands).
inline constexpr std::string_view kPage = ":page";
inline constexpr std::string_view kEpageData = ":epage_data";
inline constexpr std::string_view kViewCoordSet = "view_coord_set";
inline constexpr std::string_view kEpage = ":epage";
inline constexpr std::string_view kCommands = ":commands";
// This word is in none of the lists below: parse_commands tests for it before it looks a word up
// with find_page_command.
inline constexpr std::string_view kEcommands = ":ecommands";

// `:tag_data` and `:text_data`.
inline constexpr std::string_view kTag = "tag";
inline constexpr std::string_view kEtagData = ":etag_data";
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kEtextData = ":etext_data";

// What each level accepts.
inline constexpr std::string_view kTopLevel[] = {kSetup,    kDumpData, kObjectData, kBriefingSetup,
                                                 kPageData, kTagData,  kTextData,   kEfile};
// The lists do not drive the parsers: parse_setup, for one, compares the token with each constant
// in turn. A new key needs a branch in its parser as well as an entry here.
inline constexpr std::string_view kSetupKeys[] = {kNumberOfCoordinateSets, kMinutes, kEsetup};
inline constexpr std::string_view kBriefingSetupKeys[] = {
    kMapTop, kMapBot, kMapSet, kFullTop, kFullBot, kMapStyle, kClockPeriod, kEbriefingSetup};
inline constexpr std::string_view kMapStyles[] = {kSpace, kSurface};
inline constexpr std::string_view kObjectDataKeywords[] = {kObject, kEobjectData};
inline constexpr std::string_view kObjectKeys[] = {
    kId, kName, kCargo, kType, kCoords0, kCoords1, kReaction, kAppearing, kFormation, kEobject};
// The order agrees with the numbers look_up_reaction stores: 0, 1 and 2.
inline constexpr std::string_view kReactions[] = {kDefault, kFriend, kFoe};
inline constexpr std::string_view kPageDataKeywords[] = {kPage, kEpageData};
// `:commands` opens a nested block. Once parse_commands has met `:ecommands`, parse_page goes on
// reading page keys until `:epage`.
inline constexpr std::string_view kPageKeys[] = {kViewCoordSet, kEpage, kCommands};
inline constexpr std::string_view kTagDataKeywords[] = {kTag, kEtagData};
inline constexpr std::string_view kTextDataKeywords[] = {kText, kEtextData};

}  // namespace tarnvel::keyword

#endif  // TARNVEL_SOURCE_KEYWORDS_H_
