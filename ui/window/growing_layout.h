// The main window's layout: at its reference size (the client area at the window's starting
// outer size) every control sits at its starting place and size; room beyond that goes to the
// grids, which grow with the window while the labels and length fields move along with them.
// Below the reference size nothing shrinks: the controls keep their places.
#pragma once

#include <QLayout>
#include <QRect>
#include <functional>
#include <vector>

namespace tolvane {

class TGrowingLayout : public QLayout {
 public:
  // Where a control goes, given its starting rectangle and the room gained across and down.
  using TPlace = std::function<QRect(const QRect& start, int wider, int taller)>;
  // The starting rectangle as it is.
  static QRect Stay(const QRect& start, int, int) { return start; }

  explicit TGrowingLayout(QWidget* parent) : QLayout(parent) {}
  ~TGrowingLayout() override;

  // widget (a child of the layout's widget) at start, placed by place.
  void Add(QWidget* widget, const QRect& start, TPlace place = Stay);
  // The client size at which every control sits at its starting place.
  void SetReference(const QSize& size);
  const QSize& Reference() const { return Reference_; }

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(Items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override { return Reference_; }
  QSize minimumSize() const override { return {0, 0}; }
  void setGeometry(const QRect& rect) override;

 private:
  struct TItem {
    QLayoutItem* Item;
    QRect Start;
    TPlace Place;
  };
  std::vector<TItem> Items_;
  QSize Reference_;
};

}  // namespace tolvane
