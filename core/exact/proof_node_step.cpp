#include "exact/proof_node_step.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tolvane::proof {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

}  // namespace

TNodeStep::TNodeStep(const TQapWorkForm& form, const TQapProofTuning& tuning,
                     const TNodeStepSettings& settings, const std::atomic<std::int64_t>& best,
                     const std::atomic<bool>& stop, TOffer offer)
    : form_(form),
      tuning_(tuning),
      n_(form.Size),
      splitRoot_(settings.SplitRoot),
      strongDepth_(tuning.StrongDepth(form.Size)),
      quadraticFree_(settings.QuadraticFree),
      quadraticGate_(tuning, form.Size, settings.JudgeQuadratic),
      elementSymmetry_(form.A, form.Size),
      positionSymmetry_(form.B, form.Size),
      best_(best),
      stop_(stop),
      offer_(std::move(offer)) {}

bool TNodeStep::Expand(TWorker& worker, std::int16_t* positionOf, std::int64_t inherited) {
  worker.Children.clear();
  if (inherited >= best_.load(std::memory_order_relaxed)) return false;
  const std::int64_t own = worker.Bounder.Evaluate(positionOf);
  TNodeFigures node{own, std::max(own, inherited), best_.load(std::memory_order_relaxed)};
  if (node.Bound >= node.Best) return false;
  node.Best = OfferAssignment(worker, positionOf, node.Best);
  const int m = worker.Bounder.FreeCount();
  if (m <= 1 || node.Bound >= node.Best) return false;
  if (m >= quadraticFree_ && quadraticGate_.Pays(worker) &&
      QuadraticCuts(form_, tuning_, worker, positionOf, node, quadraticGate_, quadraticRun_)) {
    return false;
  }
  const bool symmetric = !elementSymmetry_.Trivial() || !positionSymmetry_.Trivial();
  if (symmetric) ClassifyFree(worker, positionOf, n_, elementSymmetry_, positionSymmetry_);
  worker.ClassRep.assign(Idx(n_), -1);
  if (n_ - m - splitRoot_ < strongDepth_) {
    ChildrenByOwnBounds(worker, positionOf, symmetric, node, stop_);
  } else {
    ChildrenByReducedCosts(worker, symmetric, node);
  }
  return !worker.Children.empty();
}

std::int64_t TNodeStep::OfferAssignment(TWorker& worker, const std::int16_t* positionOf,
                                        std::int64_t best) {
  const TQapNodeBound& bounder = worker.Bounder;
  std::vector<int>& placement = worker.Placement;
  placement.resize(Idx(n_));
  for (int i = 0; i < n_; ++i) placement[Idx(i)] = positionOf[i];
  for (int r = 0; r < bounder.FreeCount(); ++r) {
    placement[Idx(bounder.FreeElement(r))] = bounder.FreePosition(bounder.AssignedColumn(r));
  }
  const std::int64_t objective = form_.Objective(placement);
  if (objective >= best || worker.Beside) return best;
  offer_(placement, objective);
  return best_.load(std::memory_order_relaxed);
}

}  // namespace tolvane::proof
