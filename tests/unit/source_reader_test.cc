#include "parser/source_reader.h"

#include <gtest/gtest.h>

namespace tarnvel {
namespace {

TEST(SourceReaderTest, Placeholder) {
  SourceReader reader = make_memory_reader("abc");
  std::string token;
  read_token(reader, token);
  EXPECT_EQ(token, "abc");
}

}  // namespace
}  // namespace tarnvel
