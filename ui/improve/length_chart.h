// A small chart of the best L against time, with the lower bound as a dashed line. Drawn with
// QPainter: one step line needs no chart library.
#pragma once

#include <QPointF>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <utility>

namespace tolvane {

class TLengthChart : public QWidget {
  Q_OBJECT

 public:
  explicit TLengthChart(QWidget* parent = nullptr);

  void Clear();
  // The best L at seconds; a point that repeats the last length only moves the line's end.
  void AddPoint(double seconds, double length);
  // The lower bound, drawn once known; NaN: none.
  void SetBound(double bound);

  // (seconds, length) points of the line, oldest first.
  const QVector<QPointF>& Points() const { return Points_; }
  double Bound() const { return Bound_; }
  // The lengths written at the top and the bottom of the axis, grouped as the dialog's figures
  // are; empty before the first point.
  QStringList LengthLabels() const;

  QSize sizeHint() const override { return {360, 120}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The lengths at the bottom and the top of the axis.
  std::pair<double, double> Range() const;

  QVector<QPointF> Points_;
  double Bound_;
};

}  // namespace tolvane
