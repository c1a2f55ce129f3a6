// «Позиции на сетке»: rows, columns, spacing and the measure of a grid of positions.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QSpinBox>

#include "common/grid_and_picture_dialogs.h"

namespace tolvane {

class TGridPositionsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TGridPositionsDialog(const TGridPositions& proposed, QWidget* parent = nullptr);

  TGridPositions Value() const;
  // Why the values cannot be taken (empty when they can); OK is enabled only then.
  QString Problem() const;

  QSpinBox* Rows;
  QSpinBox* Cols;
  QSpinBox* Spacing;
  QComboBox* Measure;
  QLabel* Message;
  QDialogButtonBox* Buttons;

 private:
  void Check();
};

}  // namespace tolvane
