#include "source/text_marks.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARNVEL_TEXT_SIXTEEN 1
#include <immintrin.h>
#endif

namespace tarnvel {
namespace {

// What a removed newline or `^` does to the character after it.
enum class After : uint8_t {
  kNothing,  // nothing was removed just before
  kNewline,  // a `^` here is removed too; anything else stays
  kCaret,    // the character here stays, whatever it is
};

// The text being built. A step may store up to sixteen bytes past what it
// keeps, so both arrays have room for sixteen more than a text can hold.
struct TextBuild {
  char chars[kTextLimit + 16];
  uint8_t marks[kTextLimit + 16];
  std::size_t kept = 0;
  uint8_t state = 0;
  After after = After::kNothing;

  // Takes one gathered character.
  void take(char c) {
    if (after == After::kCaret || (after == After::kNewline && c != '^')) {
      after = After::kNothing;
    } else if (c == '^') {
      state ^= 1;
      after = After::kCaret;
      return;
    } else if (c == '\n' && after == After::kNothing) {
      after = After::kNewline;
      return;
    }
    chars[kept] = c;
    marks[kept] = state;
    ++kept;
  }
};

// Runs of characters that are neither newline nor `^` are stored eight at a
// time, with the state; the marks go one by one.
void join_eight(const char* at, const char* const end, TextBuild& build) {
  for (;;) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t kEach = 0x0101010101010101;
    while (build.after == After::kNothing && end - at >= 8) {
      uint64_t bytes;
      std::memcpy(&bytes, at, sizeof bytes);
      std::memcpy(build.chars + build.kept, &bytes, sizeof bytes);
      const uint64_t states = build.state * kEach;
      std::memcpy(build.marks + build.kept, &states, sizeof states);
      // A zero byte of bytes ^ (c × kEach) is a `c`; the lowest byte marked
      // in either test is the first newline or `^`.
      const uint64_t newlines = bytes ^ ('\n' * kEach);
      const uint64_t carets = bytes ^ ('^' * kEach);
      const uint64_t special =
          (((newlines - kEach) & ~newlines) | ((carets - kEach) & ~carets)) & (0x80 * kEach);
      if (special == 0) {
        at += 8;
        build.kept += 8;
        continue;
      }
      const unsigned ordinary = static_cast<unsigned>(__builtin_ctzll(special)) / 8;
      at += ordinary;
      build.kept += ordinary;
      break;
    }
#endif
    if (at == end) return;
    build.take(*at++);
  }
}

#ifdef TARNVEL_TEXT_SIXTEEN

// For each set of bytes kept out of eight (bit i set: byte i stays), where
// the kept bytes stand, in order, then 0x80, which a byte shuffle turns into
// a zero byte; and how many there are.
struct Compaction {
  uint8_t from[256][8];
  uint8_t count[256];
};

constexpr Compaction make_compaction() {
  Compaction table{};
  for (unsigned set = 0; set < 256; ++set) {
    uint8_t count = 0;
    for (uint8_t byte = 0; byte < 8; ++byte) {
      if ((set >> byte) & 1) table.from[set][count++] = byte;
    }
    table.count[set] = count;
    for (uint8_t rest = count; rest < 8; ++rest) table.from[set][rest] = 0x80;
  }
  return table;
}

constexpr Compaction kCompaction = make_compaction();

// Sixteen characters at a time: where no two newlines or `^` stand side by
// side, every one of them is removed, and the rules need no branch on where
// they lie, which is what makes this quick (marks fall at random, so such
// branches are mostly mispredicted). The kept bytes are gathered with a
// byte shuffle, eight at a time; their states come from the running parity
// of the `^` before them. Blocks with marks side by side go one by one.
__attribute__((target("ssse3"))) void join_sixteen(const char* at, const char* const end,
                                                   TextBuild& build) {
  const __m128i caret = _mm_set1_epi8('^');
  const __m128i newline = _mm_set1_epi8('\n');
  // Spreads sixteen bits over sixteen bytes: byte i takes the byte of the
  // bits that holds bit i, then tests its own bit.
  const __m128i byte_of_bit = _mm_set_epi8(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i bit_in_byte =
      _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  const __m128i one = _mm_set1_epi8(1);
  const __m128i eight = _mm_set1_epi8(8);
  for (; end - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    auto carets = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, caret)));
    auto newlines = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)));
    // The first byte stays after a removed `^`, and so does a newline after
    // a removed newline.
    carets &= ~static_cast<unsigned>(build.after == After::kCaret);
    newlines &= ~static_cast<unsigned>(build.after != After::kNothing);
    const unsigned removed = carets | newlines;
    if ((removed & (removed << 1)) != 0) {
      for (int i = 0; i < 16; ++i) build.take(at[i]);
      continue;
    }
    // Bit i: the state of byte i, flipped by every removed `^` up to it.
    unsigned states = carets;
    states ^= states << 1;
    states ^= states << 2;
    states ^= states << 4;
    states ^= states << 8;
    states = (states ^ (0u - build.state)) & 0xFFFF;
    const __m128i spread =
        _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(states)), byte_of_bit);
    const __m128i state_bytes =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(spread, bit_in_byte), bit_in_byte), one);

    const unsigned stays = ~removed & 0xFFFF;
    const unsigned low = stays & 0xFF;
    const unsigned high = stays >> 8;
    const __m128i from_low =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompaction.from[low]));
    const __m128i from_high = _mm_add_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompaction.from[high])), eight);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(build.chars + build.kept),
                     _mm_shuffle_epi8(bytes, from_low));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(build.marks + build.kept),
                     _mm_shuffle_epi8(state_bytes, from_low));
    build.kept += kCompaction.count[low];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(build.chars + build.kept),
                     _mm_shuffle_epi8(bytes, from_high));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(build.marks + build.kept),
                     _mm_shuffle_epi8(state_bytes, from_high));
    build.kept += kCompaction.count[high];

    build.state = static_cast<uint8_t>(states >> 15);
    // A mark removed from the last byte leaves its rule to the next one.
    build.after = (removed >> 15) == 0  ? After::kNothing
                  : (carets >> 15) != 0 ? After::kCaret
                                        : After::kNewline;
  }
  while (at != end) build.take(*at++);
}

#endif

}  // namespace

TextJoin quickest_text_join() {
#ifdef TARNVEL_TEXT_SIXTEEN
  static const TextJoin quickest =
      __builtin_cpu_supports("ssse3") ? TextJoin::kSixteenAtOnce : TextJoin::kEightAtOnce;
  return quickest;
#else
  return TextJoin::kEightAtOnce;
#endif
}

void join_text(std::string_view gathered, BriefingText& text, bool& highlighted, TextJoin how) {
  TextBuild build;
  build.state = highlighted ? 1 : 0;
  const char* const at = gathered.data();
  const char* const end = at + gathered.size();
#ifdef TARNVEL_TEXT_SIXTEEN
  if (how == TextJoin::kSixteenAtOnce) {
    join_sixteen(at, end, build);
  } else {
    join_eight(at, end, build);
  }
#else
  (void)how;
  join_eight(at, end, build);
#endif
  text.chars.assign(build.chars, build.kept);
  text.highlight.assign(build.marks, build.marks + build.kept);
  text.length = static_cast<int16_t>(build.kept);
  highlighted = build.state != 0;
}

}  // namespace tarnvel
