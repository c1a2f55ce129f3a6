#include "exact/proof_branching.h"

#include <algorithm>
#include <cstddef>

namespace tolvane::proof {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// Visits the children of one line, a class at a time: emit(t, highest reduced cost of t's
// class) for one member t of each class. Lines are rows (elements) 0 .. m - 1, then columns
// (positions) m .. 2m - 1.
template <typename TEmit>
void ScanLine(TWorker& worker, bool symmetric, int line, TEmit&& emit) {
  const TQapNodeBound& bounder = worker.Bounder;
  const int m = bounder.FreeCount();
  const bool row = line < m;
  const auto entry = [&](int t) {
    return row ? bounder.Reduced(line, t) : bounder.Reduced(t, line - m);
  };
  if (!symmetric) {
    for (int t = 0; t < m; ++t) emit(t, entry(t));
    return;
  }
  const auto classOf = [&](int t) {
    return row ? worker.PositionClass[Idx(bounder.FreePosition(t))]
               : worker.ElementClass[Idx(bounder.FreeElement(t))];
  };
  std::vector<int>& classRep = worker.ClassRep;
  for (int t = 0; t < m; ++t) {
    int& rep = classRep[Idx(classOf(t))];
    if (rep < 0 || entry(t) > entry(rep)) rep = t;
  }
  for (int t = 0; t < m; ++t) {
    int& rep = classRep[Idx(classOf(t))];
    if (rep < 0) continue;
    emit(rep, entry(rep));
    rep = -1;
  }
}

}  // namespace

void ClassifyFree(TWorker& worker, const std::int16_t* positionOf, int n,
                  const TQapSymmetry& elements, const TQapSymmetry& positions) {
  worker.FixedElements.clear();
  worker.TakenPositions.clear();
  worker.IsFixedElement.assign(Idx(n), 0);
  worker.IsTakenPosition.assign(Idx(n), 0);
  for (int i = 0; i < n; ++i) {
    if (positionOf[i] < 0) continue;
    worker.FixedElements.push_back(i);
    worker.TakenPositions.push_back(positionOf[i]);
    worker.IsFixedElement[Idx(i)] = 1;
    worker.IsTakenPosition[Idx(positionOf[i])] = 1;
  }
  elements.Classes(worker.FixedElements, worker.IsFixedElement, worker.ElementClass);
  positions.Classes(worker.TakenPositions, worker.IsTakenPosition, worker.PositionClass);
}

int FewestChildren(TWorker& worker, std::int64_t room) {
  const int m = worker.Bounder.FreeCount();
  int fewest = m;
  for (int line = 0; line < 2 * m && fewest > 0; ++line) {
    int count = 0;
    ScanLine(worker, false, line, [&](int, std::int64_t reduced) { count += reduced < room; });
    fewest = std::min(fewest, count);
  }
  return fewest;
}

void ChildrenByOwnBounds(TWorker& worker, std::int16_t* positionOf, bool symmetric,
                         const TNodeFigures& node, const std::atomic<bool>& stop) {
  const TQapNodeBound& bounder = worker.Bounder;
  const int m = bounder.FreeCount();
  std::vector<TChild>& candidates = worker.Candidates;
  int bestCount = m + 1;
  TWide bestSum = -1;
  for (int line = 0; line < 2 * m && bestCount > 0 && !(line > 0 && stop.load()); ++line) {
    candidates.clear();
    TWide sum = 0;
    ScanLine(worker, symmetric, line, [&](int t, std::int64_t reduced) {
      const int element = bounder.FreeElement(line < m ? line : t);
      const int position = bounder.FreePosition(line < m ? t : line - m);
      std::int64_t childBound = std::max(node.Bound, node.Own + reduced);
      if (childBound < node.Best) {
        positionOf[element] = static_cast<std::int16_t>(position);
        childBound = std::max(childBound, worker.ChildBounder.Evaluate(positionOf));
        positionOf[element] = -1;
      }
      sum += std::min(childBound, node.Best);
      if (childBound < node.Best) candidates.push_back({childBound, element, position});
    });
    const int count = static_cast<int>(candidates.size());
    if (count < bestCount || (count == bestCount && sum > bestSum)) {
      bestCount = count;
      bestSum = sum;
      worker.Children.swap(candidates);
    }
  }
}

void ChildrenByReducedCosts(TWorker& worker, bool symmetric, const TNodeFigures& node) {
  const TQapNodeBound& bounder = worker.Bounder;
  const int m = bounder.FreeCount();
  const std::int64_t room = node.Best - node.Own;  // a child survives when reduced < room
  int bestLine = -1;
  int bestCount = m + 1;
  TWide bestSum = -1;
  for (int line = 0; line < 2 * m; ++line) {
    int count = 0;
    TWide sum = 0;
    ScanLine(worker, symmetric, line, [&](int, std::int64_t reduced) {
      count += reduced < room ? 1 : 0;
      sum += std::min(reduced, room);
    });
    if (count < bestCount || (count == bestCount && sum > bestSum)) {
      bestLine = line;
      bestCount = count;
      bestSum = sum;
    }
  }
  if (bestCount == 0) return;
  ScanLine(worker, symmetric, bestLine, [&](int t, std::int64_t reduced) {
    if (reduced >= room) return;
    const int r = bestLine < m ? bestLine : t;
    const int c = bestLine < m ? t : bestLine - m;
    worker.Children.push_back({std::max(node.Bound, node.Own + reduced), bounder.FreeElement(r),
                               bounder.FreePosition(c)});
  });
}

}  // namespace tolvane::proof
