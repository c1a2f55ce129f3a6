// The innermost loops of the placement search, written once and compiled twice: for the
// baseline instruction set and, on x86-64, for AVX2, which the search picks at run time when
// the processor has it. Each loop takes n and plain arrays, so that the compiler knows its
// stores cannot change them and vectorizes it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOLVANE_QAP_AVX2 1
#endif

namespace tolvane {

// What one pass over all exchanges (u, v), u < v, finds: the least delta of an allowed
// exchange (at least one of the two elements not tabu on its new position) and its row, the
// least delta of all and the first row that holds it, and whether any exchange is aspired
// (gives a new best, or puts both elements on positions they have not held for a long time).
template <typename TValue>
struct TQapScan {
  TValue Best = std::numeric_limits<TValue>::max();
  int BestRow = -1;
  TValue Least = std::numeric_limits<TValue>::max();
  int LeastRow = -1;
  bool Aspired = false;
};

namespace qap_loops {

// m[i][l] -= x[i] * y[l] after columns r and s of m trade places.
template <typename TValue>
[[gnu::always_inline]] inline void UpdateCosts(TValue* m, const TValue* x, const TValue* y, int n,
                                               int r, int s) {
  for (int i = 0; i < n; ++i) {
    TValue* row = m + static_cast<std::ptrdiff_t>(i) * n;
    std::swap(row[r], row[s]);
    const TValue xi = x[i];
    for (int l = 0; l < n; ++l) row[l] = static_cast<TValue>(row[l] - xi * y[l]);
  }
}

// Columns r and s of every row of m trade places, then m[i][l] -= x[i] * y[l] for the rows i
// of support (the others have x[i] = 0).
template <typename TValue>
[[gnu::always_inline]] inline void UpdateCostsOnSupport(TValue* m, const TValue* x, const TValue* y,
                                                        int n, int r, int s, const int* support,
                                                        int count) {
  for (int i = 0; i < n; ++i) {
    TValue* row = m + static_cast<std::ptrdiff_t>(i) * n;
    std::swap(row[r], row[s]);
  }
  for (int k = 0; k < count; ++k) {
    TValue* row = m + static_cast<std::ptrdiff_t>(support[k]) * n;
    const TValue xi = x[support[k]];
    for (int l = 0; l < n; ++l) row[l] = static_cast<TValue>(row[l] - xi * y[l]);
  }
}

// row[l] += a * b[l], b one row of the work form.
template <typename TValue>
[[gnu::always_inline]] inline void AddScaled(TValue* row, TValue a, const std::int64_t* b, int n) {
  for (int l = 0; l < n; ++l) row[l] = static_cast<TValue>(row[l] + a * static_cast<TValue>(b[l]));
}

// delta[u][v] += 2 (x[u] - x[v]) (y[u] - y[v]) for u < v.
template <typename TValue>
[[gnu::always_inline]] inline void UpdateDeltas(TValue* delta, const TValue* x, const TValue* y,
                                                int n) {
  for (int u = 0; u < n; ++u) {
    const TValue xu = x[u];
    const TValue yu = y[u];
    TValue* row = delta + static_cast<std::ptrdiff_t>(u) * n;
    for (int v = u + 1; v < n; ++v) {
      row[v] = static_cast<TValue>(row[v] + 2 * (xu - x[v]) * (yu - y[v]));
    }
  }
}

// delta[u][v] += (x[u] - x[v]) (y[u] - y[v]) + (xt[u] - xt[v]) (yt[u] - yt[v]) for u < v.
template <typename TValue>
[[gnu::always_inline]] inline void UpdateDeltas(TValue* delta, const TValue* x, const TValue* y,
                                                const TValue* xt, const TValue* yt, int n) {
  for (int u = 0; u < n; ++u) {
    const TValue xu = x[u];
    const TValue yu = y[u];
    const TValue xtu = xt[u];
    const TValue ytu = yt[u];
    TValue* row = delta + static_cast<std::ptrdiff_t>(u) * n;
    for (int v = u + 1; v < n; ++v) {
      row[v] =
          static_cast<TValue>(row[v] + (xu - x[v]) * (yu - y[v]) + (xtu - xt[v]) * (ytu - yt[v]));
    }
  }
}

// UpdateDeltas where x is zero outside support (increasing): a row u of support changes as a
// whole, any other row only in the columns of support past u, where x[u] = 0 leaves
// 2 x[v] (y[v] - y[u]).
template <typename TValue>
[[gnu::always_inline]] inline void UpdateDeltasOnSupport(TValue* delta, const TValue* x,
                                                         const TValue* y, int n, const int* support,
                                                         int count) {
  int next = 0;  // the first entry of support at or past u
  for (int u = 0; u < n; ++u) {
    TValue* row = delta + static_cast<std::ptrdiff_t>(u) * n;
    const TValue yu = y[u];
    if (next < count && support[next] == u) {
      ++next;
      const TValue xu = x[u];
      for (int v = u + 1; v < n; ++v) {
        row[v] = static_cast<TValue>(row[v] + 2 * (xu - x[v]) * (yu - y[v]));
      }
      continue;
    }
    for (int k = next; k < count; ++k) {
      const int v = support[k];
      row[v] = static_cast<TValue>(row[v] + 2 * x[v] * (y[v] - yu));
    }
  }
}

// The general UpdateDeltas where x and xt are zero outside support (increasing).
template <typename TValue>
[[gnu::always_inline]] inline void UpdateDeltasOnSupport(TValue* delta, const TValue* x,
                                                         const TValue* y, const TValue* xt,
                                                         const TValue* yt, int n,
                                                         const int* support, int count) {
  int next = 0;
  for (int u = 0; u < n; ++u) {
    TValue* row = delta + static_cast<std::ptrdiff_t>(u) * n;
    const TValue yu = y[u];
    const TValue ytu = yt[u];
    if (next < count && support[next] == u) {
      ++next;
      const TValue xu = x[u];
      const TValue xtu = xt[u];
      for (int v = u + 1; v < n; ++v) {
        row[v] =
            static_cast<TValue>(row[v] + (xu - x[v]) * (yu - y[v]) + (xtu - xt[v]) * (ytu - yt[v]));
      }
      continue;
    }
    for (int k = next; k < count; ++k) {
      const int v = support[k];
      row[v] = static_cast<TValue>(row[v] + x[v] * (y[v] - yu) + xt[v] * (yt[v] - ytu));
    }
  }
}

// One pass over the upper triangle of the delta matrix (rows of n, stride n), restricted to the
// first `movable` elements (the others are pinned), with the tabu ends until[u][v] and
// untilT[u][v] of the two elements' moves (see TTabuMemory).
template <typename TValue>
[[gnu::always_inline]] inline TQapScan<TValue> Scan(const TValue* delta, const std::int32_t* until,
                                                    const std::int32_t* untilT, int n, int movable,
                                                    std::int32_t now, std::int32_t longAgo,
                                                    TValue newBest) {
  constexpr TValue kNone = std::numeric_limits<TValue>::max();
  TQapScan<TValue> scan;
  std::int32_t earliest = std::numeric_limits<std::int32_t>::max();  // least later tabu end
  for (int u = 0; u + 1 < movable; ++u) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(u) * n;
    const TValue* d = delta + offset;
    const std::int32_t* a = until + offset;
    const std::int32_t* b = untilT + offset;
    TValue rowBest = kNone;
    TValue rowLeast = kNone;  // allowed or not
    for (int v = u + 1; v < movable; ++v) {
      const std::int32_t low = std::min(a[v], b[v]);
      TValue key;
      if constexpr (std::is_integral_v<TValue>) {
        // All ones when low < now (tabu ends lie within 2^30 of now): a select without a
        // branch, which the compiler vectorizes.
        const auto allowed = static_cast<TValue>((low - now) >> 31);
        key = static_cast<TValue>((d[v] & allowed) | (kNone & ~allowed));
      } else {
        key = low < now ? d[v] : kNone;
      }
      rowBest = std::min(rowBest, key);
      rowLeast = std::min(rowLeast, d[v]);
      earliest = std::min(earliest, std::max(a[v], b[v]));
    }
    if (rowBest < scan.Best) {
      scan.Best = rowBest;
      scan.BestRow = u;
    }
    if (rowLeast < scan.Least) {
      scan.Least = rowLeast;
      scan.LeastRow = u;
    }
  }
  scan.Aspired = scan.Least < newBest || earliest < longAgo;
  return scan;
}

}  // namespace qap_loops

