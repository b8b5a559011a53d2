#pragma once

#include <atomic>
#include <chrono>
#include <memory>

namespace korvane::net {

// Shared by everything one call starts: cancelling it, or passing its deadline, stops
// every transfer and lookup still waiting on the call's behalf.
class CancelToken {
 public:
  using Clock = std::chrono::steady_clock;

  CancelToken() : CancelToken(Clock::time_point::max()) {}
  explicit CancelToken(Clock::time_point deadline) : state_(std::make_shared<State>()) {
    state_->deadline = deadline;
  }

  // A token for part of the call's work: it stops with this one, and can also be
  // cancelled on its own when that part is no longer wanted.
  CancelToken linked() const {
    CancelToken part(state_->deadline);
    part.state_->parent = state_;
    return part;
  }

  void cancel() const { state_->cancelled = true; }
  bool stopped() const {
    return state_->cancelled || Clock::now() >= state_->deadline ||
           (state_->parent && state_->parent->cancelled);
  }
  Clock::time_point deadline() const { return state_->deadline; }

 private:
  struct State {
    std::atomic<bool> cancelled{false};
    Clock::time_point deadline;
    std::shared_ptr<const State> parent;
  };
  std::shared_ptr<State> state_;
};

}  // namespace korvane::net
