#include "check/suggest.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tarnvel {
namespace {

std::string folded(std::string_view word) {
  std::size_t first = 0;
  std::size_t last = word.size();
  while (first < last && word[first] == ' ') ++first;
  while (last > first && word[last - 1] == ' ') --last;
  std::string out(word.substr(first, last - first));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Rows i - 2, i - 1 and i of the table of distances between prefixes; a
  // swap of two neighbouring bytes counts as one edit.
  std::vector<std::size_t> before(b.size() + 1);
  std::vector<std::size_t> above(b.size() + 1);
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) above[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replace = above[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above[j] + 1, row[j - 1] + 1, replace});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    std::swap(before, above);
    std::swap(above, row);
  }
  return above[b.size()];
}

std::string_view nearest_name(std::string_view word, const std::vector<std::string_view>& names,
                              bool* tied) {
  if (tied != nullptr) *tied = false;
  // Words too long to be a misspelt name are not compared at all.
  if (word.size() > 64) return {};
  const std::string key = folded(word);
  if (key.empty()) return {};
  std::string_view best;
  std::size_t best_distance = SIZE_MAX;
  for (const std::string_view name : names) {
    const std::size_t distance = edit_distance(key, folded(name));
    if (distance < best_distance) {
      best_distance = distance;
      best = name;
      if (tied != nullptr) *tied = false;
    } else if (distance == best_distance && tied != nullptr) {
      *tied = true;
    }
  }
  // Near enough: a third of the name's letters may be wrong, and at least
  // one; a name that differs only in case or spaces is always suggested.
  const std::size_t allowed = std::max<std::size_t>(1, best.size() / 3);
  return best_distance <= allowed ? best : std::string_view();
}

}  // namespace tarnvel
