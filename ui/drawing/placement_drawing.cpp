/*
 * Turns a placement into a picture and the user's gestures into requests. SetData checks the
 * matrices, lays out the positions and keeps what the rest reads: the inverse placement, the
 * joined pairs and the objective. Painting, hit testing and the arrow keys take their box centres
 * from Centres, so what is drawn and what is clicked agree. Mouse and keyboard both end in
 * RequestSwap or PinRequested, which only emit signals. The placement shown changes when the
 * listener calls SetData again, and that call also drops a drag or a mark in progress.
 */
#include "drawing/placement_drawing.h"

#include <QAccessible>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSvgGenerator>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "common/number_text.h"
#include "drawing/drawing_accessible.h"
#include "drawing/line_raster.h"
#include "problem/qap_instance.h"
#include "problem/row_labels.h"

namespace tolvane {

namespace {

// Room above the picture for L and under it for the note, and around the boxes.
constexpr double TopStrip = 22;
// Taken from the drawing area only when the layout does not fit the plane; see DrawingArea.
constexpr double NoteStrip = 22;
constexpr double Margin = 16;
// Widest connection line; the thinnest is 1 pixel. Past ManyConnections lines, the widest is
// narrower (down to MinMaxLineWidth), or the drawing turns into a solid patch of ink.
constexpr double MaxLineWidth = 7;
constexpr double MinMaxLineWidth = 3;
// Worked through in PaintConnections: up to 200 lines the widest is 7, 800 lines give 7 * sqrt(200
// / 800) = 3.5, and from 1089 lines on the lower bound of 3 holds.
constexpr double ManyConnections = 200;

const QColor kLine(60, 100, 160);
const QColor kHighlight(215, 85, 20);
const QColor kBox(255, 250, 222);
const QColor kBoxBorder(70, 70, 70);
const QColor kPositionText(110, 110, 110);
const QColor kNote(170, 30, 30);
// A pinned box: another fill, a dark double border and a red pin head in its corner.
const QColor kPinnedBox(214, 226, 240);
const QColor kPin(200, 30, 30);
const QColor kMarked(30, 140, 60);

// Sizes are in pixels, not points, because the boxes are fixed in pixels too: the text then fits
// them whatever the device's resolution. The style hint picks a sans-serif face where the named
// family is not installed.
QFont PixelFont(int pixels, bool bold = false) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// A pinned box's marks: a double border, and a pin head on the top right corner with its
// needle into the box.
void DrawPin(QPainter& painter, const QRectF& box) {
  // The outer border and the fill are already there from PaintBoxes; this adds the inner border,
  // so the brush must be off or it would paint over the fill.
  painter.setPen(QPen(kBoxBorder, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(box.adjusted(2.5, 2.5, -2.5, -2.5));
  painter.setPen(QPen(kPin.darker(150), 1.5));
  // The needle goes first, so that the head drawn after it covers its upper end.
  painter.drawLine(box.topRight() + QPointF(0, 0), box.topRight() + QPointF(-5, 5));
  painter.setPen(QPen(Qt::white, 1));
  painter.setBrush(kPin);
  painter.drawEllipse(box.topRight() + QPointF(1.5, -1.5), 4.5, 4.5);
}

}  // namespace

const QString TPlacementDrawing::NotPlaneNote =
    QStringLiteral("Расстояния не укладываются на плоскость, схема приблизительная");

const QString TPlacementDrawing::KeysHelp = QStringLiteral(
    "Перетащите элемент на другую позицию, чтобы поменять два элемента местами.\n"
    "Клавиатура: стрелки выбирают позицию, Enter или пробел отмечает элемент, Enter на "
    "другом меняет их местами, Esc отменяет; З (P) закрепляет или открепляет элемент.");

TPlacementDrawing::TPlacementDrawing(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events come only while a button is held, and the highlight could not
  // follow a hovering pointer.
  setMouseTracking(true);
  setMinimumSize(240, 200);
  // Qt then skips clearing the background, which relies on Paint filling the whole area with white
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Схема размещения"));
  // Has to come before the query below, which would otherwise not reach the factory.
  InstallDrawingAccessibleFactory();
  // With accessibility on, QWidget's constructor has already made a plain interface for this
  // widget (before it was a drawing): let the factory make the list instead.
  if (QAccessible::isActive()) {
    // The role tells the two apart: an interface that is already a list is kept, anything else is
    // deleted so that the next query builds a new one.
    QAccessibleInterface* early = QAccessible::queryAccessibleInterface(this);
    if (early != nullptr && early->role() != QAccessible::List) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
    }
  }
}

// The boxes' interfaces were made with a pointer to this widget, so they are removed from
// QAccessible's registry while it still exists.
TPlacementDrawing::~TPlacementDrawing() { DropBoxAccessibles(); }

// Id 0 marks a position whose interface was not asked for yet, so there is nothing to delete.
// Clearing the ids makes BoxAccessible register new interfaces when next asked.
void TPlacementDrawing::DropBoxAccessibles() {
  for (unsigned id : BoxAccessibles_) {
    if (id != 0) QAccessible::deleteAccessibleInterface(id);
  }
  BoxAccessibles_.clear();
}

// Makes the interface of a box on first request and returns the registered one afterwards. A
// position out of range gives null.
QAccessibleInterface* TPlacementDrawing::BoxAccessible(int position) {
  if (position < 0 || position >= Data_.Count) return nullptr;
  // Adds zeros for positions not seen yet and keeps the ids already there; SetData empties the
  // list when the count changes, so no id outlives its position.
  BoxAccessibles_.resize(static_cast<std::size_t>(Data_.Count), 0);
  unsigned& id = BoxAccessibles_[static_cast<std::size_t>(position)];
  if (id == 0) id = QAccessible::registerAccessibleInterface(NewBoxAccessible(this, position));
  return QAccessible::accessibleInterface(id);
}

// Position must be in range, or PositionCentre throws std::out_of_range.
QRectF TPlacementDrawing::BoxRect(int position) const {
  const QPointF centre = PositionCentre(position, QRectF(rect()));
  return QRectF(centre.x() - BoxWidth / 2.0, centre.y() - BoxHeight / 2.0, BoxWidth, BoxHeight);
}

void TPlacementDrawing::SetData(TDrawingData given) {
  const int n = given.Count;
  // A negative n is raised to 0 before the conversion, so the product is 0 rather than something
  // huge; the check below then refuses it.
  const auto cells = static_cast<std::size_t>(std::max(n, 0)) * static_cast<std::size_t>(n);
  if (n < 0 || given.Connections.size() != cells || given.Distances.size() != cells ||
      given.PositionOf.size() != static_cast<std::size_t>(n)) {
    throw std::invalid_argument("drawing data of " + std::to_string(n) +
                                " elements has matrices or a placement of another size");
  }
  // The inverse of PositionOf, with -1 for a free position: {2, 0, 1} gives {1, 2, 0}. As n
  // elements each take a different position out of n, no -1 is left at the end, and ElementOn can
  // be used without a check for an empty position.
  std::vector<int> elementOn(static_cast<std::size_t>(n), -1);
  for (int element = 0; element < n; ++element) {
    const int position = given.PositionOf[static_cast<std::size_t>(element)];
    if (position < 0 || position >= n || elementOn[static_cast<std::size_t>(position)] >= 0) {
      throw std::invalid_argument("drawing data: element " + std::to_string(element + 1) +
                                  " has no position of its own");
    }
    elementOn[static_cast<std::size_t>(position)] = element;
  }
  // Only the distances go in, not the placement: the boxes stand for positions, and an exchange
  // changes the numbers written in them.
  Layout_ = LayOutPositions(n, given.Distances);
  Connections_.clear();
  MaxCount_ = 0;
  // Each unordered pair is visited once and its two directions are added: C[0][1] = 3 and C[1][0]
  // = 2 make one line of count 5. The diagonal is left out.
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) {
      const std::int64_t count = given.Connections[static_cast<std::size_t>(a * n + b)] +
                                 given.Connections[static_cast<std::size_t>(b * n + a)];
      // Leaving out pairs without connections also keeps MaxCount_ above 0 whenever there is a
      // line, and PaintConnections divides by it.
      if (count <= 0) continue;
      Connections_.push_back({a, b, count});
      MaxCount_ = std::max(MaxCount_, count);
    }
  }
  if (!given.Pinned.empty() && given.Pinned.size() != static_cast<std::size_t>(n))
    throw std::invalid_argument("drawing data: pins of another size");
  // An empty list becomes n times false, so from here on there is one flag for each element.
  given.Pinned.resize(static_cast<std::size_t>(n), false);
  Instance_.Size = n;
  // Copied, not moved: Data_ takes the same matrices below, and Instance_ needs its own to price
  // exchanges later.
  Instance_.Connections = given.Connections;
  Instance_.Distances = given.Distances;
  Objective_ = n > 0 ? QapObjective(Instance_, given.PositionOf) : 0;
  Length_ = n > 0 ? QapLength(Instance_, given.PositionOf) : 0;
  // C lies in a plane where D does not: distances came first, most likely.
  OffersExchange_ = !Layout_.FitsPlane &&
                    std::any_of(given.Connections.begin(), given.Connections.end(),
                                [](std::int64_t c) { return c != 0; }) &&
                    LayOutPositions(n, given.Connections).FitsPlane;
  // Interfaces are bound to positions, not elements, so they stay valid through an exchange and
  // are dropped only when the number of positions differs.
  if (static_cast<std::size_t>(n) != BoxAccessibles_.size()) DropBoxAccessibles();
  ElementOn_ = std::move(elementOn);
  Data_ = std::move(given);
  // A note on a refused move belongs to that moment: every later command redraws.
  if (!Message_.isEmpty()) SetMessage({});
  if (Highlighted_ && *Highlighted_ >= n) Highlighted_.reset();
  // A drag or a choice made on the data before would name other boxes now.
  Dragged_.reset();
  DropTarget_.reset();
  Marked_.reset();
  // Current_ is a position, so it still makes sense after an exchange and is kept; Marked_ and
  // Dragged_ are elements and were cleared above.
  if (Current_ && *Current_ >= n) Current_.reset();
  update();
  // Sent last, so that a listener reading Data(), Layout() or Objective() finds them all renewed.
  emit DataChanged();
}

