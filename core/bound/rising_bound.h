// The bound a method shares while it rises: raised by whoever certifies more, never lowered.
#pragma once

#include <atomic>
#include <cstdint>

namespace tolvane {

// Raises rising to objective where that is higher; a lower objective leaves it as it is.
inline void RaiseRisingBound(std::atomic<std::int64_t>& rising, std::int64_t objective) {
  std::int64_t seen = rising.load(std::memory_order_relaxed);
  while (objective > seen && !rising.compare_exchange_weak(seen, objective)) {
  }
}

}  // namespace tolvane
