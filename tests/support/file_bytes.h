// A file's bytes, for the tests that compare what a tool wrote or read.
#ifndef TARNVEL_TESTS_SUPPORT_FILE_BYTES_H_
#define TARNVEL_TESTS_SUPPORT_FILE_BYTES_H_

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tarnvel::test_support {

// The whole file, byte for byte; empty when it cannot be read.
inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tarnvel::test_support

#endif  // TARNVEL_TESTS_SUPPORT_FILE_BYTES_H_
