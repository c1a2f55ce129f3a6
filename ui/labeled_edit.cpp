#include "labeled_edit.h"

namespace tolvane {

TLabeledEdit::TLabeledEdit(QWidget* parent)
    : QLineEdit(parent), EditLabel_(new QLabel(parentWidget())) {
  setReadOnly(true);
  EditLabel_->setBuddy(this);
}

void TLabeledEdit::SetLabelCaption(const QString& caption) {
  EditLabel_->setText(caption);
  PlaceLabel();
}

void TLabeledEdit::SetBounds(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
  PlaceLabel();
}

void TLabeledEdit::moveEvent(QMoveEvent* event) {
  QLineEdit::moveEvent(event);
  PlaceLabel();
}

void TLabeledEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  PlaceLabel();
}

void TLabeledEdit::PlaceLabel() {
  // The label is as wide as its text and as high as a line of the font.
  const QFontMetrics metrics(EditLabel_->font());
  const int width = metrics.horizontalAdvance(EditLabel_->text());
  const int height = metrics.height();
  EditLabel_->setGeometry(x() - LabelSpacing - width, y() + (this->height() - height) / 2, width,
                          height);
}

}  // namespace tolvane
