#include "drawing/placement_drawing.h"

#include <QBuffer>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QSvgGenerator>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "common/number_text.h"
#include "problem/qap_instance.h"

namespace tolvane {

namespace {

// Room above the picture for L and under it for the note, and around the boxes.
constexpr double TopStrip = 22;
constexpr double NoteStrip = 22;
constexpr double Margin = 16;
// Widest connection line; the thinnest is 1 pixel. Past ManyConnections lines, the widest is
// narrower (down to MinMaxLineWidth), or the drawing turns into a solid patch of ink.
constexpr double MaxLineWidth = 7;
constexpr double MinMaxLineWidth = 3;
constexpr double ManyConnections = 200;

const QColor kLine(60, 100, 160);
const QColor kHighlight(215, 85, 20);
const QColor kBox(255, 250, 222);
const QColor kBoxBorder(70, 70, 70);
const QColor kPositionText(110, 110, 110);
const QColor kNote(170, 30, 30);

QFont PixelFont(int pixels, bool bold = false) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

struct TLineToDraw {
  QPointF A;
  QPointF B;
  double Width = 1;
  QColor Colour;
};

// Blends each line into image (32-bit premultiplied), its coverage of a pixel from the distance
// of the pixel's centre to the segment. Qt's own rasteriser hands every line's spans to its
// thread pool, which with a thousand lines costs far more than the drawing itself.
// Each 8-bit channel of pixel times factor / 255 (factor 0 .. 255), two channels at a time.
inline QRgb ScaleChannels(QRgb pixel, std::uint32_t factor) {
  std::uint32_t redBlue = (pixel & 0xff00ff) * factor;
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
  if (length < 1e-3f) return;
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
    if (std::abs(dy) > 1e-6f) {
      const float centre = ax + qy * dx / dy;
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
    if (std::abs(tStep) > 1e-9f) {
      const float atStart = static_cast<float>(first) - t0 / tStep;
      const float atEnd = static_cast<float>(first) + (1 - t0) / tStep;
      innerFrom = std::max(first, static_cast<int>(std::ceil(std::min(atStart, atEnd))));
      innerTo = std::min(last, static_cast<int>(std::floor(std::max(atStart, atEnd))));
    } else if (t0 < 0 || t0 > 1) {
      innerFrom = last + 1;
      innerTo = last;
    }
    for (int x = first; x <= last && x < innerFrom; ++x) end(x);
    const float across0 = (px0 * dy - qy * dx) / length;
    for (int x = innerFrom; x <= innerTo; ++x) {
      const int c = coverage(std::abs(across0 + static_cast<float>(x - first) * acrossStep));
      if (c > 0) cover(x, y, c);
    }
    for (int x = std::max(first, innerTo + 1); x <= last; ++x) end(x);
  }
}

// Lines onto a raster device through a layer of their own, drawn here rather than by Qt: its
// rasteriser hands every line's spans to a thread pool, which with a thousand lines costs far
// more than the drawing. Lines of one colour (all but the highlighted ones) build up a single
// coverage channel, coloured once at the end; that is exactly the colour they would give drawn
// one over another. Onto other devices (SVG) the lines go as vector lines.
void DrawLines(QPainter& painter, const QRectF& area, const std::vector<TLineToDraw>& plain,
               const std::vector<TLineToDraw>& lit) {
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
  QImage layer(target.size() * scale, QImage::Format_ARGB32_Premultiplied);
  const int width = layer.width();
  const int height = layer.height();
  if (!plain.empty()) {
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(height));
    const int alpha = plain.front().Colour.alpha();
    for (const TLineToDraw& line : plain) {
      ScanLine(shifted(line), scale, width, height, [&](int x, int y, int coverage) {
        std::uint8_t& a = ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(x)];
        const int added = alpha * coverage / 255;
        a = static_cast<std::uint8_t>(a + ((255 - a) * added + 127) / 255);
      });
    }
    QColor opaque = plain.front().Colour;
    opaque.setAlpha(255);
    const QRgb colour = opaque.rgba();
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
      const std::uint8_t* a = &ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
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
      pixel = source + ScaleChannels(pixel, 255 - qAlpha(source));
    });
  }
  layer.setDevicePixelRatio(scale);
  painter.drawImage(target.topLeft(), layer);
}

}  // namespace