// Adds the change to the stored total instead of summing everything again. This holds because
// SetData sets Objective_ and PositionOf together. The result is twice L, like Objective_.
std::int64_t TPlacementDrawing::SwapObjective(int a, int b) const {
  return Objective_ + QapSwapDelta(Instance_, Data_.PositionOf, a, b);
}

// An element out of range counts as not pinned, as does every element before the first SetData,
// when the list is empty.
bool TPlacementDrawing::IsPinned(int element) const {
  return element >= 0 && static_cast<std::size_t>(element) < Data_.Pinned.size() &&
         Data_.Pinned[static_cast<std::size_t>(element)];
}

// Position must be in range, since ElementOn does not check it; SetCurrent does so before it calls
// this.
QString TPlacementDrawing::BoxName(int position) const {
  const int element = ElementOn(position);
  return QStringLiteral("Элемент %1 на позиции %2%3")
      .arg(element + 1)
      .arg(position + 1)
      .arg(IsPinned(element) ? QStringLiteral(", закреплён") : QString());
}

// An empty message withdraws the one before, and listeners are told of that through the same
// signal.
void TPlacementDrawing::SetMessage(const QString& message) {
  Message_ = message;
  emit MessageChanged(message);
}

// The single way to an exchange for both mouse and keyboard, so the rule that a pinned element
// stays put is kept in one place. Nothing moves here: either a message says which element is
// pinned, naming a when both are, or the signal goes out.
void TPlacementDrawing::RequestSwap(int a, int b) {
  if (a == b) return;
  for (int element : {a, b}) {
    if (IsPinned(element)) {
      SetMessage(QStringLiteral("Элемент %1 закреплён на позиции %2: его нельзя переместить.")
                     .arg(element + 1)
                     .arg(Data_.PositionOf[static_cast<std::size_t>(element)] + 1));
      return;
    }
  }
  // Cleared before the signal: mouseReleaseEvent looks at Message_ after this call to learn
  // whether the exchange was refused.
  SetMessage({});
  emit SwapRequested(a, b);
}

