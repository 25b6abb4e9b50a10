// The object section: one `:object` block per object of the briefing.
#include <string>
#include <string_view>

#include "model/diagnostic.h"
#include "model/object_types.h"
#include "parser/sections.h"

namespace tarnvel {

using namespace std::string_view_literals;
namespace {

// Stores a name or cargo value in its 16-character field. A longer value
// keeps its first 16 characters, and the designer is told.
void store_field(const std::string& value, const char* what, std::string& field,
                 std::ostream& messages) {
  // A value of exactly 16 characters fits and is stored without a message.
  if (value.size() > kObjectFieldWidth) {
    messages << what << ' ' << value << " truncated to 16 characters.\n";
    field.assign(value, 0, kObjectFieldWidth);
  } else {
    field = value;
  }
}

// Compares the value with the table of names and stores the index of the first exact match. An
// unknown name is reported and leaves the object's type as it was; parsing goes on.
void look_up_type(const std::string& value, BriefingObject& object, std::ostream& messages) {
  for (int index = 0; index < kObjectTypeCount; ++index) {
    if (kObjectTypeNames[index] == value) {
      object.type = static_cast<int16_t>(index);
      return;
    }
  }
  messages << "Object type " << value << " not recognized.\n";
}

void look_up_reaction(const std::string& value, BriefingObject& object, std::ostream& messages) {
  if (value == "default"sv) {
    object.reaction = 0;
  } else if (value == "friend"sv) {
    object.reaction = 1;
  } else if (value == "foe"sv) {
    object.reaction = 2;
  } else {
    // The reaction keeps its earlier value here, as an unknown type does.
    messages << "Reaction type " << value << " not recognized.\n";
  }
}

// Reads the keys of one object up to its `:eobject`.
void parse_object(SourceReader& reader, BriefingObject& object, std::string& token,
                  std::ostream& messages) {
  std::string value;
  // Keys may come in any order, and a repeated key overwrites the earlier value. If the input ends
  // before the end keyword, the loop stops quietly and the object keeps what was read so far.
  while (next_keyword(reader, token)) {
    if (token == "id"sv) {
      // The number is read to step over it and is not stored. Left unread, the 5 of "id=5" would
      // come back as the next keyword and be refused.
      read_number(reader);
    } else if (token == "name"sv) {
      // The whole line is taken, because a name may hold spaces and '=' signs, which read_token
      // would drop or stop at.
      read_line_value(reader, value);
      store_field(value, "Name", object.name, messages);
    } else if (token == "cargo"sv) {
      read_line_value(reader, value);
      store_field(value, "Cargo", object.cargo, messages);
    } else if (token == "type"sv) {
      read_line_value(reader, value);
      look_up_type(value, object, messages);
    } else if (token == "coords0"sv) {
      read_coords(reader, object.coords0);
    } else if (token == "coords1"sv) {
      read_coords(reader, object.coords1);
    } else if (token == "reaction"sv) {
      // A single word is expected, so read_token serves: it drops the blanks around the word,
      // which would spoil the exact comparison.
      read_token(reader, value);
      look_up_reaction(value, object, messages);
    } else if (token == "appearing"sv) {
      object.appearing = read_number(reader);
    } else if (token == "formation"sv) {
      object.formation = read_number(reader);
    } else if (token == ":eobject"sv) {
      return;
    } else {
      // The one message of the section without a line end.
      fail(":object command " + token + " not recognized.");
    }
  }
}

}  // namespace

// Refills the object list from the section. The list is cleared here but object_count is not:
// parse_setup sets it to zero, so the setup section has to be parsed first for the count to match
// the list.
void parse_object_data(SourceReader& reader, Briefing& briefing, std::ostream& messages) {
  briefing.objects.clear();
  std::string token;
  while (next_keyword(reader, token)) {
    if (token == ":object"sv) {
      ++briefing.object_count;
      BriefingObject& object = briefing.objects.emplace_back();
      // The token string is shared with the inner parser, which leaves its own last keyword in it;
      // the loop reads a new one before testing it again.
      parse_object(reader, object, token, messages);
    } else if (token == ":eobject_data"sv) {
      return;
    } else {
      fail(":object_data command " + token + " not recognized.\n");
    }
  }
}

}  // namespace tarnvel