const QString TPlacementDrawing::NotPlaneNote =
    QStringLiteral("Расстояния не укладываются на плоскость, схема приблизительная");

TPlacementDrawing::TPlacementDrawing(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumSize(240, 200);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPlacementDrawing::SetData(TDrawingData data) {
  const int n = data.Count;
  const auto cells = static_cast<std::size_t>(std::max(n, 0)) * static_cast<std::size_t>(n);
  if (n < 0 || data.Connections.size() != cells || data.Distances.size() != cells ||
      data.PositionOf.size() != static_cast<std::size_t>(n)) {
    throw std::invalid_argument("drawing data of " + std::to_string(n) +
                                " elements has matrices or a placement of another size");
  }
  std::vector<int> elementOn(static_cast<std::size_t>(n), -1);
  for (int element = 0; element < n; ++element) {
    const int position = data.PositionOf[static_cast<std::size_t>(element)];
    if (position < 0 || position >= n || elementOn[static_cast<std::size_t>(position)] >= 0) {
      throw std::invalid_argument("drawing data: element " + std::to_string(element + 1) +
                                  " has no position of its own");
    }
    elementOn[static_cast<std::size_t>(position)] = element;
  }
  Layout_ = LayOutPositions(n, data.Distances);
  Connections_.clear();
  MaxCount_ = 0;
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) {
      const std::int64_t count = data.Connections[static_cast<std::size_t>(a * n + b)] +
                                 data.Connections[static_cast<std::size_t>(b * n + a)];
      if (count <= 0) continue;
      Connections_.push_back({a, b, count});
      MaxCount_ = std::max(MaxCount_, count);
    }
  }
  TQapInstance instance;
  instance.Size = n;
  instance.Connections = data.Connections;
  instance.Distances = data.Distances;
  Length_ = n > 0 ? QapLength(instance, data.PositionOf) : 0;
  ElementOn_ = std::move(elementOn);
  Data_ = std::move(data);
  if (Highlighted_ && *Highlighted_ >= n) Highlighted_.reset();
  update();
}

QRectF TPlacementDrawing::DrawingArea(const QRectF& area) const {
  const double bottom = Layout_.FitsPlane ? 0 : NoteStrip;
  return area.adjusted(Margin + BoxWidth / 2.0, TopStrip + Margin + BoxHeight / 2.0,
                       -(Margin + BoxWidth / 2.0), -(bottom + Margin + BoxHeight / 2.0));
}

TPlacementDrawing::TFrame TPlacementDrawing::FrameFor(const QRectF& area) const {
  const QRectF inner = DrawingArea(area);
  double minX = std::numeric_limits<double>::max();
  double minY = minX;
  double maxX = std::numeric_limits<double>::lowest();
  double maxY = maxX;
  for (const TPlanePoint& p : Layout_.Points) {
    minX = std::min(minX, p.X);
    maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y);
    maxY = std::max(maxY, p.Y);
  }
  TFrame frame;
  if (Layout_.Points.empty()) return frame;
  const double width = maxX - minX;
  const double height = maxY - minY;
  const double infinite = std::numeric_limits<double>::infinity();
  const double scale = std::min(width > 0 ? std::max(inner.width(), 0.0) / width : infinite,
                                height > 0 ? std::max(inner.height(), 0.0) / height : infinite);
  frame.Scale = std::isfinite(scale) ? scale : 0;
  const QPointF middle((minX + maxX) / 2, (minY + maxY) / 2);
  frame.Offset = inner.center() - middle * frame.Scale;
  return frame;
}