// The pinned state is read once, when the menu is made, and captured by the action, so what is
// requested matches the label the user saw.
QMenu* TPlacementDrawing::BoxMenu(int element, QWidget* parent) {
  auto* menu = new QMenu(parent);
  const bool pinned = IsPinned(element);
  QAction* pin =
      menu->addAction(pinned ? QStringLiteral("Открепить") : QStringLiteral("Закрепить"));
  // Shows the key beside the text; in the drawing itself keyPressEvent answers to it.
  pin->setShortcut(QKeySequence(Qt::Key_P));
  connect(pin, &QAction::triggered, this,
          [this, element, pinned] { emit PinRequested(element, !pinned); });
  return menu;
}

// A position out of range means none. Setting the same position again does nothing, so a screen
// reader does not hear the box announced twice.
void TPlacementDrawing::SetCurrent(std::optional<int> position) {
  if (position && (*position < 0 || *position >= Data_.Count)) position.reset();
  if (Current_ == position) return;
  Current_ = position;
  setAccessibleDescription(Current_ ? BoxName(*Current_) : QString());
  // Without the focus test, a change made from elsewhere would draw a screen reader away from the
  // widget the user is in.
  if (QAccessible::isActive() && Current_ && hasFocus()) {
    QAccessibleEvent event(BoxAccessible(*Current_), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
  update();
}

// Scores the boxes ahead by distance along the arrow plus twice the distance off it, and takes the
// lowest. Going right, a box at (100, 0) scores 100 and one at (40, 40) scores 40 + 2 * 40 = 120,
// so the farther one straight ahead wins. With no current box the first one is chosen.
std::optional<int> TPlacementDrawing::NextPosition(int dx, int dy) const {
  if (Data_.Count == 0) return {};
  if (!Current_) return 0;
  const std::vector<QPointF> centres = Centres(QRectF(rect()));
  const QPointF from = centres[static_cast<std::size_t>(*Current_)];
  std::optional<int> best;
  double bestScore = std::numeric_limits<double>::max();
  for (int position = 0; position < Data_.Count; ++position) {
    const QPointF to = centres[static_cast<std::size_t>(position)] - from;
    // One of dx and dy is 0 and the other 1 or -1, so these two products are plain pixel distances
    // along the arrow and across it.
    const double along = to.x() * dx + to.y() * dy;
    const double across = std::abs(to.x() * dy - to.y() * dx);
    // Half a pixel of tolerance, so that boxes in the same row or column are not taken as ahead
    // because of rounding.
    if (position == *Current_ || along <= 0.5) continue;
    // Straight ahead first: what lies off the line counts double.
    const double score = along + 2 * across;
    // The strict comparison leaves a tie to the lower position.
    if (score < bestScore) {
      bestScore = score;
      best = position;
    }
  }
  // At the edge of the picture nothing lies ahead and the current box stays; SetCurrent then sees
  // no change.
  return best ? best : Current_;
}

// A drag decides the pair if there is one, otherwise the marked element and the one in the current
// box. The price after the exchange appears only for two different elements of which neither is
// pinned.
QString TPlacementDrawing::LengthLine() const {
  QString line = QStringLiteral("L = ") + ObjectiveLengthText(Objective_);
  std::optional<int> a = Dragged_;
  std::optional<int> b = DropTarget_;
  if (!a && Marked_ && Current_) {
    a = Marked_;
    b = ElementOn(*Current_);
  }
  if (a && b && *a != *b) {
    if (IsPinned(*a) || IsPinned(*b)) {
      line += QStringLiteral("   (элемент %1 закреплён)").arg((IsPinned(*b) ? *b : *a) + 1);
    } else {
      line += QStringLiteral("   после обмена %1 и %2: L = %3")
                  .arg(*a + 1)
                  .arg(*b + 1)
                  .arg(ObjectiveLengthText(SwapObjective(*a, *b)));
    }
  }
  return line;
}

// The area for the centres of the boxes, not their edges, hence the half box on each side. An area
// of 300 x 200 without the note leaves x from 31 to 269 and y from 48 to 174; with the note, y
// ends at 152.
QRectF TPlacementDrawing::DrawingArea(const QRectF& area) const {
  const double bottom = Layout_.FitsPlane ? 0 : NoteStrip;
  return area.adjusted(Margin + BoxWidth / 2.0, TopStrip + Margin + BoxHeight / 2.0,
                       -(Margin + BoxWidth / 2.0), -(bottom + Margin + BoxHeight / 2.0));
}

// One scale serves both axes, so distances in the picture keep their proportions. Points spanning
// 2 x 1 in an inner area of 238 x 126 get min(119, 126) = 119.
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
  // With no points the bounds still hold their starting extremes, so the default frame is returned
  // before they are used.
  if (Layout_.Points.empty()) return frame;
  const double width = maxX - minX;
  const double height = maxY - minY;
  const double infinite = std::numeric_limits<double>::infinity();
  // Points on a horizontal or vertical line have no extent on one axis; infinity there leaves the
  // choice to the other. An inner area of negative size counts as 0, so the picture shrinks to a
  // point instead of turning over.
  const double scale = std::min(width > 0 ? std::max(inner.width(), 0.0) / width : infinite,
                                height > 0 ? std::max(inner.height(), 0.0) / height : infinite);
  // Still infinite when all points coincide: with scale 0 they all land in the middle of the area.
  frame.Scale = std::isfinite(scale) ? scale : 0;
  const QPointF middle((minX + maxX) / 2, (minY + maxY) / 2);
  frame.Offset = inner.center() - middle * frame.Scale;
  return frame;
}

// Worked out anew on each call from Layout_ and area, so a resized widget needs no bookkeeping.
// Callers that need many centres should call this once and keep the result, as Paint does.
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
  // Moving one pair may push a box onto a third, and the clamping below may push it back, so
  // several rounds are needed; in an area too small for all boxes they would not end without the
  // limit.
  for (int round = 0; round < 40; ++round) {
    bool moved = false;
    for (std::size_t i = 0; i < centres.size(); ++i) {
      for (std::size_t j = i + 1; j < centres.size(); ++j) {
        const QPointF apart = centres[j] - centres[i];
        // Centres 20 apart in x and 5 in y overlap by 30 + 4 - 20 = 14 and 20 + 12 - 5 = 27. A
        // pair needs pushing only when both values are positive.
        const double overlapX = BoxWidth + GapX - std::abs(apart.x());
        const double overlapY = BoxHeight + GapY - std::abs(apart.y());
        if (overlapX <= 0 || overlapY <= 0) continue;
        moved = true;
        // Overlaps are compared as shares of the box's size: 14 / 30 is less than 27 / 20, so that
        // pair moves along x, 7 pixels each way. Coinciding centres count as a positive offset, so
        // they separate too: i goes left and j right.
        const QPointF push = overlapX / BoxWidth < overlapY / BoxHeight
                                 ? QPointF(apart.x() < 0 ? -overlapX : overlapX, 0)
                                 : QPointF(0, apart.y() < 0 ? -overlapY : overlapY);
        centres[i] -= push / 2;
        centres[j] += push / 2;
      }
    }
    for (QPointF& c : centres) {
      // In a very small area the right edge may lie left of the left one, and std::clamp requires
      // its bounds in order; the inner max sees to that.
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

// Serves the widget, PNG and SVG alike. The boxes keep their pixel size in any area; only the
// distances between them scale. The centres are computed once and handed on, so that lines end
// under their boxes, which are painted after them.
void TPlacementDrawing::Paint(QPainter& painter, const QRectF& area) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(area, Qt::white);
  const std::vector<QPointF> centres = Centres(area);
  PaintConnections(painter, area, centres);
  PaintBoxes(painter, centres);
  PaintDragged(painter);
  PaintCaptions(painter, area);
  painter.restore();
}

void TPlacementDrawing::PaintConnections(QPainter& painter, const QRectF& area,
                                         const std::vector<QPointF>& centres) const {
  // Connections name elements while centres go by position, so the way leads through PositionOf.
  const auto at = [&](int element) {
    return centres[static_cast<std::size_t>(Data_.PositionOf[static_cast<std::size_t>(element)])];
  };
  // The plain ones first, those of the highlighted element on top.
  const double widest = std::clamp(
      MaxLineWidth * std::sqrt(ManyConnections /
                               std::max<double>(1, static_cast<double>(Connections_.size()))),
      MinMaxLineWidth, MaxLineWidth);
  // Runs from just over 1 pixel to widest: with widest 7 and a largest count of 10, a count of 5
  // gives 1 + 6 * 0.5 = 4.
  const auto width = [this, widest](std::int64_t count) {
    const double share = static_cast<double>(count) / static_cast<double>(MaxCount_);
    return 1 + (widest - 1) * share;
  };
  QColor plainColour = kLine;
  // The plain lines fade while an element is highlighted, so that its own stand out. All of them
  // share this one colour, which DrawLines depends on.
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
}

void TPlacementDrawing::PaintBoxes(QPainter& painter, const std::vector<QPointF>& centres) const {
  // The element inside, the position's number above the box's left corner on a plate of its
  // own, so no line runs through it.
  const QFont elementFont = PixelFont(12, true);
  const QFont positionFont = PixelFont(9);
  const QFontMetricsF positionMetrics(positionFont);
  const std::optional<int> dropElement = DropTarget_;
  for (int position = 0; position < Data_.Count; ++position) {
    const int element = ElementOn(position);
    const QPointF centre = centres[static_cast<std::size_t>(position)];
    const QRectF box(centre.x() - BoxWidth / 2.0, centre.y() - BoxHeight / 2.0, BoxWidth,
                     BoxHeight);
    // An empty optional equals no element, so nothing is lit when there is neither a highlight nor
    // a drop target.
    const bool isLit = Highlighted_ == element || dropElement == element;
    const bool pinned = IsPinned(element);
    const bool marked = Marked_ == element;
    // Being lit outranks being marked, and both outrank the pinned border; a pinned box still
    // shows its own fill and pin.
    QPen border(isLit ? kHighlight : (marked ? kMarked : kBoxBorder),
                isLit || marked ? 2.5 : (pinned ? 2 : 1));
    painter.setPen(border);
    painter.setBrush(pinned ? kPinnedBox : kBox);
    painter.drawRect(box);
    if (pinned) DrawPin(painter, box);
    // Shown only with the focus, as the keys work only then; focusInEvent repaints for this
    // reason.
    if (Current_ == position && hasFocus()) {
      painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(box.adjusted(-3, -3, 3, 3));
    }
    // Pen and brush are set again for each part, because the pin and the dashed frame above leave
    // theirs behind.
    painter.setFont(elementFont);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, QString::number(element + 1));
    const QString number = QString::number(position + 1);
    // Starts 12 pixels above the box, the room that GapY in Centres keeps free, and grows with the
    // number's digits.
    const QRectF plate(box.left(), box.top() - 12, positionMetrics.horizontalAdvance(number) + 4,
                       11);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRoundedRect(plate, 2, 2);
    painter.setFont(positionFont);
    painter.setPen(kPositionText);
    painter.drawText(plate, Qt::AlignCenter, number);
  }
}

void TPlacementDrawing::PaintDragged(QPainter& painter) const {
  // The dragged box follows the pointer, below and to the right of it, so the box it would
  // exchange with stays in sight.
  if (!Dragged_ || DragPoint_ == QPointF()) return;
  const QRectF box(DragPoint_.x() + 6, DragPoint_.y() + 8, BoxWidth, BoxHeight);
  painter.setPen(QPen(kHighlight, 2, Qt::DashLine));
  painter.setBrush(QColor(255, 250, 222, 200));
  painter.drawRect(box);
  painter.setFont(PixelFont(12, true));
  painter.setPen(Qt::black);
  painter.drawText(box, Qt::AlignCenter, QString::number(*Dragged_ + 1));
}

void TPlacementDrawing::PaintCaptions(QPainter& painter, const QRectF& area) const {
  painter.setFont(PixelFont(13, true));
  painter.setPen(Qt::black);
  // Stands in the strip at the top that DrawingArea leaves free of boxes.
  painter.drawText(area.adjusted(8, 4, -8, 0), Qt::AlignLeft | Qt::AlignTop, LengthLine());
  if (!Layout_.FitsPlane) {
    painter.setFont(PixelFont(12));
    painter.setPen(kNote);
    painter.drawText(area.adjusted(8, 0, -8, -4), Qt::AlignLeft | Qt::AlignBottom, NotPlaneNote);
  }
}

// Tests the box itself with its edges, not the number plate above it.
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

// Throws std::out_of_range for an element outside the placement. Each link reads as other: there +
// back = sum, so "3: 2 + 1 = 3" means 2 connections to element 3 and 1 from it.
QString TPlacementDrawing::ToolTipText(int element) const {
  const int n = Data_.Count;
  QString text = QStringLiteral("Элемент %1 на позиции %2")
                     .arg(element + 1)
                     .arg(Data_.PositionOf.at(static_cast<std::size_t>(element)) + 1);
  if (IsPinned(element)) text += QStringLiteral(", закреплён");
  QStringList links;
  for (int other = 0; other < n; ++other) {
    if (other == element) continue;
    const std::int64_t there = Data_.Connections[static_cast<std::size_t>(element * n + other)];
    const std::int64_t back = Data_.Connections[static_cast<std::size_t>(other * n + element)];
    if (there + back > 0)
      links << QStringLiteral("%1: %2 + %3 = %4")
                   .arg(other + 1)
                   .arg(there)
                   .arg(back)
                   .arg(there + back);
  }
  if (links.isEmpty()) return text + QStringLiteral("\nСвязей нет");
  // Both directions and their sum, which the line's width shows.
  text += QStringLiteral("\nСвязи с элементом j: C[%1][j] + C[j][%1] = всего").arg(element + 1);
  // Four links to a row; mid stops at the end of the list, so ten links give rows of 4, 4 and 2.
  for (qsizetype k = 0; k < links.size(); k += 4) {
    text += QLatin1Char('\n') + links.mid(k, 4).join(QStringLiteral(", "));
  }
  return text;
}

void TPlacementDrawing::SetHighlighted(std::optional<int> element) {
  // Mouse moves arrive in great number; repainting only on a change keeps them cheap.
  if (Highlighted_ == element) return;
  Highlighted_ = element;
  update();
}

void TPlacementDrawing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter, QRectF(rect()));
}

