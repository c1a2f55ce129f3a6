// TPlacementDrawing: the picture of a placement. Each position is a small box at its point in
// the plane (from the distances alone) with the element placed there written inside; two
// elements with connections are joined by a line whose width grows with their count.
#pragma once

#include <QAccessibleInterface>
#include <QByteArray>
#include <QMenu>
#include <QPainter>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "layout/plane_layout.h"
#include "problem/qap_instance.h"

namespace tolvane {

// What is drawn: n, the connections C between elements and the distances D between positions
// (n x n, row-major, counted from 0), and the position of each element.
struct TDrawingData {
  int Count = 0;
  std::vector<std::int64_t> Connections;
  std::vector<std::int64_t> Distances;
  std::vector<int> PositionOf;
  // Pinned[e]: element e is pinned where it sits (empty: nothing is).
  std::vector<bool> Pinned;
};

class TPlacementDrawing : public QWidget {
  Q_OBJECT

 public:
  // The note under a drawing that is only approximate.
  static const QString NotPlaneNote;
  // Box of a position, in pixels.
  static constexpr int BoxWidth = 30;
  static constexpr int BoxHeight = 20;

  explicit TPlacementDrawing(QWidget* parent = nullptr);
  ~TPlacementDrawing() override;

  // Throws std::invalid_argument when the sizes disagree or PositionOf is no placement.
  void SetData(TDrawingData data);
  const TDrawingData& Data() const { return Data_; }
  const TPlaneLayout& Layout() const { return Layout_; }
  // L of the placement: half of sum C[i][j] * D[p(i)][p(j)].
  double Length() const { return Length_; }
  // Twice L, exact.
  std::int64_t Objective() const { return Objective_; }
  // Twice L after elements a and b exchange positions (priced in O(n)).
  std::int64_t SwapObjective(int a, int b) const;
  bool IsPinned(int element) const;
  // True when D does not lie in a plane but C does: the file probably gave distances first,
  // and exchanging C and D is offered.
  bool OffersExchange() const { return OffersExchange_; }

  // Dragging: the element whose box is being dragged and the element under it, if any.
  std::optional<int> Dragged() const { return Dragged_; }
  std::optional<int> DropTarget() const { return DropTarget_; }
  // Keyboard: the position whose box is current, and the element chosen for an exchange.
  std::optional<int> Current() const { return Current_; }
  std::optional<int> Marked() const { return Marked_; }
  void SetCurrent(std::optional<int> position);
  // The last message to the user (a refused move), empty when none.
  const QString& Message() const { return Message_; }
  // What a screen reader says of position's box: «Элемент 3 на позиции 7, закреплён».
  QString BoxName(int position) const;
  // The box menu of element: «Закрепить» or «Открепить». The caller owns it.
  QMenu* BoxMenu(int element, QWidget* parent = nullptr);
  // Asks to exchange elements a and b, unless one is pinned (then says so).
  void RequestSwap(int a, int b);
  // The keys, for the tool tip and the README.
  static const QString KeysHelp;
  // Box of position in widget coordinates.
  QRectF BoxRect(int position) const;
  // For screen readers: each box is a child of the drawing's accessible interface, named by
  // BoxName; the interfaces are kept per position while the count stays.
  QAccessibleInterface* BoxAccessible(int position);

  // Paints the whole picture (connections, boxes, L, the note) into area.
  void Paint(QPainter& painter, const QRectF& area) const;
  // Centres of the positions' boxes when the picture fills area.
  std::vector<QPointF> Centres(const QRectF& area) const;
  // Centre of position's box when the picture fills area.
  QPointF PositionCentre(int position, const QRectF& area) const;
  // The element whose box is at point of the widget, if any.
  std::optional<int> ElementAt(const QPointF& point) const;
  // Element, position and connections of element (all numbered from 1).
  QString ToolTipText(int element) const;
  // The element whose connections are highlighted (the one under the mouse).
  std::optional<int> Highlighted() const { return Highlighted_; }

  // The picture of size as PNG or SVG bytes; empty when Qt could not encode it.
  QByteArray RenderPng(const QSize& size) const;
  QByteArray RenderSvg(const QSize& size) const;

 signals:
  // The user dropped element a's box on element b's (or chose both by keyboard).
  void SwapRequested(int a, int b);
  // The user pins element where it sits, or lets it go.
  void PinRequested(int element, bool pinned);
  void MessageChanged(const QString& message);
  // New data was set.
  void DataChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct TConnection {
    int A = 0;
    int B = 0;
    std::int64_t Count = 0;
  };
  // Where the points go in area: scale and offset, so that every box fits.
  struct TFrame {
    double Scale = 1;
    QPointF Offset;
  };
  TFrame FrameFor(const QRectF& area) const;
  QRectF DrawingArea(const QRectF& area) const;
  void SetHighlighted(std::optional<int> element);
  void SetMessage(const QString& message);
  // The element whose box sits at position.
  int ElementOn(int position) const { return ElementOn_[static_cast<std::size_t>(position)]; }
  // The nearest box from the current one in the direction (dx, dy).
  std::optional<int> NextPosition(int dx, int dy) const;
  // The text at the top: L, and while an exchange is being chosen, L after it.
  QString LengthLine() const;
  // The layers of Paint, bottom up: the connections, the boxes, the box being dragged, and L
  // with the note.
  void PaintConnections(QPainter& painter, const QRectF& area,
                        const std::vector<QPointF>& centres) const;
  void PaintBoxes(QPainter& painter, const std::vector<QPointF>& centres) const;
  void PaintDragged(QPainter& painter) const;
  void PaintCaptions(QPainter& painter, const QRectF& area) const;

  TDrawingData Data_;
  TQapInstance Instance_;
  std::int64_t Objective_ = 0;
  bool OffersExchange_ = false;
  std::optional<int> Dragged_;
  std::optional<int> DropTarget_;
  QPointF DragPoint_;
  std::optional<int> Current_;
  std::optional<int> Marked_;
  QString Message_;
  // Ids of the boxes' accessible interfaces, by position (0: none yet).
  std::vector<unsigned> BoxAccessibles_;
  void DropBoxAccessibles();
  TPlaneLayout Layout_;
  std::vector<int> ElementOn_;
  std::vector<TConnection> Connections_;
  std::int64_t MaxCount_ = 0;
  double Length_ = 0;
  std::optional<int> Highlighted_;
};

}  // namespace tolvane