// The loops for the baseline instruction set.
struct TQapBaseline {
  template <typename TValue>
  static void AddScaled(TValue* row, TValue a, const std::int64_t* b, int n) {
    qap_loops::AddScaled(row, a, b, n);
  }
  template <typename TValue>
  static void UpdateCostsOnSupport(TValue* m, const TValue* x, const TValue* y, int n, int r, int s,
                                   const int* support, int count) {
    qap_loops::UpdateCostsOnSupport(m, x, y, n, r, s, support, count);
  }
  template <typename TValue>
  static void UpdateDeltasOnSupport(TValue* delta, const TValue* x, const TValue* y, int n,
                                    const int* support, int count) {
    qap_loops::UpdateDeltasOnSupport(delta, x, y, n, support, count);
  }
  template <typename TValue>
  static void UpdateDeltasOnSupport(TValue* delta, const TValue* x, const TValue* y,
                                    const TValue* xt, const TValue* yt, int n, const int* support,
                                    int count) {
    qap_loops::UpdateDeltasOnSupport(delta, x, y, xt, yt, n, support, count);
  }
  template <typename TValue>
  static void UpdateCosts(TValue* m, const TValue* x, const TValue* y, int n, int r, int s) {
    qap_loops::UpdateCosts(m, x, y, n, r, s);
  }
  template <typename TValue>
  static void UpdateDeltas(TValue* delta, const TValue* x, const TValue* y, int n) {
    qap_loops::UpdateDeltas(delta, x, y, n);
  }
  template <typename TValue>
  static void UpdateDeltas(TValue* delta, const TValue* x, const TValue* y, const TValue* xt,
                           const TValue* yt, int n) {
    qap_loops::UpdateDeltas(delta, x, y, xt, yt, n);
  }
  template <typename TValue>
  static TQapScan<TValue> Scan(const TValue* delta, const std::int32_t* until,
                               const std::int32_t* untilT, int n, int movable, std::int32_t now,
                               std::int32_t longAgo, TValue newBest) {
    return qap_loops::Scan(delta, until, untilT, n, movable, now, longAgo, newBest);
  }
};

