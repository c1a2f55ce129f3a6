#include "placement_drawing.h"

#include <QBuffer>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QSvgGenerator>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

#include "grid_binding.h"
#include "qap_instance.h"

namespace tolvane {

namespace {

// Room above the picture for L and under it for the note, and around the boxes.
constexpr double TopStrip = 22;
constexpr double NoteStrip = 22;
constexpr double Margin = 16;
// Widest connection line; the thinnest is 1 pixel.
constexpr double MaxLineWidth = 7;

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

QPointF TPlacementDrawing::PositionCentre(int position, const QRectF& area) const {
  const TFrame frame = FrameFor(area);
  const TPlanePoint& p = Layout_.Points.at(static_cast<std::size_t>(position));
  return frame.Offset + QPointF(p.X, p.Y) * frame.Scale;
}

void TPlacementDrawing::Paint(QPainter& painter, const QRectF& area) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(area, Qt::white);
  const int n = Data_.Count;
  const TFrame frame = FrameFor(area);
  std::vector<QPointF> centres(static_cast<std::size_t>(n));
  for (int position = 0; position < n; ++position) {
    const TPlanePoint& p = Layout_.Points[static_cast<std::size_t>(position)];
    centres[static_cast<std::size_t>(position)] = frame.Offset + QPointF(p.X, p.Y) * frame.Scale;
  }
  const auto at = [&](int element) {
    return centres[static_cast<std::size_t>(Data_.PositionOf[static_cast<std::size_t>(element)])];
  };

  // Connections, gathered by width so that each width is one call.
  const auto width = [this](std::int64_t count) {
    const double share = static_cast<double>(count) / static_cast<double>(MaxCount_);
    return std::round((1 + (MaxLineWidth - 1) * share) * 2) / 2;
  };
  std::map<double, QList<QLineF>> plain;
  std::map<double, QList<QLineF>> lit;
  for (const TConnection& c : Connections_) {
    const bool isLit = Highlighted_ && (c.A == *Highlighted_ || c.B == *Highlighted_);
    (isLit ? lit : plain)[width(c.Count)].append(QLineF(at(c.A), at(c.B)));
  }
  QColor plainColour = kLine;
  plainColour.setAlpha(Highlighted_ ? 45 : 150);
  for (const auto& [lineWidth, lines] : plain) {
    painter.setPen(QPen(plainColour, lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawLines(lines);
  }
  for (const auto& [lineWidth, lines] : lit) {
    painter.setPen(QPen(kHighlight, lineWidth + 1, Qt::SolidLine, Qt::RoundCap));
    painter.drawLines(lines);
  }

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
  const QRectF area(rect());
  // The last box drawn is on top.
  for (int position = Data_.Count - 1; position >= 0; --position) {
    const QPointF centre = PositionCentre(position, area);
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
