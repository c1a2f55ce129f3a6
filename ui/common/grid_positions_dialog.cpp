#include "common/grid_positions_dialog.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/qt_dialogs.h"
#include "problem/work_matrices.h"

namespace tolvane {

TGridPositionsDialog::TGridPositionsDialog(const TGridPositions& proposed, QWidget* parent)
    : QDialog(parent),
      Rows(new QSpinBox(this)),
      Cols(new QSpinBox(this)),
      Spacing(new QSpinBox(this)),
      Measure(new QComboBox(this)),
      Message(new QLabel(this)),
      Buttons(new QDialogButtonBox(this)) {
  setWindowTitle(QStringLiteral("Позиции на сетке"));
  KeepTitleWhole(*this);
  Rows->setRange(1, MaxElements);
  Cols->setRange(1, MaxElements);
  Spacing->setRange(1, 65535);
  Rows->setValue(proposed.Rows);
  Cols->setValue(proposed.Cols);
  Spacing->setValue(proposed.Spacing);
  Measure->addItem(QStringLiteral("по сетке"));
  Measure->addItem(QStringLiteral("по прямой"));
  Measure->setCurrentIndex(proposed.Measure == TGridMeasure::Manhattan ? 0 : 1);
  QPalette warning = Message->palette();
  warning.setColor(QPalette::WindowText, Qt::darkRed);
  Message->setPalette(warning);
  Message->setWordWrap(true);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Строк:"), Rows);
  form->addRow(QStringLiteral("С&толбцов:"), Cols);
  form->addRow(QStringLiteral("&Шаг:"), Spacing);
  form->addRow(QStringLiteral("&Расстояние:"), Measure);
  QPushButton* ok = Buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  Buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(Message);
  layout->addWidget(Buttons);

  for (QSpinBox* box : {Rows, Cols, Spacing}) {
    connect(box, &QSpinBox::valueChanged, this, &TGridPositionsDialog::Check);
  }
  connect(Measure, &QComboBox::currentIndexChanged, this, &TGridPositionsDialog::Check);
  Check();
}

TGridPositions TGridPositionsDialog::Value() const {
  return {Rows->value(), Cols->value(), Spacing->value(),
          Measure->currentIndex() == 0 ? TGridMeasure::Manhattan : TGridMeasure::Euclidean};
}

QString TGridPositionsDialog::Problem() const {
  const TGridPositions value = Value();
  const int count = value.Rows * value.Cols;
  if (!IsValidElementCount(count)) {
    return QStringLiteral("Позиций %1 × %2 = %3; нужно от %4 до %5.")
        .arg(value.Rows)
        .arg(value.Cols)
        .arg(count)
        .arg(MinElements)
        .arg(MaxElements);
  }
  if (!CheckGridPositions(value.Rows, value.Cols, value.Spacing, value.Measure)) {
    return QStringLiteral("С шагом %1 расстояния превышают 65535.").arg(value.Spacing);
  }
  return {};
}

void TGridPositionsDialog::Check() {
  const QString problem = Problem();
  Message->setText(problem);
  Message->setVisible(!problem.isEmpty());
  Buttons->buttons().front()->setEnabled(problem.isEmpty());
}

}  // namespace tolvane
