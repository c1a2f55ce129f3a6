// The subtrees near the root that the proof's workers share, under the one lock the proof
// waits on: a worker whose stack runs dry takes the least bound from the pool, a busy one
// hands its oldest node to an idle one, and the proof is done once every worker is idle with
// the pool empty. Each worker publishes the least bound its stack holds, so that the least
// bound over the open nodes can be read while they work.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "exact/proof_branching.h"
#include "exact/proof_node_pool.h"

namespace tolvane::proof {

class TSharedPool {
 public:
  explicit TSharedPool(int threads);

  // Before the workers start (no lock).
  void PushStart(TOpenNode node);

  // Takes the pool's most promising subtree onto worker t's empty stack, waiting while the
  // pool is empty and others work; false when the proof is done or stop is raised.
  bool Take(int t, TNodeStack& stack, const std::atomic<bool>& stop);
  // children of the node positionOf (n cells) into the pool, waking the idle workers.
  void PushChildren(const std::vector<TChild>& children, const std::int16_t* positionOf, int n);
  // Hands the oldest node of stack to the pool when a worker waits for one.
  void HandOff(TNodeStack& stack);
  // Worker t's stack holds nothing below bound.
  void Publish(int t, std::int64_t bound) { published_[static_cast<std::size_t>(t)] = bound; }

  // The least bound over the pool and the published ones, at most best; under Lock().
  std::int64_t LeastBoundLocked(std::int64_t best) const;
  const TNodePool& Nodes() const { return pool_; }  // once the workers are joined

  std::unique_lock<std::mutex> Lock() { return std::unique_lock(mutex_); }
  bool DoneLocked() const { return done_; }
  // Waits under lock for at most seconds, or until the proof is done.
  void WaitLocked(std::unique_lock<std::mutex>& lock, double seconds);
  // Marks the proof done and wakes every wait.
  void End();
  void EndLocked();
  void WakeAll() { wake_.notify_all(); }

 private:
  void PushLocked(TOpenNode node);

  const int threads_;
  std::mutex mutex_;  // guards pool_, idle_, done_ and the waits
  std::condition_variable wake_;
  TNodePool pool_;
  int idle_ = 0;
  bool done_ = false;
  std::atomic<int> idleCount_{0};
  std::atomic<std::size_t> poolSize_{1};
  std::unique_ptr<std::atomic<std::int64_t>[]> published_;
};

}  // namespace tolvane::proof
