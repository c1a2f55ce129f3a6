/*
 * Presents the drawing to assistive tools through Qt's accessibility interfaces: the widget
 * answers as a list and each box as a child list item. Children are numbered by position, not by
 * element, so whatever starts from an element is translated through PositionOf first. A box item
 * keeps just a guarded pointer and its position and reads the drawing's data afresh on each call,
 * so it needs no update when elements move. The list takes its children from the drawing's
 * BoxAccessible, and Qt reaches the list through the installed factory.
 */
#include "drawing/drawing_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>
#include <cstddef>
#include <vector>

#include "drawing/placement_drawing.h"

namespace tolvane {
namespace {

// One box as a screen reader meets it: a list item named «Элемент 3 на позиции 7, закреплён».
class TBoxAccessible : public QAccessibleInterface {
 public:
  TBoxAccessible(TPlacementDrawing* drawing, int position)
      : Drawing_(drawing), Position_(position) {}
  // A screen reader may still hold the item after the widget is destroyed (the QPointer is then
  // null) or after Count has dropped to Position_ or below. Methods that read the box's data test
  // this first.
  bool isValid() const override { return !Drawing_.isNull() && Position_ < Drawing_->Data().Count; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return Drawing_.isNull() ? nullptr : Drawing_->window()->windowHandle();
  }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(Drawing_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return Drawing_->BoxName(Position_);
    if (t == QAccessible::Help) return TPlacementDrawing::KeysHelp;
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  // BoxRect is in the widget's coordinates, while accessibility clients expect screen ones.
  // Rounding outwards keeps the whole box inside: edges at 10.4 and 20.6 become 10 and 21.
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect box = Drawing_->BoxRect(Position_).toAlignedRect();
    return QRect(Drawing_->mapToGlobal(box.topLeft()), box.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    state.focusable = true;
    state.selectable = true;
    // An empty Current() equals no position, so without a current box neither flag is set.
    // Selection, unlike focus, stays when the widget loses the keyboard.
    state.focused = Drawing_->hasFocus() && Drawing_->Current() == Position_;
    state.selected = Drawing_->Current() == Position_;
    state.checkable = true;
    state.checked = Drawing_->IsPinned(ElementHere());
    return state;
  }

 private:
  // Inverts PositionOf by searching it: with PositionOf {2, 0, 1}, position 2 gives element 0. The
  // result is -1 when no element is here.
  int ElementHere() const {
    const std::vector<int>& positionOf = Drawing_->Data().PositionOf;
    for (std::size_t e = 0; e < positionOf.size(); ++e) {
      if (positionOf[e] == Position_) return static_cast<int>(e);
    }
    return -1;
  }

  QPointer<TPlacementDrawing> Drawing_;
  int Position_;
};

// The drawing as a list of its boxes.
class TDrawingAccessible : public QAccessibleWidget {
 public:
  explicit TDrawingAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::List) {}
  int childCount() const override { return Drawing()->Data().Count; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    return Drawing()->BoxAccessible(index);
  }
  // Compares pointers, so it relies on BoxAccessible giving the same interface for a position each
  // time.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int k = 0; k < childCount(); ++k) {
      if (Drawing()->BoxAccessible(k) == child) return k;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const std::optional<int> element = Drawing()->ElementAt(Drawing()->mapFromGlobal(QPoint(x, y)));
    if (!element) return nullptr;
    // The hit test gives an element, but children go by position: if element 0 is on position 2,
    // the answer is child 2.
    return Drawing()->BoxAccessible(
        Drawing()->Data().PositionOf[static_cast<std::size_t>(*element)]);
  }
  QAccessibleInterface* focusChild() const override {
    const std::optional<int> current = Drawing()->Current();
    return current ? Drawing()->BoxAccessible(*current) : nullptr;
  }

 private:
  // The cast holds because the factory builds this class just for objects it was told are a
  // TPlacementDrawing.
  TPlacementDrawing* Drawing() const { return static_cast<TPlacementDrawing*>(widget()); }
};

// Returning null lets Qt go on to its other factories. The class name must include the namespace,
// as Qt's meta-object spells it.
QAccessibleInterface* DrawingAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("tolvane::TPlacementDrawing") && object != nullptr &&
      object->isWidgetType())
    return new TDrawingAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

QAccessibleInterface* NewBoxAccessible(TPlacementDrawing* drawing, int position) {
  return new TBoxAccessible(drawing, position);
}

void InstallDrawingAccessibleFactory() {
  // The initialiser of a local static runs once, which keeps the factory from being registered
  // twice.
  static const bool installed = [] {
    QAccessible::installFactory(DrawingAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace tolvane
