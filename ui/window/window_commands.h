// What the main window adds to its written commands: editing in the matrix grids (copy, paste,
// delete, undo and redo), «Позиции на сетке...» and the window «Схема размещения», which
// follows every change of the grids, the count and the result.
#pragma once

#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "common/dialogs.h"
#include "common/grid_and_picture_dialogs.h"
#include "drawing/drawing_window.h"
#include "editing/grid_edit_controller.h"
#include "editing/string_grid.h"

namespace tolvane {

class TWindowCommands : public QObject {
  Q_OBJECT

 public:
  // How often the drawing follows typing at most: every RedrawDelayMs.
  static constexpr int RedrawDelayMs = 250;

  // The window's grids, length fields and its count: count() reads it, setCount(k) sets it as
  // «Количество элементов» does. Everything given must outlive the tools.
  TWindowCommands(QWidget& window, TStringGrid& gridC, TStringGrid& gridD, TStringGrid& result,
                  QLineEdit& lInitial, QLineEdit& lFinal, std::function<int()> count,
                  std::function<void(int)> setCount, TDialogs& dialogs,
                  TGridAndPictureDialogs& tools);
  ~TWindowCommands() override;

  // «С&хема размещения»: shows the drawing window (made on first use, then kept, so it keeps
  // its place and size while the program runs).
  void ShowDrawing();
  // «Позиции на сетке...».
  void GridPositions();
  // Sets the count as an undo step.
  void SetCount(int count);
  // The tool tip of a result that belongs to earlier data.
  static QString StaleResultNote();
  // Marks the result grid and both lengths as belonging to earlier data: greyed, with
  // StaleResultNote as tool tip, their texts kept, until the next computation shows its own.
  void MarkResultStale();
  bool ResultStale() const;

  // Redraws now when the drawing is on show.
  void Redraw();
  // Pins element (in the user's numbering) where it sits, or lets it go.
  void SetPinned(int element, bool pinned);
  // «Поменять C и D местами», as one undo step.
  void ExchangeRoles();
  // The result grid's context menu for its row (1 .. n): pins or lets go the element of that
  // row of the matrices, named as the drawing names it. The caller owns the menu.
  QMenu* ResultRowMenu(int row, QWidget* parent = nullptr);
  // The drawing's request to exchange two elements (user's numbering) goes to swap.
  void SetSwapHandler(std::function<void(int, int)> swap) { Swap_ = std::move(swap); }

  TGridEditSession& Session() { return *Session_; }
  TGridEditController& EditC() { return *EditC_; }
  TGridEditController& EditD() { return *EditD_; }
  TDrawingWindow* Drawing() { return Drawing_; }

 private:
  class TTarget;

  // Runs a command; what it throws reaches the general error report.
  void Run(const std::function<void()>& command);

  QWidget& Window_;
  TStringGrid& GridC_;
  TStringGrid& GridD_;
  TStringGrid& Result_;
  TDialogs& Dialogs_;
  TGridAndPictureDialogs& Tools_;
  std::unique_ptr<TTarget> Target_;
  std::unique_ptr<TGridEditSession> Session_;
  TGridEditController* EditC_;
  TGridEditController* EditD_;
  TDrawingWindow* Drawing_ = nullptr;
  std::function<void(int, int)> Swap_;
  QTimer RedrawTimer_;
  TGridPositions LastPositions_;
};

}  // namespace tolvane
