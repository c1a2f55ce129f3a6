#include "usecases/root_bound.h"

namespace tolvane {

TResult<TRootBound, TProblemFault> RootBound(const TQapInstance& instance,
                                             const TRootBoundRequest& request,
                                             const TRunControl* run) {
  const auto found =
      QapLowerBound(instance, request.Method, request.Fixed, request.Seconds, run, request.Threads);
  if (!found) return found.Failure();
  return TRootBound{instance.Size, request.Fixed, found->Objective, found->Method};
}

}  // namespace tolvane