std::vector<QPointF> TPlacementDrawing::Centres(const QRectF& area) const {
  const TFrame frame = FrameFor(area);
  std::vector<QPointF> centres;
  centres.reserve(Layout_.Points.size());
  for (const TPlanePoint& p : Layout_.Points) {
    centres.push_back(frame.Offset + QPointF(p.X, p.Y) * frame.Scale);
  }
  // A grid keeps its places; points from the scaling may fall on or near each other (equal
  // distances, positions 0 apart): push overlapping boxes apart a few times, each pair along
  // the axis on which it overlaps least.
  if (Layout_.Grid) return centres;
  const QRectF inner = DrawingArea(area);
  // Room between boxes, above them for the position's number.
  constexpr double GapX = 4;
  constexpr double GapY = 12;
  for (int round = 0; round < 40; ++round) {
    bool moved = false;
    for (std::size_t i = 0; i < centres.size(); ++i) {
      for (std::size_t j = i + 1; j < centres.size(); ++j) {
        const QPointF apart = centres[j] - centres[i];
        const double overlapX = BoxWidth + GapX - std::abs(apart.x());
        const double overlapY = BoxHeight + GapY - std::abs(apart.y());
        if (overlapX <= 0 || overlapY <= 0) continue;
        moved = true;
        const QPointF push = overlapX / BoxWidth < overlapY / BoxHeight
                                 ? QPointF(apart.x() < 0 ? -overlapX : overlapX, 0)
                                 : QPointF(0, apart.y() < 0 ? -overlapY : overlapY);
        centres[i] -= push / 2;
        centres[j] += push / 2;
      }
    }
    for (QPointF& c : centres) {
      c.setX(std::clamp(c.x(), inner.left(), std::max(inner.left(), inner.right())));
      c.setY(std::clamp(c.y(), inner.top(), std::max(inner.top(), inner.bottom())));
    }
    if (!moved) break;
  }
  return centres;
}

QPointF TPlacementDrawing::PositionCentre(int position, const QRectF& area) const {
  return Centres(area).at(static_cast<std::size_t>(position));
}

void TPlacementDrawing::Paint(QPainter& painter, const QRectF& area) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(area, Qt::white);
  const int n = Data_.Count;
  const std::vector<QPointF> centres = Centres(area);
  const auto at = [&](int element) {
    return centres[static_cast<std::size_t>(Data_.PositionOf[static_cast<std::size_t>(element)])];
  };

  // Connections: the plain ones first, those of the highlighted element on top.
  const double widest = std::clamp(
      MaxLineWidth * std::sqrt(ManyConnections /
                               std::max<double>(1, static_cast<double>(Connections_.size()))),
      MinMaxLineWidth, MaxLineWidth);
  const auto width = [this, widest](std::int64_t count) {
    const double share = static_cast<double>(count) / static_cast<double>(MaxCount_);
    return 1 + (widest - 1) * share;
  };
  QColor plainColour = kLine;
  plainColour.setAlpha(Highlighted_ ? 45 : 150);
  std::vector<TLineToDraw> lines;
  lines.reserve(Connections_.size());
  std::vector<TLineToDraw> litLines;
  for (const TConnection& c : Connections_) {
    const bool isLit = Highlighted_ && (c.A == *Highlighted_ || c.B == *Highlighted_);
    if (isLit) {
      litLines.push_back({at(c.A), at(c.B), width(c.Count) + 1, kHighlight});
    } else {
      lines.push_back({at(c.A), at(c.B), width(c.Count), plainColour});
    }
  }
  DrawLines(painter, area, lines, litLines);

  // Boxes: the element inside, the position's number above the box's left corner.
  const QFont elementFont = PixelFont(12, true);
  const QFont positionFont = PixelFont(9);
  for (int position = 0; position < n; ++position) {
    const int element = ElementOn_[static_cast<std::size_t>(position)];
    const QPointF centre = centres[static_cast<std::size_t>(position)];
    const QRectF box(centre.x() - BoxWidth / 2.0, centre.y() - BoxHeight / 2.0, BoxWidth,
                     BoxHeight);
    const bool isLit = Highlighted_ == element;
    painter.setPen(QPen(isLit ? kHighlight : kBoxBorder, isLit ? 2 : 1));
    painter.setBrush(kBox);
    painter.drawRect(box);
    painter.setFont(elementFont);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, QString::number(element + 1));
    painter.setFont(positionFont);
    painter.setPen(kPositionText);
    painter.drawText(QRectF(box.left(), box.top() - 12, BoxWidth + 20, 12),
                     Qt::AlignLeft | Qt::AlignBottom, QString::number(position + 1));
  }

  painter.setFont(PixelFont(13, true));
  painter.setPen(Qt::black);
  painter.drawText(area.adjusted(8, 4, -8, 0), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("L = ") + LengthText(Length_));
  if (!Layout_.FitsPlane) {
    painter.setFont(PixelFont(12));
    painter.setPen(kNote);
    painter.drawText(area.adjusted(8, 0, -8, -4), Qt::AlignLeft | Qt::AlignBottom, NotPlaneNote);
  }
  painter.restore();
}