void TPlacementDrawing::mouseMoveEvent(QMouseEvent* event) {
  const std::optional<int> under = ElementAt(event->position());
  if (Dragged_) {
    DragPoint_ = event->position();
    // The dragged element's own box is no target, so LengthLine shows no exchange while the
    // pointer is still over it.
    DropTarget_ = under == Dragged_ ? std::nullopt : under;
    update();
  }
  SetHighlighted(under);
  QWidget::mouseMoveEvent(event);
}

void TPlacementDrawing::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Each press starts afresh: an earlier note is gone.
  if (!Message_.isEmpty()) SetMessage({});
  const std::optional<int> element = ElementAt(event->position());
  if (!element) return;
  // The clicked box becomes the current one, so the arrow keys go on from there.
  SetCurrent(Data_.PositionOf[static_cast<std::size_t>(*element)]);
  // A pinned element does not start a drag; the user is told at the press, not after the drop.
  if (IsPinned(*element)) {
    SetMessage(QStringLiteral("Элемент %1 закреплён на позиции %2: его нельзя переместить.")
                   .arg(*element + 1)
                   .arg(Data_.PositionOf[static_cast<std::size_t>(*element)] + 1));
    QToolTip::showText(event->globalPosition().toPoint(), Message_, this);
    return;
  }
  Dragged_ = element;
  DropTarget_.reset();
  // A null point means the pointer has not moved yet: PaintDragged then draws nothing, and a plain
  // click shows no floating box.
  DragPoint_ = QPointF();
  update();
}

