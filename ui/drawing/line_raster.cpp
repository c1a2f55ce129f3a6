/*
 * Draws two sets of lines, the lit ones over the plain ones. A painter that is transformed or does
 * not paint on a raster gets ordinary pen strokes; otherwise the code works out each pixel's
 * coverage itself and fills a layer that is painted in one step. There the plain lines are first
 * gathered as one byte of opacity per pixel and coloured together, then the lit lines are blended
 * in one by one, each in its own colour. ScanLine supplies the coverage for both.
 */
#include "drawing/line_raster.h"

#include <QImage>
#include <QPaintEngine>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tolvane {
namespace {

// Each 8-bit channel of pixel times factor / 255 (factor 0 .. 255), two channels at a time.
inline QRgb ScaleChannels(QRgb pixel, std::uint32_t factor) {
  // The two channels lie 16 bits apart, so a product of at most 255 * 255 = 65025 does not spill
  // into its neighbour.
  std::uint32_t redBlue = (pixel & 0xff00ff) * factor;
  // Divides by 255 with rounding and no division: for 200 * 128 = 25600 it takes (25600 + 100 +
  // 128) >> 8 = 100.
  redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  std::uint32_t alphaGreen = ((pixel >> 8) & 0xff00ff) * factor;
  alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return redBlue | alphaGreen;
}

// Calls cover(x, y, coverage 0 .. 255) for each pixel of a width x height raster that line
// covers, from the distance of the pixel's centre to the segment.
template <typename TCover>
void ScanLine(const TLineToDraw& line, double scale, int width, int height, TCover cover) {
  const float ax = static_cast<float>(line.A.x() * scale);
  const float ay = static_cast<float>(line.A.y() * scale);
  const float dx = static_cast<float>(line.B.x() * scale) - ax;
  const float dy = static_cast<float>(line.B.y() * scale) - ay;
  const float lengthSquared = dx * dx + dy * dy;
  const float length = std::sqrt(lengthSquared);
  // The steps below divide by the length and its square, so a segment this short is left out.
  if (length < 1e-3f) return;
  // Half the width plus half a pixel, so coverage fades over the last pixel. At width 2 and scale
  // 1 reach is 1.5: distance 0.5 gives 255, distance 1 gives 127 and distance 1.5 gives 0. Farther
  // out the result can be negative, hence the c > 0 tests.
  const float reach = static_cast<float>(line.Width * scale / 2 + 0.5);
  const int top = std::max(0, static_cast<int>(std::floor(std::min(ay, ay + dy) - reach)));
  const int bottom =
      std::min(height - 1, static_cast<int>(std::ceil(std::max(ay, ay + dy) + reach)));
  const float left = std::min(ax, ax + dx) - reach;
  const float right = std::max(ax, ax + dx) + reach;
  const float tStep = dx / lengthSquared;
  const float acrossStep = dy / length;
  const auto coverage = [reach](float distance) {
    return static_cast<int>(std::min(reach - distance, 1.0f) * 255);
  };
  for (int y = top; y <= bottom; ++y) {
    const float qy = static_cast<float>(y) + 0.5f - ay;
    // The stretch of this row within reach of the segment's line and of its ends' box.
    float from = left;
    float to = right;
    // A horizontal line has no single crossing with the row and would divide by zero; the ends'
    // box alone bounds it.
    if (std::abs(dy) > 1e-6f) {
      const float centre = ax + qy * dx / dy;
      // Reach is measured across the line, and along the row it grows by length / |dy|: with dx 3,
      // dy 4 and reach 1.5 it is 1.5 * 5 / 4 = 1.875.
      const float halfSpan = reach * length / std::abs(dy);
      from = std::max(from, centre - halfSpan);
      to = std::min(to, centre + halfSpan);
    }
    // Pixel x is within reach when its centre x + 0.5 is.
    const int first = std::max(0, static_cast<int>(std::ceil(from - 0.5f)));
    const int last = std::min(width - 1, static_cast<int>(std::floor(to - 0.5f)));
    if (first > last) continue;
    // Near the ends the distance is to the nearer end point.
    const auto end = [&](int x) {
      const float px = static_cast<float>(x) + 0.5f - ax;
      // Clamping t picks the nearest point of the segment, which rounds the ends as the round pen
      // caps do.
      const float t = std::clamp((px * dx + qy * dy) / lengthSquared, 0.0f, 1.0f);
      const float ex = px - t * dx;
      const float ey = qy - t * dy;
      const int c = coverage(std::sqrt(ex * ex + ey * ey));
      if (c > 0) cover(x, y, c);
    };
    // Between them (0 <= t <= 1) it is the distance across the line, linear in x.
    const float px0 = static_cast<float>(first) + 0.5f - ax;
    const float t0 = (px0 * dx + qy * dy) / lengthSquared;
    int innerFrom = first;
    int innerTo = last;
    // Along the row t changes by tStep per pixel, so the pixels where it is 0 and 1 bound the
    // inner stretch. The min and max serve lines running leftwards.
    if (std::abs(tStep) > 1e-9f) {
      const float atStart = static_cast<float>(first) - t0 / tStep;
      const float atEnd = static_cast<float>(first) + (1 - t0) / tStep;
      innerFrom = std::max(first, static_cast<int>(std::ceil(std::min(atStart, atEnd))));
      innerTo = std::min(last, static_cast<int>(std::floor(std::max(atStart, atEnd))));
    } else if (t0 < 0 || t0 > 1) {
      // On a near-vertical line t is the same along the row. If the row lies past an end, these
      // bounds send all its pixels to the first loop and leave the other two empty.
      innerFrom = last + 1;
      innerTo = last;
    }
    // The three loops share out first .. last without overlap; a pixel visited twice would be
    // blended twice.
    for (int x = first; x <= last && x < innerFrom; ++x) end(x);
    // The cross product over the length is the signed distance to the line, so each further pixel
    // costs an addition and no square root.
    const float across0 = (px0 * dy - qy * dx) / length;
    for (int x = innerFrom; x <= innerTo; ++x) {
      const int c = coverage(std::abs(across0 + static_cast<float>(x - first) * acrossStep));
      if (c > 0) cover(x, y, c);
    }
    for (int x = std::max(first, innerTo + 1); x <= last; ++x) end(x);
  }
}

}  // namespace

