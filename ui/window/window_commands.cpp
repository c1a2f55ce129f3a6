/*
 * Ties the three grids and two length fields of a window to one edit session with undo, and keeps
 * a drawing window in step with them. The session works on the widgets through TTarget, which also
 * holds the mark that the shown result is out of date. Changes come back as signals: a move of the
 * undo stack redraws at once, a changed cell starts a timer, and both end in Redraw, which reads
 * the grids, labels and pins afresh. The target must exist before the session, and the session
 * before the grid controllers.
 */
#include "window/window_commands.h"

#include "common/guarded_command.h"
#include "drawing/drawing_source.h"

namespace tolvane {

namespace {

// Half way between two colours: grey text that stays readable on the grid's own colour.
QColor Between(const QColor& a, const QColor& b) {
  // Integer division per channel: 0 and 255 give 127. Alpha is not carried over.
  return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

}  // namespace

// The session's view of the widgets, passed to it both as the edit target and as the result view
// target. It holds references only, so the widgets must outlive it, and it asks Count_ for the
// element count each time instead of keeping a copy.
class TWindowCommands::TTarget : public TGridEditTarget, public TResultViewTarget {
 public:
  TTarget(TStringGrid& gridC, TStringGrid& gridD, TStringGrid& result, QLineEdit& lInitial,
          QLineEdit& lFinal, std::function<int()> count, std::function<void(int)> setCount)
      : GridC_(gridC),
        GridD_(gridD),
        Result_(result),
        LInitial_(lInitial),
        LFinal_(lFinal),
        Count_(std::move(count)),
        SetCount_(std::move(setCount)),
        Text_(result.palette().color(QPalette::Active, QPalette::Text)),
        Grey_(Between(Text_, result.palette().color(QPalette::Active, QPalette::Base))) {}

  QString Cell(TEditGrid grid, int col, int row) const override {
    return (grid == TEditGrid::C ? GridC_ : GridD_).Cell(col, row);
  }
  void SetCell(TEditGrid grid, int col, int row, const QString& text) override {
    (grid == TEditGrid::C ? GridC_ : GridD_).SetCell(col, row, text);
  }
  int ElementCount() const override { return Count_(); }
  void SetElementCount(int count) override { SetCount_(count); }

  TResultView ResultView() const override {
    TResultView view;
    // Row 0 is the header. The pairs lie flat, two texts to a row: row 2 fills indices 2 and 3.
    for (int row = 1; row <= Count_(); ++row)
      view.Pairs << Result_.Cell(0, row) << Result_.Cell(1, row);
    view.LInitial = LInitial_.text();
    view.LFinal = LFinal_.text();
    view.Stale = Stale_;
    return view;
  }
  void SetResultView(const TResultView& view) override {
    // The inverse of ResultView: k = 2 writes row 2. An odd text at the end is ignored, and rows
    // beyond the given pairs keep their text.
    for (qsizetype k = 0; k + 1 < view.Pairs.size(); k += 2) {
      const int row = static_cast<int>(k / 2) + 1;
      Result_.SetCell(0, row, view.Pairs[k]);
      Result_.SetCell(1, row, view.Pairs[k + 1]);
    }
    LInitial_.setText(view.LInitial);
    LFinal_.setText(view.LFinal);
    // Comes last because the length fields' tool tips are built from the texts just set.
    SetStale(view.Stale);
  }

  bool Stale() const { return Stale_; }
  // Safe to repeat with the same value: colours, descriptions and tool tips are all set anew from
  // the flag, not toggled.
  void SetStale(bool stale) {
    Stale_ = stale;
    const QString note = stale ? StaleResultNote() : QString();
    for (QWidget* widget : std::initializer_list<QWidget*>{&Result_, &LInitial_, &LFinal_}) {
      // Grey text, as the platform greys what is not current.
      QPalette palette = widget->palette();
      // The disabled group keeps its own colour.
      for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Text, stale ? Grey_ : Text_);
      widget->setPalette(palette);
      widget->setAccessibleDescription(note);
    }
    Result_.setToolTip(note);
    // A length field's tool tip is its whole text; the note goes under it.
    for (QLineEdit* field : {&LInitial_, &LFinal_})
      field->setToolTip(stale ? field->text() + QStringLiteral("\n") + note : field->text());
  }

