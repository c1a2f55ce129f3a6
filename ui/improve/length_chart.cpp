#include "improve/length_chart.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "common/number_text.h"

namespace tolvane {

TLengthChart::TLengthChart(QWidget* parent)
    : QWidget(parent), Bound_(std::numeric_limits<double>::quiet_NaN()) {
  setMinimumSize(200, 80);
  setAccessibleName(QStringLiteral("График лучшей L"));
}

void TLengthChart::Clear() {
  Points_.clear();
  Bound_ = std::numeric_limits<double>::quiet_NaN();
  update();
}

void TLengthChart::AddPoint(double seconds, double length) {
  if (!Points_.isEmpty() && Points_.back().y() == length && Points_.size() >= 2 &&
      Points_[Points_.size() - 2].y() == length) {
    Points_.back().setX(seconds);  // a flat stretch grows instead of piling up points
  } else {
    Points_.append(QPointF(seconds, length));
  }
  update();
}

void TLengthChart::SetBound(double bound) {
  Bound_ = bound;
  update();
}

std::pair<double, double> TLengthChart::Range() const {
  double low = Points_.front().y();
  double high = low;
  for (const QPointF& p : Points_) {
    low = std::min(low, p.y());
    high = std::max(high, p.y());
  }
  if (std::isfinite(Bound_)) low = std::min(low, Bound_);
  if (high <= low) high = low + 1;
  return {low, high};
}

QStringList TLengthChart::LengthLabels() const {
  if (Points_.isEmpty()) return {};
  const auto [low, high] = Range();
  // Every length here is half a whole objective.
  return {GroupedObjectiveLengthText(std::llround(2 * high)),
          GroupedObjectiveLengthText(std::llround(2 * low))};
}

void TLengthChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (Points_.isEmpty()) return;

  // Plain variables rather than a structured binding: the lambda below captures them.
  const std::pair<double, double> range = Range();
  const double low = range.first;
  const double high = range.second;
  const bool hasBound = std::isfinite(Bound_);
  const double right = std::max(Points_.back().x(), 1e-3);

  const QFontMetrics metrics = fontMetrics();
  const QStringList labels = LengthLabels();
  const QString& highText = labels[0];
  const QString& lowText = labels[1];
  const int margin = 4;
  const int labelWidth =
      std::max(metrics.horizontalAdvance(highText), metrics.horizontalAdvance(lowText));
  // Lengths on the left, the time below.
  const QRectF plot(margin + labelWidth + margin, margin + metrics.height() / 2.0,
                    width() - labelWidth - 3 * margin,
                    height() - 2 * margin - metrics.height() * 1.5);
  const auto at = [&](double seconds, double length) {
    return QPointF(plot.left() + seconds / right * plot.width(),
                   plot.bottom() - (length - low) / (high - low) * plot.height());
  };

  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(
      QRectF(margin, plot.top() - metrics.height() / 2.0, labelWidth, metrics.height()),
      Qt::AlignRight | Qt::AlignVCenter, highText);
  painter.drawText(
      QRectF(margin, plot.bottom() - metrics.height() / 2.0, labelWidth, metrics.height()),
      Qt::AlignRight | Qt::AlignVCenter, lowText);
  const QRectF timeRow(plot.left(), plot.bottom() + 1, plot.width(), metrics.height());
  painter.drawText(timeRow, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("0"));
  painter.drawText(timeRow, Qt::AlignRight | Qt::AlignTop,
                   QLocale().toString(right, 'f', right < 10 ? 2 : 1) + QStringLiteral(" с"));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  painter.drawLine(plot.bottomLeft(), plot.topLeft());

  painter.setRenderHint(QPainter::Antialiasing);
  if (hasBound) {
    painter.setPen(QPen(QColor(0, 128, 0), 1, Qt::DashLine));
    painter.drawLine(at(0, Bound_), at(right, Bound_));
  }
  // The best L only falls: a step line, level until the next improvement.
  QPainterPath path(at(Points_.front().x(), Points_.front().y()));
  for (qsizetype k = 1; k < Points_.size(); ++k) {
    path.lineTo(at(Points_[k].x(), Points_[k - 1].y()));
    path.lineTo(at(Points_[k].x(), Points_[k].y()));
  }
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter.drawPath(path);
}

}  // namespace tolvane
