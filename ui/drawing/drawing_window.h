// «Схема размещения»: the placement drawing in a window of its own (not modal, resizable) with
// «Сохранить рисунок...» writing it as PNG or SVG.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "common/grid_and_picture_dialogs.h"
#include "drawing/placement_drawing.h"

namespace tolvane {

class TDrawingWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int InitialWidth = 560;
  static constexpr int InitialHeight = 500;
  // Size of a saved picture when the drawing has never been shown.
  static constexpr QSize DefaultPictureSize{640, 520};

  // dialogs must outlive the window. With a parent the window stays a window of its own.
  explicit TDrawingWindow(TGridAndPictureDialogs& dialogs, QWidget* parent = nullptr);

  // Asks for a file name and writes the picture there (PNG, or SVG for names ending in .svg).
  void SavePictureClick();
  const TFileDialogState& SaveDialog() const { return SaveDialog_; }

  TPlacementDrawing* Drawing;
  // What the drawing last told the user (a refused move), under it.
  QLabel* Message;
  // Offered when C lies in a plane and D does not.
  QPushButton* ExchangeRoles;
  QPushButton* SavePicture;

 signals:
  // «Поменять C и D местами» was pressed.
  void ExchangeRolesRequested();

 private:
  TGridAndPictureDialogs& Dialogs_;
  TFileDialogState SaveDialog_;
};

}  // namespace tolvane