void TPlacementDrawing::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !Dragged_) return QWidget::mouseReleaseEvent(event);
  const int dragged = *Dragged_;
  const std::optional<int> target = ElementAt(event->position());
  // The drag ends before the exchange is requested, because the listener may call SetData and
  // repaint within the signal. The element was copied above for that.
  Dragged_.reset();
  DropTarget_.reset();
  update();
  // A drop on empty space or on its own box cancels without a message.
  if (target && *target != dragged) {
    RequestSwap(dragged, *target);
    if (!Message_.isEmpty()) QToolTip::showText(event->globalPosition().toPoint(), Message_, this);
  }
}

void TPlacementDrawing::contextMenuEvent(QContextMenuEvent* event) {
  std::optional<int> element;
  QPoint at = event->globalPos();
  // The menu key acts on the current box and opens the menu at its centre, since the pointer may
  // be anywhere; a click acts on the box under it.
  if (event->reason() == QContextMenuEvent::Keyboard && Current_) {
    element = ElementOn(*Current_);
    at = mapToGlobal(PositionCentre(*Current_, QRectF(rect())).toPoint());
  } else {
    element = ElementAt(event->pos());
    if (element) SetCurrent(Data_.PositionOf[static_cast<std::size_t>(*element)]);
  }
  if (!element) return;
  // A child of the window, not of the drawing, whose accessible children are its boxes.
  QMenu* menu = BoxMenu(*element, window());
  // popup returns at once, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(at);
}

