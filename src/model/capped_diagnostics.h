// Diagnostics of one kind kept in proportion to what a person reads.
#ifndef TARNVEL_MODEL_CAPPED_DIAGNOSTICS_H_
#define TARNVEL_MODEL_CAPPED_DIAGNOSTICS_H_

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/diagnostic.h"

namespace tarnvel {

// Keeps diagnostics in the order they come, but at most `per_kind` of each
// kind (a diagnostic's `rule` names its kind); the others of a kind are only
// counted. A file that repeats one fault a million times then costs a
// hundred messages, not a million, in memory and on the screen.
class CappedDiagnostics {
 public:
  static constexpr std::size_t kDefaultPerKind = 100;

  explicit CappedDiagnostics(std::size_t per_kind = kDefaultPerKind) : per_kind_(per_kind) {}

  void add(Diagnostic diagnostic) {
    Tally& tally = tallies_[diagnostic.rule];
    if (tally.kept == per_kind_) {
      ++tally.more;
      return;
    }
    ++tally.kept;
    tally.last = kept_.size();
    kept_.push_back(std::move(diagnostic));
  }

  // The kept diagnostics, each kind's last one followed, when more of its
  // kind came, by one of the same severity and kind whose message is
  // "... and N more like this".
  std::vector<Diagnostic> take() {
    std::map<std::size_t, const std::pair<const std::string, Tally>*> closing;
    for (const auto& entry : tallies_) {
      if (entry.second.more != 0) closing[entry.second.last] = &entry;
    }
    std::vector<Diagnostic> all;
    all.reserve(kept_.size() + closing.size());
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      const Severity severity = kept_[i].severity;
      all.push_back(std::move(kept_[i]));
      const auto found = closing.find(i);
      if (found == closing.end()) continue;
      Diagnostic more;
      more.message = "... and " + std::to_string(found->second->second.more) + " more like this";
      more.severity = severity;
      more.rule = found->second->first;
      all.push_back(std::move(more));
    }
    kept_.clear();
    tallies_.clear();
    return all;
  }

 private:
  struct Tally {
    std::size_t kept = 0;
    std::size_t more = 0;
    // Index in kept_ of the kind's last kept diagnostic.
    std::size_t last = 0;
  };

  std::size_t per_kind_;
  std::vector<Diagnostic> kept_;
  std::map<std::string, Tally> tallies_;
};

}  // namespace tarnvel

#endif  // TARNVEL_MODEL_CAPPED_DIAGNOSTICS_H_
