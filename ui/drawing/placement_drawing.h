// TPlacementDrawing: the picture of a placement. Each position is a small box at its point in
// the plane (from the distances alone) with the element placed there written inside; two
// elements with connections are joined by a line whose width grows with their count.
#pragma once

#include <QByteArray>
#include <QPainter>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "layout/plane_layout.h"

namespace tolvane {

// What is drawn: n, the connections C between elements and the distances D between positions
// (n x n, row-major, counted from 0), and the position of each element.
struct TDrawingData {
  int Count = 0;
  std::vector<std::int64_t> Connections;
  std::vector<std::int64_t> Distances;
  std::vector<int> PositionOf;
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

  // Throws std::invalid_argument when the sizes disagree or PositionOf is no placement.
  void SetData(TDrawingData data);
  const TDrawingData& Data() const { return Data_; }
  const TPlaneLayout& Layout() const { return Layout_; }
  // L of the placement: half of sum C[i][j] * D[p(i)][p(j)].
  double Length() const { return Length_; }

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

 protected:
  void paintEvent(QPaintEvent* event) override;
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

  TDrawingData Data_;
  TPlaneLayout Layout_;
  std::vector<int> ElementOn_;
  std::vector<TConnection> Connections_;
  std::int64_t MaxCount_ = 0;
  double Length_ = 0;
  std::optional<int> Highlighted_;
};

}  // namespace tolvane