 private:
  TStringGrid& GridC_;
  TStringGrid& GridD_;
  TStringGrid& Result_;
  QLineEdit& LInitial_;
  QLineEdit& LFinal_;
  std::function<int()> Count_;
  std::function<void(int)> SetCount_;
  // Must stay declared before Grey_, whose initializer reads it. Both are taken once from the
  // result grid and serve the length fields too.
  QColor Text_;
  QColor Grey_;
  // Travels in TResultView along with the texts, so writing back an earlier view also brings back
  // its mark.
  bool Stale_ = false;
};

QString TWindowCommands::StaleResultNote() {
  return QStringLiteral("Результат относится к прежним данным: «Обработать» пересчитает его");
}

// The mark stays until a result view without it is written through SetResultView.
void TWindowCommands::MarkResultStale() { Target_->SetStale(true); }

bool TWindowCommands::ResultStale() const { return Target_->Stale(); }

TWindowCommands::TWindowCommands(QWidget& window, TStringGrid& gridC, TStringGrid& gridD,
                                 TStringGrid& result, QLineEdit& lInitial, QLineEdit& lFinal,
                                 std::function<int()> count, std::function<void(int)> setCount,
                                 TDialogs& dialogs, TGridAndPictureDialogs& tools)
    : QObject(&window),
      Window_(window),
      GridC_(gridC),
      GridD_(gridD),
      Result_(result),
      Dialogs_(dialogs),
      Tools_(tools),
      Target_(std::make_unique<TTarget>(gridC, gridD, result, lInitial, lFinal, std::move(count),
                                        std::move(setCount))),
      Session_(std::make_unique<TGridEditSession>(*Target_, Target_.get())),
      EditC_(new TGridEditController(gridC, TEditGrid::C, *Session_, dialogs, tools)),
      EditD_(new TGridEditController(gridD, TEditGrid::D, *Session_, dialogs, tools)) {
  // Undo steps redraw at once; typing and the window's own commands at most every
  // RedrawDelayMs (a command's redraw is also asked for directly).
  RedrawTimer_.setSingleShot(true);
  RedrawTimer_.setInterval(RedrawDelayMs);
  connect(&RedrawTimer_, &QTimer::timeout, this, [this] { Run([this] { Redraw(); }); });
  // The stack emits this on a push as well as on undo and redo.
  connect(&Session_->Stack(), &QUndoStack::indexChanged, this,
          [this] { Run([this] { Redraw(); }); });
  result.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&result, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // By mouse the row under the pointer, by the menu key the current one.
    QModelIndex index = Result_.indexAt(at);
    QPoint where = at;
    if (!index.isValid()) {
      // A click beside the cells also ends up here and gets the current row's menu.
      index = Result_.currentIndex();
      where = Result_.visualRect(index).center();
    }
    if (!index.isValid()) return;
    // Model rows start at 0 below the header, while ResultRowMenu counts grid rows: with one fixed
    // row, model row 0 is grid row 1.
    QMenu* menu = ResultRowMenu(index.row() + Result_.FixedRows(), &Window_);
    // Without this each menu opened would stay in memory as a child of the window until the window
    // goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(Result_.viewport()->mapToGlobal(where));
  });
  for (TStringGrid* grid : {&gridC, &gridD, &result}) {
    connect(&grid->Model(), &QAbstractItemModel::dataChanged, this, [this] {
      // A running timer is not restarted, so steady typing still redraws when the interval ends
      // instead of putting it off until the typing stops.
      if (!RedrawTimer_.isActive()) RedrawTimer_.start();
    });
  }
}

TWindowCommands::~TWindowCommands() {
  // The undo stack clears itself as the session goes, after the redraw timer has gone: its
  // signals must no longer reach this object.
  disconnect(&Session_->Stack(), nullptr, this, nullptr);
}

// The slots here that redraw or change data go through this, because an exception must not travel
// through Qt's signal delivery.
void TWindowCommands::Run(const std::function<void()>& command) { RunGuarded(Dialogs_, command); }