void DrawLines(QPainter& painter, const QRectF& area, const std::vector<TLineToDraw>& plain,
               const std::vector<TLineToDraw>& lit) {
  // The layer below allows for the device pixel ratio but for no other scaling, shift or rotation,
  // so a transformed painter takes the pen branch.
  const bool raster = painter.paintEngine() != nullptr &&
                      painter.paintEngine()->type() == QPaintEngine::Raster &&
                      painter.transform().isIdentity();
  if (!raster) {
    for (const auto* lines : {&plain, &lit}) {
      for (const TLineToDraw& line : *lines) {
        painter.setPen(QPen(line.Colour, line.Width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(line.A, line.B);
      }
    }
    return;
  }
  const double scale = painter.device()->devicePixelRatioF();
  const QRect target = area.toAlignedRect();
  const auto shifted = [&](TLineToDraw line) {
    line.A -= target.topLeft();
    line.B -= target.topLeft();
    return line;
  };
  // A new QImage holds undefined pixels. Both branches below must therefore write the whole layer
  // before the lit lines blend into it.
  QImage layer(target.size() * scale, QImage::Format_ARGB32_Premultiplied);
  const int width = layer.width();
  const int height = layer.height();
  if (!plain.empty()) {
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(height));
    // The plain lines must share one colour: here just the first one's colour and alpha are read.
    const int alpha = plain.front().Colour.alpha();
    for (const TLineToDraw& line : plain) {
      ScanLine(shifted(line), scale, width, height, [&](int x, int y, int coverage) {
        std::uint8_t& a = ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(x)];
        const int added = alpha * coverage / 255;
        // Each line covers a share of what is still clear: two crossing lines of alpha 128 give
        // 128, then 128 + 64 = 192. The sum cannot pass 255.
        a = static_cast<std::uint8_t>(a + ((255 - a) * added + 127) / 255);
      });
    }
    QColor opaque = plain.front().Colour;
    opaque.setAlpha(255);
    const QRgb colour = opaque.rgba();
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
      const std::uint8_t* a = &ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
      // Scaling all four channels of the opaque colour by the ink gives the premultiplied pixel
      // the layer's format needs.
      for (int x = 0; x < width; ++x) row[x] = ScaleChannels(colour, a[x]);
    }
  } else {
    layer.fill(Qt::transparent);
  }
  uchar* const bits = layer.bits();
  const qsizetype stride = layer.bytesPerLine();
  for (const TLineToDraw& line : lit) {
    const QRgb premultiplied = qPremultiply(line.Colour.rgba());
    ScanLine(shifted(line), scale, width, height, [&](int x, int y, int coverage) {
      QRgb& pixel = reinterpret_cast<QRgb*>(bits + stride * y)[x];
      const QRgb source = ScaleChannels(premultiplied, static_cast<std::uint32_t>(coverage));
      // Source over destination. Premultiplied channels do not exceed their alpha, so the sum of
      // the two parts stays within a byte.
      pixel = source + ScaleChannels(pixel, static_cast<std::uint32_t>(255 - qAlpha(source)));
    });
  }
  // Set after the pixel work, so that the painter shows the layer at its logical size and not
  // enlarged by scale.
  layer.setDevicePixelRatio(scale);
  painter.drawImage(target.topLeft(), layer);
}

}  // namespace tolvane
