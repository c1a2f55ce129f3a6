// TLabeledEdit: a read-only line edit with its own caption label 3 pixels to its left,
// centred on it vertically. A text wider than the field shows its start and "…" (a long
// number must not look like a shorter one), and the whole text in the tool tip.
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
  // The text as the field shows it when it does not have the focus.
  QString DisplayedText() const;

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void PlaceLabel();
  QRect TextRect() const;

  QLabel* EditLabel_;
};

}  // namespace tolvane
