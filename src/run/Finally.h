// Runs a clean-up on every way out of a block, as a step's guaranteed clean-up.
#pragma once

#include <utility>

template <class F>
class Finally {
 public:
  explicit Finally(F f) : f_(std::move(f)) {}
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;
  ~Finally() { f_(); }

 private:
  F f_;
};