std::optional<int> TPlacementDrawing::ElementAt(const QPointF& point) const {
  const std::vector<QPointF> centres = Centres(QRectF(rect()));
  // The last box drawn is on top.
  for (int position = Data_.Count - 1; position >= 0; --position) {
    const QPointF centre = centres[static_cast<std::size_t>(position)];
    if (std::abs(point.x() - centre.x()) <= BoxWidth / 2.0 &&
        std::abs(point.y() - centre.y()) <= BoxHeight / 2.0) {
      return ElementOn_[static_cast<std::size_t>(position)];
    }
  }
  return {};
}

QString TPlacementDrawing::ToolTipText(int element) const {
  const int n = Data_.Count;
  QString text = QStringLiteral("Элемент %1 на позиции %2")
                     .arg(element + 1)
                     .arg(Data_.PositionOf.at(static_cast<std::size_t>(element)) + 1);
  QStringList links;
  for (int other = 0; other < n; ++other) {
    if (other == element) continue;
    const std::int64_t count = Data_.Connections[static_cast<std::size_t>(element * n + other)] +
                               Data_.Connections[static_cast<std::size_t>(other * n + element)];
    if (count > 0) links << QStringLiteral("%1 (%2)").arg(other + 1).arg(count);
  }
  if (links.isEmpty()) return text + QStringLiteral("\nСвязей нет");
  text += QStringLiteral("\nСвязи с элементами (число):");
  for (qsizetype k = 0; k < links.size(); k += 8) {
    text += QLatin1Char('\n') + links.mid(k, 8).join(QStringLiteral(", "));
  }
  return text;
}

void TPlacementDrawing::SetHighlighted(std::optional<int> element) {
  if (Highlighted_ == element) return;
  Highlighted_ = element;
  update();
}

void TPlacementDrawing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter, QRectF(rect()));
}

void TPlacementDrawing::mouseMoveEvent(QMouseEvent* event) {
  SetHighlighted(ElementAt(event->position()));
  QWidget::mouseMoveEvent(event);
}

void TPlacementDrawing::leaveEvent(QEvent* event) {
  SetHighlighted({});
  QWidget::leaveEvent(event);
}

bool TPlacementDrawing::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const std::optional<int> element = ElementAt(help->pos());
    if (element) {
      QToolTip::showText(help->globalPos(), ToolTipText(*element), this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

QByteArray TPlacementDrawing::RenderPng(const QSize& size) const {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&image);
    Paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return bytes;
}

QByteArray TPlacementDrawing::RenderSvg(const QSize& size) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(QStringLiteral("Схема размещения"));
  {
    QPainter painter;
    if (!painter.begin(&generator)) return {};
    Paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  return bytes;
}

}  // namespace tolvane
