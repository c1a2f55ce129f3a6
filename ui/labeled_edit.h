// TLabeledEdit: a read-only line edit with its own caption label 3 pixels to its left,
// centred on it vertically.
#pragma once

#include <QLabel>
#include <QLineEdit>

namespace tolvane {

class TLabeledEdit : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr int LabelSpacing = 3;

  explicit TLabeledEdit(QWidget* parent);

  QLabel* EditLabel() const { return EditLabel_; }
  void SetLabelCaption(const QString& caption);
  // Places the field at left, top with the given size, and its label beside it.
  void SetBounds(int left, int top, int width, int height);

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceLabel();

  QLabel* EditLabel_;
};

}  // namespace tolvane
