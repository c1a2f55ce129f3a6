// The dialogs of the drawing window and of the data tools, behind an interface so that tests
// hand scripted answers instead. TQtGridAndPictureDialogs are the program's own.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "common/dialogs.h"
#include "layout/plane_layout.h"

namespace tolvane {

// A grid of positions: rows x columns, neighbours spacing apart, distances measured along the
// grid lines or in a straight line.
struct TGridPositions {
  int Rows = 2;
  int Cols = 3;
  int Spacing = 1;
  TGridMeasure Measure = TGridMeasure::Manhattan;
};

class TGridAndPictureDialogs {
 public:
  virtual ~TGridAndPictureDialogs() = default;
  // The save dialog for a picture (PNG or SVG), which asks before replacing a file; nothing
  // when cancelled.
  virtual std::optional<QString> SavePictureName(const TFileDialogState& state) = 0;
  // Error box: title "Error", error icon, button "OK".
  virtual void ShowError(const QString& text) = 0;
  // Information box: title "Information", information icon, button "OK".
  virtual void ShowNote(const QString& text) = 0;
  // «Позиции на сетке...» proposing proposed; nothing when cancelled.
  virtual std::optional<TGridPositions> AskGridPositions(const TGridPositions& proposed) = 0;
};

class TQtGridAndPictureDialogs : public TGridAndPictureDialogs {
 public:
  // Dialogs open over parent (which may be null).
  explicit TQtGridAndPictureDialogs(QWidget* parent = nullptr) : Parent_(parent) {}
  void SetParent(QWidget* parent) { Parent_ = parent; }

  std::optional<QString> SavePictureName(const TFileDialogState& state) override;
  void ShowError(const QString& text) override;
  void ShowNote(const QString& text) override;
  std::optional<TGridPositions> AskGridPositions(const TGridPositions& proposed) override;

 private:
  QWidget* Parent_;
};

}  // namespace tolvane
