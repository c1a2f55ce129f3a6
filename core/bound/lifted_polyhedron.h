// The polyhedron P of the doubly nonnegative relaxations (bound/dnn_bound.h and
// bound/grouped_dnn_bound.h): Y_00 = 1, the diagonal of Y equal to its first row, zero on the
// gangster entries, 0 <= Y <= 1. Each lifting enumerates its own entries; the projection onto P
// and the least value of a linear function over it, which the certificate rests on, are the
// same for both. The plain relaxation applies them column by column on its threads
// (dnn_bound.cpp), the grouped one entry by entry here.
#pragma once

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvane {

// The kind of an entry (u, v) of a lifted matrix.
enum class TLiftedEntry { Corner, Arrow, Gangster, Free };

// forEach(f) calls f(u, v, kind) once for the corner (0, 0), once per arrow entry (v = u) and
// once per pair u < v of the lifted entries.

// The nearest point of P to symmetric g, in place.
template <typename ForEach>
void ProjectOntoLiftedPolyhedron(Eigen::MatrixXd& g, ForEach&& forEach) {
  forEach([&](Eigen::Index u, Eigen::Index v, TLiftedEntry kind) {
    switch (kind) {
      case TLiftedEntry::Corner:
        g(u, v) = 1;
        break;
      case TLiftedEntry::Arrow:
        g(0, u) = g(u, 0) = g(u, u) = std::clamp((2 * g(0, u) + g(u, u)) / 3, 0.0, 1.0);
        break;
      case TLiftedEntry::Gangster:
        g(u, v) = g(v, u) = 0;
        break;
      case TLiftedEntry::Free:
        g(u, v) = g(v, u) = std::clamp(g(u, v), 0.0, 1.0);
        break;
    }
  });
}

// The least <c, Y> over Y in P for symmetric c, and the sum of the magnitudes of the
// coefficients it weighs (the scale of its rounding, signs that rounding may flip included).
template <typename ForEach>
std::pair<long double, long double> LeastOverLiftedPolyhedron(const Eigen::MatrixXd& c,
                                                              ForEach&& forEach) {
  long double least = 0, magnitude = 0;
  forEach([&](Eigen::Index u, Eigen::Index v, TLiftedEntry kind) {
    long double coefficient = 0;
    switch (kind) {
      case TLiftedEntry::Corner:
        least += c(0, 0);
        magnitude += std::fabs(c(0, 0));
        return;
      case TLiftedEntry::Arrow:
        coefficient = 2.0L * c(0, u) + c(u, u);
        break;
      case TLiftedEntry::Gangster:
        return;
      case TLiftedEntry::Free:
        coefficient = 2.0L * c(u, v);
        break;
    }
    least += std::min(0.0L, coefficient);
    magnitude += std::fabs(coefficient);
  });
  return {least, magnitude};
}

// The bound a multiplier Z certifies, in the problem's units: least, the least <L + Z, Y> over
// Y in P (with magnitude, the sum of its terms' magnitudes), less trace times largest, the
// largest eigenvalue of Z on the face, times scale. Rounded toward safety: the sums and the
// eigenvalue lose at most a tiny fraction of the magnitudes they are formed from.
inline long double CertifiedLiftedBound(long double least, long double magnitude,
                                        long double largest, double trace, double zNorm,
                                        double scale) {
  const long double margin = 1e-9L * (magnitude + trace * (std::fabs(largest) + zNorm));
  return (least - trace * largest - margin) * scale - 1;
}

}  // namespace tolvane
