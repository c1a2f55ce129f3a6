#include "window/window_commands.h"

#include "common/guarded_command.h"
#include "drawing/drawing_source.h"

namespace tolvane {

class TWindowCommands::TTarget : public TGridEditTarget {
 public:
  TTarget(TStringGrid& gridC, TStringGrid& gridD, std::function<int()> count,
          std::function<void(int)> setCount)
      : GridC_(gridC), GridD_(gridD), Count_(std::move(count)), SetCount_(std::move(setCount)) {}

  QString Cell(TEditGrid grid, int col, int row) const override {
    return (grid == TEditGrid::C ? GridC_ : GridD_).Cell(col, row);
  }
  void SetCell(TEditGrid grid, int col, int row, const QString& text) override {
    (grid == TEditGrid::C ? GridC_ : GridD_).SetCell(col, row, text);
  }
  int ElementCount() const override { return Count_(); }
  void SetElementCount(int count) override { SetCount_(count); }

 private:
  TStringGrid& GridC_;
  TStringGrid& GridD_;
  std::function<int()> Count_;
  std::function<void(int)> SetCount_;
};

TWindowCommands::TWindowCommands(QWidget& window, TStringGrid& gridC, TStringGrid& gridD,
                                 TStringGrid& result, std::function<int()> count,
                                 std::function<void(int)> setCount, TDialogs& dialogs,
                                 TGridAndPictureDialogs& tools)
    : QObject(&window),
      Window_(window),
      GridC_(gridC),
      GridD_(gridD),
      Result_(result),
      Dialogs_(dialogs),
      Tools_(tools),
      Target_(std::make_unique<TTarget>(gridC, gridD, std::move(count), std::move(setCount))),
      Session_(std::make_unique<TGridEditSession>(*Target_)),
      EditC_(new TGridEditController(gridC, TEditGrid::C, *Session_, dialogs, tools)),
      EditD_(new TGridEditController(gridD, TEditGrid::D, *Session_, dialogs, tools)) {
  // Undo steps redraw at once; typing and the window's own commands at most every
  // RedrawDelayMs (a command's redraw is also asked for directly).
  RedrawTimer_.setSingleShot(true);
  RedrawTimer_.setInterval(RedrawDelayMs);
  connect(&RedrawTimer_, &QTimer::timeout, this, [this] { Run([this] { Redraw(); }); });
  connect(&Session_->Stack(), &QUndoStack::indexChanged, this,
          [this] { Run([this] { Redraw(); }); });
  for (TStringGrid* grid : {&gridC, &gridD, &result}) {
    connect(&grid->Model(), &QAbstractItemModel::dataChanged, this, [this] {
      if (!RedrawTimer_.isActive()) RedrawTimer_.start();
    });
  }
}

TWindowCommands::~TWindowCommands() {
  // The undo stack clears itself as the session goes, after the redraw timer has gone: its
  // signals must no longer reach this object.
  disconnect(&Session_->Stack(), nullptr, this, nullptr);
}

void TWindowCommands::Run(const std::function<void()>& command) { RunGuarded(Dialogs_, command); }

void TWindowCommands::ShowDrawing() {
  if (Drawing_ == nullptr) Drawing_ = new TDrawingWindow(Tools_, &Window_);
  Drawing_->show();
  Drawing_->raise();
  Drawing_->activateWindow();
  Redraw();
}

void TWindowCommands::Redraw() {
  RedrawTimer_.stop();
  if (Drawing_ == nullptr || !Drawing_->isVisible()) return;
  const int n = Session_->ElementCount();
  Drawing_->Drawing->SetData(DrawingDataFromGrids(GridC_, GridD_, Result_, n));
}

void TWindowCommands::GridPositions() {
  const std::optional<TGridPositions> positions = Tools_.AskGridPositions(LastPositions_);
  if (!positions) return;
  LastPositions_ = *positions;
  // The dialog takes only grids that fit; one that does not reaches the general report.
  const auto done = Session_->GridPositionsStep(*positions);
  if (!done) Dialogs_.ShowGeneralError(WithFullStop(QString::fromStdString(done.Message())));
}

void TWindowCommands::SetCount(int count) { Session_->SetCountStep(count); }

}  // namespace tolvane
