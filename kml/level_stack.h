#pragma once

#include <cstddef>
#include <vector>

// What a walk keeps for each open element of a document, as a stack. Equal
// levels one above the other (elements nested in elements the walk passes
// over alike) are kept once with their number, so that a document nested a
// million elements deep costs no more than a flat one.
template <typename Level>
class LevelStack {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const Level& back() const { return runs_.back().level; }
  // The top level, to be changed alone.
  Level& MutableBack() {
    Run& top = runs_.back();
    if (top.count > 1) {
      --top.count;
      const Level level = top.level;
      runs_.push_back({level, 1});
    }
    return runs_.back().level;
  }
  void push_back(const Level& level) {
    if (!runs_.empty() && runs_.back().level == level)
      ++runs_.back().count;
    else
      runs_.push_back({level, 1});
    ++size_;
  }
  void pop_back() {
    if (--runs_.back().count == 0)
      runs_.pop_back();
    --size_;
  }

 private:
  struct Run {
    Level level;
    std::size_t count;
  };
  std::vector<Run> runs_;
  std::size_t size_ = 0;
};
