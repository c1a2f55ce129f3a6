/*
 * Gives widgets their written rectangles and hands any growth beyond a reference size to each
 * item's place function, which returns the final rectangle.
 */
#include "window/written_layout.h"

#include <QWidget>
#include <algorithm>

namespace tolvane {

TWrittenLayout::~TWrittenLayout() {
  // Frees only the layout items; a QWidgetItem does not own its widget.
  for (const TItem& item : Items_) delete item.Item;
}

void TWrittenLayout::Add(QWidget* widget, const QRect& written, TPlace place) {
  addChildWidget(widget);
  Items_.push_back({new QWidgetItem(widget), written, std::move(place)});
  invalidate();
}

void TWrittenLayout::SetReference(const QSize& size) {
  Reference_ = size;
  invalidate();
}

void TWrittenLayout::addItem(QLayoutItem* item) {
  // The geometry held now becomes the written one, so it must be set before adding.
  const QRect written = item->widget() != nullptr ? item->widget()->geometry() : item->geometry();
  Items_.push_back({item, written, Stay});
  invalidate();
}

QLayoutItem* TWrittenLayout::itemAt(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return Items_[static_cast<std::size_t>(index)].Item;
}

QLayoutItem* TWrittenLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = Items_[static_cast<std::size_t>(index)].Item;
  // From here the caller owns the item, as the destructor no longer reaches it.
  Items_.erase(Items_.begin() + index);
  invalidate();
  return item;
}

void TWrittenLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  // With a reference width of 800, a 900 wide rect gives 100 and a 700 wide one gives 0, never a
  // negative surplus.
  const int wider = std::max(0, rect.width() - Reference_.width());
  const int taller = std::max(0, rect.height() - Reference_.height());
  for (const TItem& item : Items_) {
    const QRect place = item.Place(item.Written, wider, taller).translated(rect.topLeft());
    // Straight to the widget: its size policy (a line edit's fixed height) must not bend the
    // written size.
    if (QWidget* widget = item.Item->widget()) {
      widget->setGeometry(place);
    } else {
      item.Item->setGeometry(place);
    }
  }
}

}  // namespace tolvane