void TWindowCommands::ShowDrawing() {
  // The drawing window is made on the first call and then reused; the connections belong inside
  // this block, as a second set would run each swap or pin twice.
  if (Drawing_ == nullptr) {
    Drawing_ = new TDrawingWindow(Tools_, &Window_);
    TPlacementDrawing* drawing = Drawing_->Drawing;
    connect(drawing, &TPlacementDrawing::SwapRequested, this, [this](int a, int b) {
      // Swap_ is looked up when the signal arrives, so the handler may be set after the window is
      // made.
      if (Swap_) Run([&] { Swap_(a, b); });
    });
    connect(drawing, &TPlacementDrawing::PinRequested, this,
            [this](int element, bool pinned) { Run([&] { SetPinned(element, pinned); }); });
    connect(Drawing_, &TDrawingWindow::ExchangeRolesRequested, this,
            [this] { Run([this] { ExchangeRoles(); }); });
    // The window's undo history from the drawing too: a drag is undone where it was made.
    QAction* undo = Session_->Stack().createUndoAction(Drawing_, QStringLiteral("&Отменить"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = Session_->Stack().createRedoAction(Drawing_, QStringLiteral("&Повторить"));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // A shortcut works only once its action belongs to a widget; adding the actions here makes the
    // keys work while the drawing has the focus.
    Drawing_->addAction(undo);
    Drawing_->addAction(redo);
  }
  // A minimized drawing comes back as it was before.
  if (Drawing_->isMinimized())
    Drawing_->setWindowState(Drawing_->windowState() & ~Qt::WindowMinimized);
  Drawing_->show();
  Drawing_->raise();
  Drawing_->activateWindow();
  // Must follow show(), since Redraw does nothing for a window that is not visible.
  Redraw();
}

void TWindowCommands::Redraw() {
  // This redraw covers the changes the timer was waiting to show, so a pending one is dropped.
  RedrawTimer_.stop();
  // A hidden drawing is left out of date; ShowDrawing brings it up to date when it opens again.
  if (Drawing_ == nullptr || !Drawing_->isVisible()) return;
  const int n = Session_->ElementCount();
  // Indexed by element, not by grid row; the labels tell which row an element stands in.
  std::vector<bool> pinned(static_cast<std::size_t>(n), false);
  for (int element = 0; element < n; ++element)
    pinned[static_cast<std::size_t>(element)] = Session_->IsPinned(element);
  Drawing_->Drawing->SetData(DrawingDataFromGrids(GridC_, GridD_, Session_->Labels(), pinned, n));
}

void TWindowCommands::SetPinned(int element, bool pinned) {
  Session_->SetPinned(element, pinned);
  Redraw();
}

void TWindowCommands::ExchangeRoles() { Session_->ExchangeRolesStep(); }

// Builds the menu without showing it; parent owns it. Rows count from 1, and a row outside the
// labels gives an empty menu. Labels are stored from 0 and shown from 1: row 3 reads index 2, and
// element 4 at position 0 there is named as element 5 at position 1.
QMenu* TWindowCommands::ResultRowMenu(int row, QWidget* parent) {
  auto* menu = new QMenu(parent);
  const TRowLabels& labels = Session_->Labels();
  if (row < 1 || row > labels.Size()) return menu;
  const int element = labels.Elements[static_cast<std::size_t>(row - 1)];
  const int position = labels.Positions[static_cast<std::size_t>(row - 1)];
  const bool pinned = Session_->IsPinned(element);
  // Named from the placement the matrices describe: the grid's own text may be older.
  const QString text =
      pinned
          ? QStringLiteral("Открепить элемент %1").arg(element + 1)
          : QStringLiteral("Закрепить элемент %1 на позиции %2").arg(element + 1).arg(position + 1);
  QAction* action = menu->addAction(text);
  // Uses the pin state from when the menu was built, so the action does what its caption says.
  connect(action, &QAction::triggered, this,
          [this, element, pinned] { Run([&] { SetPinned(element, !pinned); }); });
  return menu;
}

void TWindowCommands::GridPositions() {
  const std::optional<TGridPositions> positions = Tools_.AskGridPositions(LastPositions_);
  if (!positions) return;
  // Kept before the step is tried, so the dialog proposes these values next time even if the step
  // fails.
  LastPositions_ = *positions;
  // The dialog takes only grids that fit; one that does not reaches the general report.
  const auto done = Session_->GridPositionsStep(*positions);
  // On failure the result is not marked stale.
  if (!done) {
    Dialogs_.ShowGeneralError(WithFullStop(QString::fromStdString(done.Message())));
    return;
  }
  // Other positions, numbered afresh: the result shown is of the data before.
  MarkResultStale();
}

// Does no range check itself; CountElemClick keeps asking until the count is valid before it calls
// this.
void TWindowCommands::SetCount(int count) { Session_->SetCountStep(count); }

}  // namespace tolvane
