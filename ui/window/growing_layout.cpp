#include "window/growing_layout.h"

#include <QWidget>
#include <algorithm>

namespace tolvane {

TGrowingLayout::~TGrowingLayout() {
  for (const TItem& item : Items_) delete item.Item;
}

void TGrowingLayout::Add(QWidget* widget, const QRect& start, TPlace place) {
  addChildWidget(widget);
  Items_.push_back({new QWidgetItem(widget), start, std::move(place)});
  invalidate();
}

void TGrowingLayout::SetReference(const QSize& size) {
  Reference_ = size;
  invalidate();
}

void TGrowingLayout::addItem(QLayoutItem* item) {
  const QRect start = item->widget() != nullptr ? item->widget()->geometry() : item->geometry();
  Items_.push_back({item, start, Stay});
  invalidate();
}

QLayoutItem* TGrowingLayout::itemAt(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return Items_[static_cast<std::size_t>(index)].Item;
}

QLayoutItem* TGrowingLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = Items_[static_cast<std::size_t>(index)].Item;
  Items_.erase(Items_.begin() + index);
  invalidate();
  return item;
}

void TGrowingLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const int wider = std::max(0, rect.width() - Reference_.width());
  const int taller = std::max(0, rect.height() - Reference_.height());
  for (const TItem& item : Items_) {
    const QRect place = item.Place(item.Start, wider, taller).translated(rect.topLeft());
    // Straight to the widget: its size policy (a line edit's fixed height) must not bend the
    // starting size.
    if (QWidget* widget = item.Item->widget()) {
      widget->setGeometry(place);
    } else {
      item.Item->setGeometry(place);
    }
  }
}

}  // namespace tolvane
