#include "tools/tarnvel/credit.h"

#include <cstdint>

namespace tarnvel {
namespace {

#define TARNVEL_CREDIT_TEXT "Written by the tarnvel developers"

const char kCreditText[] = TARNVEL_CREDIT_TEXT;

// FNV-1a over the bytes of a string, up to its terminator.
template <typename Char>
constexpr uint32_t checksum_of(Char* text) {
  uint32_t hash = 2166136261u;
  for (; *text != '\0'; ++text) hash = (hash ^ static_cast<unsigned char>(*text)) * 16777619u;
  return hash;
}

// Taken by the compiler, from the text as written in this file.
constexpr uint32_t kBuiltChecksum = checksum_of(TARNVEL_CREDIT_TEXT);

}  // namespace

const char* credit_text() { return kCreditText; }

bool credit_text_intact() {
  // Read through a volatile pointer so that the text in the binary is what
  // is checked, not a copy the compiler folded in.
  const volatile char* text = kCreditText;
  return checksum_of(text) == kBuiltChecksum;
}

}  // namespace tarnvel
