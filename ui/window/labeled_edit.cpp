#include "window/labeled_edit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace tolvane {

TLabeledEdit::TLabeledEdit(QWidget* parent)
    : QLineEdit(parent), EditLabel_(new QLabel(parentWidget())) {
  setReadOnly(true);
  EditLabel_->setBuddy(this);
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    setToolTip(text);
    // With the focus the field shows its text itself: from the start.
    setCursorPosition(0);
  });
}

QRect TLabeledEdit::TextRect() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  // QLineEdit keeps 2 pixels left and right and 1 above and below inside its contents.
  return style()
      ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
      .marginsRemoved(textMargins())
      .adjusted(2, 1, -2, -1);
}

QString TLabeledEdit::DisplayedText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, TextRect().width());
}

void TLabeledEdit::paintEvent(QPaintEvent* event) {
  const QString shown = DisplayedText();
  if (hasFocus() || shown == text()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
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
