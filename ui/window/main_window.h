// UnitTolvane: the main window TFormTolvane with its grids, length fields, menu and handlers.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <functional>
#include <memory>

#include "common/dialogs.h"
#include "editing/grid_binding.h"
#include "editing/string_grid.h"
#include "problem/placement.h"
#include "problem/work_matrices.h"
#include "window/labeled_edit.h"
#include "window/window_commands.h"

namespace tolvane {

class TImproveDialog;
class TGrowingLayout;

class TFormTolvane : public QMainWindow {
  Q_OBJECT

 public:
  // Window placement and outer size, in pixels.
  static constexpr int InitialLeft = 319;
  static constexpr int InitialTop = 315;
  static constexpr int OuterWidth = 727;
  static constexpr int OuterHeight = 362;

  // Where the window opens on a screen whose free area is available: the starting place when
  // the outer size fits there, else moved left and up just enough to fit (a small or scaled
  // screen), never past the area's top left corner.
  static QPoint StartPosition(const QRect& available, const QSize& outer);

  // dialogs must outlive the window.
  explicit TFormTolvane(TDialogs& dialogs, QWidget* parent = nullptr);
  // With the drawing window's and the data tools' dialogs given (tools must outlive the window).
  TFormTolvane(TDialogs& dialogs, TGridAndPictureDialogs& tools, QWidget* parent = nullptr);

  // Handlers, one per menu item, and the first show.
  void FormShow();
  void FileOpenClick();
  void FileSaveClick();
  void FileExitClick();
  void DataClearClick();
  void CountElemClick();
  void DataCalculateClick();
  void DataImproveClick();
  void HelpAboutClick();
  // «Руководство»: the guide installed beside the program, in the browser.
  void HelpGuideClick();
  void DataDrawingClick();
  void DataGridPositionsClick();
  // «Поменять C и D местами»: one undo step.
  void DataExchangeRolesClick();
  // The drawing's exchange of elements a and b (the user's numbering), applied as «Применить»
  // applies a placement; refused when either is pinned.
  void SwapElements(int a, int b);

  // Editing in the grids, the drawing and «Позиции на сетке».
  TWindowCommands& Tools() { return *Tools_; }

  TProblem& Problem() { return Problem_; }
  const TFileDialogState& OpenDialog() const { return OpenDialog_; }
  const TFileDialogState& SaveDialog() const { return SaveDialog_; }

  // Controls, named as on the form.
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  TStringGrid* SGC;
  TStringGrid* SGD;
  TStringGrid* SGR;
  TLabeledEdit* EditL1;
  TLabeledEdit* EditL2;
  QMenu* NFile;
  QAction* FileOpen;
  QAction* FileSave;
  QAction* FileExit;
  QMenu* Data;
  QAction* DataClear;
  QAction* CountElem;
  QAction* DataCalculate;
  QAction* DataImprove;
  QAction* DataDrawing;
  QAction* DataGridPositions;
  QAction* DataExchangeRoles;
  QMenu* Help;
  QAction* HelpAbout;
  QAction* HelpGuide;

 protected:
  void showEvent(QShowEvent* event) override;
  // Closing the window during an improve run ends the run first.
  void closeEvent(QCloseEvent* event) override;

 private:
  // The constructors' common part.
  void Init(TGridAndPictureDialogs& tools);
  void CreateControls();
  void CreateMenu();
  void ApplyOuterSize();
  void SetupAllGrids();
  // Shows the problem's matrices, pairs and the two lengths after a placement was applied, as
  // one undo step named step.
  void ShowPlacement(const TPlacementLengths& lengths, const QString& step);
  // Runs one command to its end; anything it throws reaches the general error report.
  void RunCommand(const std::function<void()>& command);

  TDialogs& Dialogs_;
  // Places the controls at their start and grows the grids with the window.
  TGrowingLayout* Layout_ = nullptr;
  // The Qt dialogs of the tools when none were given.
  std::unique_ptr<TQtGridAndPictureDialogs> OwnGridAndPictureDialogs_;
  TWindowCommands* Tools_ = nullptr;
  TProblem Problem_;
  TFileDialogState OpenDialog_;
  TFileDialogState SaveDialog_;
  bool Shown_ = false;
  // The time limit proposed by the improve dialog: the last one used in this program.
  double ImproveSeconds_;
  // The improve dialog while it is open.
  TImproveDialog* ImproveDialog_ = nullptr;
};

}  // namespace tolvane
