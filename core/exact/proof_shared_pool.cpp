#include "exact/proof_shared_pool.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "bound/qap_node_bound.h"

namespace tolvane::proof {

TSharedPool::TSharedPool(int threads)
    : threads_(threads),
      published_(std::make_unique<std::atomic<std::int64_t>[]>(static_cast<std::size_t>(threads))) {
  for (int t = 0; t < threads_; ++t) Publish(t, kNoBound);
}

void TSharedPool::PushStart(TOpenNode node) { PushLocked(std::move(node)); }

void TSharedPool::PushLocked(TOpenNode node) {
  pool_.Push(std::move(node));
  poolSize_ = pool_.Size();
}

bool TSharedPool::Take(int t, TNodeStack& stack, const std::atomic<bool>& stop) {
  Publish(t, kNoBound);
  std::unique_lock lock(mutex_);
  ++idle_;
  idleCount_ = idle_;
  while (pool_.Empty() && !done_ && !stop) {
    if (idle_ == threads_) {
      done_ = true;
      wake_.notify_all();
      break;
    }
    wake_.wait(lock);
  }
  --idle_;
  idleCount_ = idle_;
  if (stop || pool_.Empty()) return false;
  Publish(t, pool_.PopOnto(stack));
  poolSize_ = pool_.Size();
  return true;
}

void TSharedPool::PushChildren(const std::vector<TChild>& children, const std::int16_t* positionOf,
                               int n) {
  std::lock_guard lock(mutex_);
  for (const TChild& child : children) {
    TOpenNode open{child.Bound, {positionOf, positionOf + n}};
    open.PositionOf[static_cast<std::size_t>(child.Element)] =
        static_cast<std::int16_t>(child.Position);
    PushLocked(std::move(open));
  }
  wake_.notify_all();
}

void TSharedPool::HandOff(TNodeStack& stack) {
  if (idleCount_.load(std::memory_order_relaxed) > 0 &&
      poolSize_.load(std::memory_order_relaxed) < static_cast<std::size_t>(idleCount_.load()) &&
      stack.Size() >= 2) {
    std::lock_guard lock(mutex_);
    PushLocked(stack.TakeBottom());
    wake_.notify_all();
  }
}

// A node moves from the pool to a worker under the lock, with the worker's published bound
// lowered first, and a worker raises its published bound only to what its own stack holds.
std::int64_t TSharedPool::LeastBoundLocked(std::int64_t best) const {
  std::int64_t low = best;
  if (!pool_.Empty()) low = std::min(low, pool_.LeastBound());
  for (int t = 0; t < threads_; ++t) {
    low = std::min(low, published_[static_cast<std::size_t>(t)].load());
  }
  return low;
}

void TSharedPool::WaitLocked(std::unique_lock<std::mutex>& lock, double seconds) {
  wake_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done_; });
}

void TSharedPool::End() {
  std::lock_guard lock(mutex_);
  EndLocked();
}

void TSharedPool::EndLocked() {
  done_ = true;
  wake_.notify_all();
}

}  // namespace tolvane::proof