void TPlacementDrawing::focusInEvent(QFocusEvent* event) {
  // Coming in by Tab, the user needs a current box for the arrows to start from.
  if (!Current_ && Data_.Count > 0) SetCurrent(0);
  QWidget::focusInEvent(event);
  update();
}

void TPlacementDrawing::keyPressEvent(QKeyEvent* event) {
  if (!Message_.isEmpty()) SetMessage({});
  const auto step = [this](int dx, int dy) { SetCurrent(NextPosition(dx, dy)); };
  switch (event->key()) {
    case Qt::Key_Left:
      return step(-1, 0);
    case Qt::Key_Right:
      return step(1, 0);
    case Qt::Key_Up:
      return step(0, -1);
    case Qt::Key_Down:
      return step(0, 1);
    case Qt::Key_Escape:
      // With nothing to cancel, Escape is passed on, so that a parent can make use of it.
      if (!Marked_ && !Dragged_) return QWidget::keyPressEvent(event);
      Marked_.reset();
      Dragged_.reset();
      DropTarget_.reset();
      update();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
      if (!Current_) return SetCurrent(0);
      const int element = ElementOn(*Current_);
      // The first press marks the element in the current box, a second on the same box takes the
      // mark off, and one on another box asks for the exchange.
      if (!Marked_ || *Marked_ == element) {
        Marked_ = Marked_ ? std::nullopt : std::optional<int>(element);
        update();
        return;
      }
      const int marked = *Marked_;
      // Cleared before the request, so the mark is gone even if a pin refuses the exchange.
      Marked_.reset();
      update();
      RequestSwap(marked, element);
      return;
    }
    default:
      break;
  }
  // The pin key: P, or З where it sits on a Russian layout.
  const QString text = event->text().toLower();
  if (Current_ &&
      (event->key() == Qt::Key_P || text == QStringLiteral("з") || text == QStringLiteral("p"))) {
    const int element = ElementOn(*Current_);
    // Only asks: the box changes its look when new data arrives through SetData.
    emit PinRequested(element, !IsPinned(element));
    return;
  }
  QWidget::keyPressEvent(event);
}

// No move events come from outside the widget, so the highlight would stay on without this.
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
    } else if (!Message_.isEmpty()) {
      QToolTip::showText(help->globalPos(), Message_ + QLatin1Char('\n') + KeysHelp, this);
    } else {
      QToolTip::showText(help->globalPos(), KeysHelp, this);
    }
    // True tells Qt the tool tip event is dealt with, so the widget's default handling is skipped.
    return true;
  }
  return QWidget::event(event);
}

QByteArray TPlacementDrawing::RenderPng(const QSize& size) const {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  {
    // The new image holds no defined pixels; Paint's white fill covers them. The inner scope ends
    // the painter before the image is saved.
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
  // The view box equals the size, so one unit of the drawing is one pixel and the fixed box sizes
  // hold.
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(QStringLiteral("Схема размещения"));
  {
    // The painter must end before bytes is returned, as the generator completes the document only
    // then; the inner scope takes care of it.
    QPainter painter;
    if (!painter.begin(&generator)) return {};
    Paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  return bytes;
}

}  // namespace tolvane