#ifdef TOLVANE_QAP_AVX2
// The same loops compiled for AVX2; call only when CpuHasAvx2().
struct TQapAvx2 {
  template <typename TValue>
  [[gnu::target("avx2")]] static void AddScaled(TValue* row, TValue a, const std::int64_t* b,
                                                int n) {
    qap_loops::AddScaled(row, a, b, n);
  }
  template <typename TValue>
  [[gnu::target("avx2")]] static void UpdateCostsOnSupport(TValue* m, const TValue* x,
                                                           const TValue* y, int n, int r, int s,
                                                           const int* support, int count) {
    qap_loops::UpdateCostsOnSupport(m, x, y, n, r, s, support, count);
  }
  template <typename TValue>
  [[gnu::target("avx2")]] static void UpdateDeltasOnSupport(TValue* delta, const TValue* x,
                                                            const TValue* y, int n,
                                                            const int* support, int count) {
    qap_loops::UpdateDeltasOnSupport(delta, x, y, n, support, count);
  }
  template <typename TValue>
  [[gnu::target("avx2")]] static void UpdateDeltasOnSupport(TValue* delta, const TValue* x,
                                                            const TValue* y, const TValue* xt,
                                                            const TValue* yt, int n,
                                                            const int* support, int count) {
    qap_loops::UpdateDeltasOnSupport(delta, x, y, xt, yt, n, support, count);
  }
  template <typename TValue>
  [[gnu::target("avx2")]] static void UpdateCosts(TValue* m, const TValue* x, const TValue* y,
                                                  int n, int r, int s) {
    qap_loops::UpdateCosts(m, x, y, n, r, s);
  }
  template <typename TValue>
  [[gnu::target("avx2")]] static void UpdateDeltas(TValue* delta, const TValue* x, const TValue* y,
                                                   int n) {
    qap_loops::UpdateDeltas(delta, x, y, n);
  }
  template <typename TValue>
  [[gnu::target("avx2")]] static void UpdateDeltas(TValue* delta, const TValue* x, const TValue* y,
                                                   const TValue* xt, const TValue* yt, int n) {
    qap_loops::UpdateDeltas(delta, x, y, xt, yt, n);
  }
  template <typename TValue>
  [[gnu::target("avx2")]] static TQapScan<TValue> Scan(const TValue* delta,
                                                       const std::int32_t* until,
                                                       const std::int32_t* untilT, int n,
                                                       int movable, std::int32_t now,
                                                       std::int32_t longAgo, TValue newBest) {
    return qap_loops::Scan(delta, until, untilT, n, movable, now, longAgo, newBest);
  }
};

inline bool CpuHasAvx2() { return __builtin_cpu_supports("avx2") != 0; }
#endif

}  // namespace tolvane
