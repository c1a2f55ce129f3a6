#include "search/linear_assignment.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tolvane {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Columns one augmenting path scans between two questions to shouldStop (each costs O(m)).
constexpr int kScansBetweenChecks = 256;

std::size_t Z(int value) { return static_cast<std::size_t>(value); }

}  // namespace

bool TLinearAssignment::Solve(const double* cost, int m, std::size_t stride, bool warm,
                              std::vector<int>& columnOfRow,
                              const std::function<bool()>& shouldStop) {
  const std::size_t size = Z(m);
  const auto rowOfCost = [&](int i) { return cost + Z(i) * stride; };
  if (!warm || lastSize_ != m) {
    v_.assign(size, kInfinity);
    for (int i = 0; i < m; ++i) {
      const double* row = rowOfCost(i);
      for (std::size_t j = 0; j < size; ++j) v_[j] = std::min(v_[j], row[j]);
    }
  }
  lastSize_ = -1;  // until this call finishes, its potentials are no start for the next
  rowOf_.assign(size, -1);
  columnOf_.assign(size, -1);
  distance_.resize(size);
  through_.resize(size);
  columns_.resize(size);
  // Each row on the column of its least reduced cost c - v when that column is free: with the
  // row potentials u = min (c - v) every reduced cost c - u - v is non-negative and the pairs
  // made are tight, as the augmenting paths need.
  std::vector<int> unmatched;
  for (int i = 0; i < m; ++i) {
    const double* row = rowOfCost(i);
    double least = kInfinity;
    std::size_t column = 0;
    for (std::size_t j = 0; j < size; ++j) {
      if (row[j] - v_[j] < least) {
        least = row[j] - v_[j];
        column = j;
      }
    }
    if (rowOf_[column] < 0) {
      rowOf_[column] = i;
      columnOf_[Z(i)] = static_cast<int>(column);
    } else {
      unmatched.push_back(i);
    }
  }
  // Shortest augmenting paths (Dijkstra over the reduced costs) as Jonker and Volgenant lay
  // them out: columns_ holds the scanned columns, then those at the least distance (ready), then
  // the rest; all the ready ones are taken before the least is sought again, which pays where
  // costs tie.
  for (const int start : unmatched) {
    if (shouldStop && shouldStop()) return false;
    const double* startRow = rowOfCost(start);
    for (std::size_t j = 0; j < size; ++j) {
      columns_[j] = static_cast<int>(j);
      distance_[j] = startRow[j] - v_[j];
      through_[j] = start;
    }
    std::size_t scanned = 0, ready = 0;
    double least = 0;
    int sink = -1;
    int scans = 0;
    while (sink < 0) {
      if (scanned == ready) {
        least = kInfinity;
        for (std::size_t k = ready; k < size; ++k)
          least = std::min(least, distance_[Z(columns_[k])]);
        for (std::size_t k = ready; k < size; ++k) {
          if (distance_[Z(columns_[k])] == least) std::swap(columns_[k], columns_[ready++]);
        }
        for (std::size_t k = scanned; k < ready; ++k) {
          if (rowOf_[Z(columns_[k])] < 0) {
            sink = columns_[k];
            break;
          }
        }
        if (sink >= 0) break;
      }
      if (++scans % kScansBetweenChecks == 0 && shouldStop && shouldStop()) return false;
      const int column = columns_[scanned++];
      const int i = rowOf_[Z(column)];
      const double* row = rowOfCost(i);
      const double offset = row[column] - v_[Z(column)] - least;
      for (std::size_t k = ready; k < size; ++k) {
        const auto j = Z(columns_[k]);
        const double reached = row[j] - v_[j] - offset;
        if (reached < distance_[j]) {
          distance_[j] = reached;
          through_[j] = i;
          if (reached == least) {
            if (rowOf_[j] < 0) {
              sink = static_cast<int>(j);
              break;
            }
            std::swap(columns_[k], columns_[ready++]);
          }
        }
      }
    }
    for (std::size_t k = 0; k < scanned; ++k) {
      const auto j = Z(columns_[k]);
      v_[j] += distance_[j] - least;
    }
    // Along the path back to the start, each row moves to the column it was reached through.
    for (int column = sink;;) {
      const int i = through_[Z(column)];
      rowOf_[Z(column)] = i;
      std::swap(columnOf_[Z(i)], column);
      if (i == start) break;
    }
  }
  columnOfRow.assign(columnOf_.begin(), columnOf_.end());
  lastSize_ = m;
  return true;
}

void TLinearAssignment::StartFrom(std::vector<double> columnPotentials) {
  v_ = std::move(columnPotentials);
  lastSize_ = static_cast<int>(v_.size());
}

}  // namespace tolvane
