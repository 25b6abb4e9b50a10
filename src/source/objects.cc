// The object section: one `:object` block per object of the briefing.
#include <string>
#include <string_view>

#include "model/diagnostic.h"
#include "model/object_types.h"
#include "source/keywords.h"
#include "source/sections.h"

namespace tarnvel {
namespace {

// Stores a name or cargo value in its 16-character field. A longer value
// keeps its first 16 characters, and the designer is told. The warning
// points at where the value's read began.
void store_field(const std::string& value, const char* what, std::string& field, uint64_t at,
                 DiagnosticSink& warnings) {
  // A value of exactly 16 characters fits and gives no warning; one of 20 loses its last 4. The
  // message quotes the value in full, so the designer can see what was cut.
  if (value.size() > kObjectFieldWidth) {
    warnings.report(warning_diagnostic(
        std::string(what) + ' ' + value + " truncated to 16 characters.\n", at, "truncated"));
    field.assign(value, 0, kObjectFieldWidth);
  } else {
    field = value;
  }
}

// Compares the whole value exactly, capitals and inner spaces included. An unknown name only gives
// a warning: object.type keeps what it held before.
void look_up_type(const std::string& value, BriefingObject& object, uint64_t at,
                  DiagnosticSink& warnings) {
  for (int index = 0; index < kObjectTypeCount; ++index) {
    if (kObjectTypeNames[index] == value) {
      // The table index is itself the stored type number, so reordering kObjectTypeNames would
      // change what existing sources produce.
      object.type = static_cast<int16_t>(index);
      return;
    }
  }
  warnings.report(
      warning_diagnostic("Object type " + value + " not recognized.\n", at, "object-type"));
}

// As with the type, an unknown word leaves object.reaction untouched and reading goes on.
void look_up_reaction(const std::string& value, BriefingObject& object, uint64_t at,
                      DiagnosticSink& warnings) {
  if (value == keyword::kDefault) {
    object.reaction = 0;
  } else if (value == keyword::kFriend) {
    object.reaction = 1;
  } else if (value == keyword::kFoe) {
    object.reaction = 2;
  } else {
    warnings.report(
        warning_diagnostic("Reaction type " + value + " not recognized.\n", at, "reaction"));
  }
}

// Reads the keys of one object up to its `:eobject`.
void parse_object(SourceReader& reader, BriefingObject& object, std::string& token,
                  DiagnosticSink& warnings) {
  std::string value;
  // Keys may come in any order, and a repeated `name`, `cargo` or `reaction` replaces the earlier
  // value. If next_keyword() returns false before `:eobject`, the object keeps what was read so
  // far.
  while (next_keyword(reader, token)) {
    if (token == keyword::kEobject) {
      mark(reader, MarkKind::kObjectEnd);
      return;
    }
    mark(reader, MarkKind::kKey);
    if (token == keyword::kId) {
      // Read only to get past the number; the result is dropped because an object's number is its
      // place in the list.
      read_number(reader);
    } else if (token == keyword::kName) {
      // Taken before the read, which moves the reader on; afterwards the offset would no longer
      // point at the value.
      const uint64_t at = source_offset(reader);
      read_line_value(reader, value);
      store_field(value, "Name", object.name, at, warnings);
    } else if (token == keyword::kCargo) {
      const uint64_t at = source_offset(reader);
      read_line_value(reader, value);
      store_field(value, "Cargo", object.cargo, at, warnings);
    } else if (token == keyword::kType) {
      const uint64_t at = source_offset(reader);
      read_line_value(reader, value);
      look_up_type(value, object, at, warnings);
    } else if (token == keyword::kCoords0) {
      read_coords(reader, object.coords0);
    } else if (token == keyword::kCoords1) {
      read_coords(reader, object.coords1);
    } else if (token == keyword::kReaction) {
      const uint64_t at = source_offset(reader);
      // One token is enough for a reaction, whereas name, cargo and type take the rest of the
      // line.
      read_token(reader, value);
      look_up_reaction(value, object, at, warnings);
    } else if (token == keyword::kAppearing) {
      object.appearing = read_number(reader);
    } else if (token == keyword::kFormation) {
      object.formation = read_number(reader);
    } else {
      // The one message of the section without a line end.
      if (!refuse_keyword(reader, ReadLevel::kObject, token,
                          ":object command " + token + " not recognized.")) {
        // Ends this object only: parse_object_data() then carries on with its own next keyword.
        // When refuse_keyword() returns true, the loop continues inside the object.
        return;
      }
    }
  }
}

}  // namespace

// Replaces the objects of an earlier read. The token string is shared with parse_object(), which
// overwrites it, so its value must not be relied on after that call.
void parse_object_data(SourceReader& reader, Briefing& briefing, DiagnosticSink& warnings) {
  briefing.objects.clear();
  std::string token;
  while (next_keyword(reader, token)) {
    if (token == keyword::kObject) {
      mark(reader, MarkKind::kObject);
      // Counted before its keys are read, so an object that ends early still counts, just as it
      // stays in the list.
      ++briefing.object_count;
      // The reference holds because nothing is appended to briefing.objects until parse_object()
      // has returned; growing the list could move its elements.
      BriefingObject& object = briefing.objects.emplace_back();
      parse_object(reader, object, token, warnings);
    } else if (token == keyword::kEobjectData) {
      mark(reader, MarkKind::kSectionEnd);
      return;
    } else if (!refuse_keyword(reader, ReadLevel::kObjectData, token,
                               ":object_data command " + token + " not recognized.\n")) {
      return;
    }
  }
}

}  // namespace tarnvel
