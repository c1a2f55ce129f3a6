// Connection lines onto a painter: on a raster device through a layer of their own, drawn
// here rather than by Qt, whose rasteriser hands every line's spans to a thread pool, which
// with a thousand lines costs far more than the drawing; onto other devices (SVG) as vector
// lines.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <vector>

namespace tolvane {

struct TLineToDraw {
  QPointF A;
  QPointF B;
  double Width = 1;
  QColor Colour;
};

// Draws plain under lit into area. Each line's coverage of a pixel comes from the distance of
// the pixel's centre to the segment. The plain lines share one colour: they build up a single
// coverage channel, coloured once at the end, which is exactly the colour they would give drawn
// one over another.
void DrawLines(QPainter& painter, const QRectF& area, const std::vector<TLineToDraw>& plain,
               const std::vector<TLineToDraw>& lit);

}  // namespace tolvane
