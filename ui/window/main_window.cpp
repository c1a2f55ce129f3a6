#include "window/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <filesystem>

#include "common/guarded_command.h"
#include "common/number_text.h"
#include "improve/improve_dialog.h"
#include "io/data_file.h"
#include "io/problem_reader.h"
#include "problem/cell_integer.h"
#include "problem/placement.h"
#include "problem/qap_instance.h"
#include "problem/row_labels.h"
#include "window/about_box.h"
#include "window/growing_layout.h"
#include "window/guide.h"
#include "window/latin_accelerators.h"

namespace tolvane {

namespace {

const QString kOpenFailed = QStringLiteral("Ошибка чтения из файла!");
const QString kEntryUnreadable = QStringLiteral("Ошибка чтения файла. Операция прервана.");
const QString kCountOutOfRange =
    QStringLiteral("Недопустимое количество элементов в файле. Операция прервана.");
const QString kCountDiffers = QStringLiteral(
    "Количество элементов из файла отличается от текущего числа элементов. Загрузить данные из "
    "файла?");
const QString kCreateFailed = QStringLiteral("Ошибка записи в файл!");

// "MS Sans Serif" where it is installed; otherwise Liberation Sans, whose widths are close to
// it (metric-compatible with Arial), so that five digits fit a 40-pixel cell and each caption
// its width; the system's sans-serif font when neither is there. 11 pixels.
QFont WindowFont() {
  QFont font;
  for (const QString& family :
       {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")}) {
    font = QFont(family);
    if (QFontInfo(font).family() == family) break;
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  }
  font.setPixelSize(11);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

// The detail of a file's error box: the core's message, which names the file first; the file's
// name is put before a message that does not.
QString FileFaultDetail(const QString& fileName, const std::string& message) {
  const QString text = WithFullStop(QString::fromStdString(message));
  if (text.startsWith(fileName)) return text;
  return fileName + QStringLiteral(": ") + text;
}

std::filesystem::path ToPath(const QString& fileName) {
  return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

}  // namespace

TFormTolvane::TFormTolvane(TDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      Dialogs_(dialogs),
      OwnGridAndPictureDialogs_(std::make_unique<TQtGridAndPictureDialogs>(this)),
      ImproveSeconds_(TImproveDialog::DefaultSeconds) {
  Init(*OwnGridAndPictureDialogs_);
}

TFormTolvane::TFormTolvane(TDialogs& dialogs, TGridAndPictureDialogs& tools, QWidget* parent)
    : QMainWindow(parent), Dialogs_(dialogs), ImproveSeconds_(TImproveDialog::DefaultSeconds) {
  Init(tools);
}

void TFormTolvane::Init(TGridAndPictureDialogs& tools) {
  setWindowTitle(QStringLiteral("TOLVANE"));
  SaveDialog_.FileName = QStringLiteral("DataFile.dat");
  CreateControls();
  Tools_ = new TWindowCommands(
      *this, *SGC, *SGD, *SGR, *EditL1, *EditL2, [this] { return Problem_.ElementCount(); },
      [this](int count) {
        const bool changed = count != Problem_.ElementCount();
        Problem_.GridSize = static_cast<std::uint16_t>(count + 1);
        SetupAllGrids();
        // The result shown was computed for another count.
        if (changed) Tools_->MarkResultStale();
      },
      Dialogs_, tools);
  Tools_->SetSwapHandler([this](int a, int b) { SwapElements(a, b); });
  CreateMenu();
  move(InitialLeft, InitialTop);
  resize(OuterWidth, OuterHeight);
}

void TFormTolvane::CreateControls() {
  auto* client = new QWidget(this);
  setCentralWidget(client);

  // The system colours of the form, taken from the palette.
  const QPalette base = palette();
  const QColor btnShadow = base.color(QPalette::Active, QPalette::Dark);
  const QColor light3D = base.color(QPalette::Active, QPalette::Midlight);
  const QColor grayText = base.color(QPalette::Disabled, QPalette::WindowText);
  const QColor windowText = base.color(QPalette::Active, QPalette::WindowText);

  const QFont font = WindowFont();
  client->setFont(font);
  QPalette clientPalette = client->palette();
  clientPalette.setColor(QPalette::Window, btnShadow);
  clientPalette.setColor(QPalette::WindowText, windowText);
  client->setPalette(clientPalette);
  client->setAutoFillBackground(true);

  QFont labelFont = font;
  labelFont.setBold(true);
  auto makeLabel = [&](const QString& caption, int left, int top, int width, int height) {
    auto* label = new QLabel(caption, client);
    label->setFont(labelFont);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, grayText);
    pal.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(pal);
    label->setAutoFillBackground(true);
    // Keep the given size unless the font in use needs more room for the caption.
    const int textWidth = QFontMetrics(labelFont).horizontalAdvance(caption);
    label->setGeometry(left, top, std::max(width, textWidth), height);
    return label;
  };
  Label1 = makeLabel(QStringLiteral("Результат размещения:"), 568, 0, 145, 13);
  Label2 = makeLabel(QStringLiteral("С"), 8, 0, 9, 13);  // Cyrillic Es
  Label3 = makeLabel(QStringLiteral("D"), 280, 0, 10, 13);

  auto makeGrid = [&](int left, int top, int width, int height) {
    auto* grid = new TStringGrid(client);
    QPalette pal = grid->palette();
    // The grid's own colour under its cells and beside its headers.
    pal.setColor(QPalette::Base, light3D);
    pal.setColor(QPalette::Window, light3D);
    grid->setPalette(pal);
    grid->setGeometry(left, top, width, height);
    return grid;
  };
  SGC = makeGrid(0, 16, 273, 249);
  SGD = makeGrid(280, 16, 281, 249);
  SGR = makeGrid(568, 16, 145, 249);
  MarkCellsReadOtherwise(*SGC);
  MarkCellsReadOtherwise(*SGD);
  SGC->setAccessibleName(QStringLiteral("C"));
  SGD->setAccessibleName(QStringLiteral("D"));
  SGR->setAccessibleName(QStringLiteral("Результат размещения"));
  SGR->SetFixedCols(0);
  SGR->SetColCount(2);
  SGR->SetColWidth(0, 74);
  SGR->SetColWidth(1, 65);

  auto makeEdit = [&](const QString& caption, int left, int top, int width, int height) {
    auto* edit = new TLabeledEdit(client);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, light3D);
    edit->setPalette(pal);
    edit->SetLabelCaption(caption);
    edit->SetBounds(left, top, width, height);
    return edit;
  };
  EditL1 = makeEdit(QStringLiteral("L нач = "), 56, 272, 49, 21);
  EditL2 = makeEdit(QStringLiteral("L кон = "), 184, 271, 49, 21);

  // The starting places at the starting size; wider, C and D share the room across and the
  // result grid moves right; taller, the grids grow down and the lengths move down.
  Layout_ = new TGrowingLayout(client);
  const auto half = [](int room) { return room / 2; };
  Layout_->Add(Label2, Label2->geometry());
  Layout_->Add(Label3, Label3->geometry(),
               [half](const QRect& r, int wider, int) { return r.translated(half(wider), 0); });
  Layout_->Add(Label1, Label1->geometry(),
               [](const QRect& r, int wider, int) { return r.translated(wider, 0); });
  Layout_->Add(SGC, SGC->geometry(), [half](const QRect& r, int wider, int taller) {
    return r.adjusted(0, 0, half(wider), taller);
  });
  Layout_->Add(SGD, SGD->geometry(), [half](const QRect& r, int wider, int taller) {
    return r.adjusted(half(wider), 0, wider, taller);
  });
  Layout_->Add(SGR, SGR->geometry(), [](const QRect& r, int wider, int taller) {
    return r.translated(wider, 0).adjusted(0, 0, 0, taller);
  });
  for (TLabeledEdit* edit : {EditL1, EditL2}) {
    Layout_->Add(edit, edit->geometry(),
                 [](const QRect& r, int, int taller) { return r.translated(0, taller); });
  }
  Layout_->SetReference(QSize(OuterWidth, OuterHeight - menuBar()->sizeHint().height()));

  setTabOrder(SGC, SGD);
  setTabOrder(SGD, SGR);
  setTabOrder(SGR, EditL1);
  setTabOrder(EditL1, EditL2);
}

void TFormTolvane::CreateMenu() {
  NFile = menuBar()->addMenu(QStringLiteral("Ф&айл"));
  FileOpen = NFile->addAction(QStringLiteral("&Открыть"));
  FileSave = NFile->addAction(QStringLiteral("&Сохранить"));
  NFile->addSeparator();
  FileExit = NFile->addAction(QStringLiteral("В&ыход"));
  Data = menuBar()->addMenu(QStringLiteral("&Данные"));
  DataClear = Data->addAction(QStringLiteral("О&чистить"));
  CountElem = Data->addAction(QStringLiteral("Количество элементов"));
  Data->addSeparator();
  DataCalculate = Data->addAction(QStringLiteral("Об&работать"));
  Data->addSeparator();
  DataImprove = Data->addAction(QStringLiteral("&Улучшить..."));
  Data->addSeparator();
  DataDrawing = Data->addAction(QStringLiteral("С&хема размещения"));
  DataGridPositions = Data->addAction(QStringLiteral("Позиции на сетке..."));
  DataExchangeRoles = Data->addAction(QStringLiteral("Поменять C и D местами"));
  Help = menuBar()->addMenu(QStringLiteral("&Справка"));
  HelpAbout = Help->addAction(QStringLiteral("&О программе"));
  HelpGuide = Help->addAction(QStringLiteral("&Руководство"));

  // The usual keys of desktop programs, shown in the menus.
  FileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  FileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  FileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  DataCalculate->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
  DataImprove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  HelpAbout->setShortcut(QKeySequence(Qt::Key_F1));
  AddLatinAccelerators(*this);

  // Every command redraws the drawing at once (typing redraws a moment later).
  const auto bind = [this](QAction* action, void (TFormTolvane::*handler)()) {
    connect(action, &QAction::triggered, this, [this, handler] {
      RunCommand([this, handler] { (this->*handler)(); });
      RunCommand([this] { Tools_->Redraw(); });
    });
  };
  bind(FileOpen, &TFormTolvane::FileOpenClick);
  bind(FileSave, &TFormTolvane::FileSaveClick);
  bind(FileExit, &TFormTolvane::FileExitClick);
  bind(DataClear, &TFormTolvane::DataClearClick);
  bind(CountElem, &TFormTolvane::CountElemClick);
  bind(DataCalculate, &TFormTolvane::DataCalculateClick);
  bind(DataImprove, &TFormTolvane::DataImproveClick);
  bind(DataDrawing, &TFormTolvane::DataDrawingClick);
  bind(DataGridPositions, &TFormTolvane::DataGridPositionsClick);
  bind(DataExchangeRoles, &TFormTolvane::DataExchangeRolesClick);
  bind(HelpAbout, &TFormTolvane::HelpAboutClick);
  bind(HelpGuide, &TFormTolvane::HelpGuideClick);
}

void TFormTolvane::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (Shown_) return;
  Shown_ = true;
  RunCommand([this] { FormShow(); });
  // The window manager adds its frame after the first show; the outer size is what is given.
  QTimer::singleShot(0, this, [this] { ApplyOuterSize(); });
}

void TFormTolvane::closeEvent(QCloseEvent* event) {
  // The dialog waits for its run to end before it closes; its command then returns.
  if (ImproveDialog_ != nullptr) ImproveDialog_->reject();
  QMainWindow::closeEvent(event);
}

void TFormTolvane::ApplyOuterSize() {
  const QSize frame = frameGeometry().size() - geometry().size();
  // The client area at the starting outer size is where the controls sit at their start.
  Layout_->SetReference(
      QSize(OuterWidth - frame.width(), OuterHeight - frame.height() - menuBar()->height()));
  resize(OuterWidth - frame.width(), OuterHeight - frame.height());
  if (const QScreen* shown = screen())
    move(StartPosition(shown->availableGeometry(), QSize(OuterWidth, OuterHeight)));
}

QPoint TFormTolvane::StartPosition(const QRect& available, const QSize& outer) {
  const auto fit = [](int start, int low, int high, int size) {
    return std::max(low, std::min(start, high - size));
  };
  return {fit(InitialLeft, available.left(), available.left() + available.width(), outer.width()),
          fit(InitialTop, available.top(), available.top() + available.height(), outer.height())};
}

void TFormTolvane::RunCommand(const std::function<void()>& command) {
  RunGuarded(Dialogs_, [&] {
    // A cell being edited has its text in the grid already; this also covers other editors.
    SGC->CommitEditor();
    SGD->CommitEditor();
    SGR->CommitEditor();
    command();
  });
}

void TFormTolvane::SetupAllGrids() {
  SetupGrid(*SGC, TGridKind::Matrix, Problem_.GridSize);
  SetupGrid(*SGD, TGridKind::Matrix, Problem_.GridSize);
  SetupGrid(*SGR, TGridKind::Result, Problem_.GridSize);
}

void TFormTolvane::FormShow() {
  OpenDialog_.InitialDir = QCoreApplication::applicationFilePath();
  SaveDialog_.InitialDir = QCoreApplication::applicationFilePath();
  Problem_.GridSize = StartElements + 1;
  ClearGrids(*SGC, *SGD, *SGR, Problem_.ElementCount());
  SetupAllGrids();
}

void TFormTolvane::FileOpenClick() {
  const std::optional<QString> name = Dialogs_.OpenFileName(OpenDialog_);
  if (!name) return;
  OpenDialog_.FileName = *name;
  // A data file or QAPLIB text, told apart by content; text only within the window's ranges.
  const std::filesystem::path path = ToPath(*name);
  const TReadResult read = ReadProblemFile(path, kDataFileLimits);
  if (!read) {
    // Data file faults keep their own messages; text faults name the file and the fault.
    // Under the box's text: the file and the reader's own account of the fault.
    const QString detail = FileFaultDetail(*name, read.Message());
    switch (read.Kind()) {
      case TReadFault::OpenFailed:
        Dialogs_.ShowError(kOpenFailed, detail);
        return;
      case TReadFault::EntryUnreadable:
        Dialogs_.ShowError(kEntryUnreadable, detail);
        return;
      case TReadFault::CountOutOfRange:
        Dialogs_.ShowError(kCountOutOfRange, detail);
        return;
      case TReadFault::CountUnreadable:
        Dialogs_.ShowGeneralError(WithFullStop(QString::fromStdString(read.Failure().Detail)),
                                  detail);
        return;
      case TReadFault::ReadFailed:
      case TReadFault::TextTooLarge:
      case TReadFault::TextInvalid:
      case TReadFault::TextOutOfRange:
        Dialogs_.ShowError(WithFullStop(QString::fromStdString(read.Message())));
        return;
    }
    return;
  }
  const auto loaded = ProblemFromInstance(read->Instance);
  if (!loaded) {
    Dialogs_.ShowError(
        WithFullStop(QString::fromStdString(path.string() + ": " + loaded.Message())));
    return;
  }
  const TAdoption adoption = AdoptLoadedProblem(
      Problem_, *loaded, [this](std::uint16_t) { return Dialogs_.Confirm(kCountDiffers); },
      [this] { SetupAllGrids(); });
  if (adoption == TAdoption::Declined) return;
  // Another problem: its own numbering, nothing pinned, no steps back into the one before.
  Tools_->Session().NewProblem();
  MatrixToGrid(Problem_.MatrixC, *SGC, Problem_.ElementCount());
  MatrixToGrid(Problem_.MatrixD, *SGD, Problem_.ElementCount());
  // The result grid and the lengths keep what the last computation showed, marked as such.
  Tools_->MarkResultStale();
}

void TFormTolvane::FileSaveClick() {
  const int n = Problem_.ElementCount();
  GridToMatrix(*SGC, Problem_.MatrixC, n);
  GridToMatrix(*SGD, Problem_.MatrixD, n);
  const std::optional<QString> name = Dialogs_.SaveFileName(SaveDialog_);
  if (!name) return;
  SaveDialog_.FileName = *name;
  const TSaveResult saved = SaveDataFile(Problem_, ToPath(*name));
  if (saved) return;
  const QString detail = FileFaultDetail(*name, saved.Message());
  switch (saved.Kind()) {
    case TSaveFault::CreateFailed:
      Dialogs_.ShowError(kCreateFailed, detail);
      return;
    case TSaveFault::WriteFailed:
      Dialogs_.ShowGeneralError(WithFullStop(QString::fromStdString(saved.Failure().Detail)),
                                detail);
      return;
  }
}

void TFormTolvane::FileExitClick() { close(); }

void TFormTolvane::DataClearClick() {
  Tools_->Session().NewProblem();
  ClearGrids(*SGC, *SGD, *SGR, Problem_.ElementCount());
  Tools_->MarkResultStale();
}

void TFormTolvane::CountElemClick() {
  int count = 0;
  for (;;) {
    const QString answer = Dialogs_.AskCount(QString::number(Problem_.ElementCount()));
    const std::optional<std::int32_t> value = CellTextToInt(answer.toStdString());
    if (value && IsValidElementCount(*value)) {
      count = *value;
      break;
    }
  }
  // An undo step; it sets the count as above through the tools.
  Tools_->SetCount(count);
}

void TFormTolvane::DataCalculateClick() {
  const int n = Problem_.ElementCount();
  GridToMatrix(*SGC, Problem_.MatrixC, n);
  GridToMatrix(*SGD, Problem_.MatrixD, n);
  // Pinned elements keep their positions: the rule's pairs, then the pins.
  ShowPlacement(RunPlacementKeeping(Problem_, Tools_->Session().RowPins()),
                QStringLiteral("Обработать"));
}

void TFormTolvane::DataImproveClick() {
  const int n = Problem_.ElementCount();
  GridToMatrix(*SGC, Problem_.MatrixC, n);
  GridToMatrix(*SGD, Problem_.MatrixD, n);
  TImproveDialog dialog(QapInstanceFromProblem(Problem_), ImproveSeconds_, Dialogs_, this);
  dialog.SetFixedPairs(Tools_->Session().RowPins());
  ImproveDialog_ = &dialog;
  struct TForget {
    TImproveDialog*& Dialog;
    ~TForget() { Dialog = nullptr; }
  } forget{ImproveDialog_};
  Dialogs_.RunImproveDialog(dialog);
  if (dialog.UsedSeconds()) ImproveSeconds_ = *dialog.UsedSeconds();
  if (!dialog.Applied()) return;
  // The same apply step as the ordering rule's: the placement is relative to the grids as they
  // were when the dialog opened, which nothing could change while it was open.
  ShowPlacement(ApplyPlacement(Problem_, dialog.Applied()->Placement), QStringLiteral("Улучшить"));
}

void TFormTolvane::SwapElements(int a, int b) {
  TGridEditSession& session = Tools_->Session();
  const TRowLabels& labels = session.Labels();
  const int n = Problem_.ElementCount();
  const int rowA = labels.RowOfElement(a);
  const int rowB = labels.RowOfElement(b);
  if (rowA < 0 || rowB < 0 || rowA == rowB || labels.Size() != n) return;
  if (session.IsPinned(a) || session.IsPinned(b)) return;
  GridToMatrix(*SGC, Problem_.MatrixC, n);
  GridToMatrix(*SGD, Problem_.MatrixD, n);
  // The rows' placement with the two exchanged, by the one apply step.
  std::vector<int> placement(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) placement[static_cast<std::size_t>(k)] = k;
  std::swap(placement[static_cast<std::size_t>(rowA)], placement[static_cast<std::size_t>(rowB)]);
  ShowPlacement(ApplyPlacement(Problem_, placement),
                QStringLiteral("Обмен элементов %1 и %2").arg(a + 1).arg(b + 1));
}

void TFormTolvane::ShowPlacement(const TPlacementLengths& lengths, const QString& step) {
  const int n = Problem_.ElementCount();
  TGridEditSession& session = Tools_->Session();
  std::vector<TCellEdit> edits =
      PlanFill(session, TEditGrid::C, n, MatrixTexts(Problem_.MatrixC, n));
  std::vector<TCellEdit> editsD =
      PlanFill(session, TEditGrid::D, n, MatrixTexts(Problem_.MatrixD, n));
  edits.insert(edits.end(), editsD.begin(), editsD.end());
  // The pairs in the user's numbering, as the drawing and the pins speak of them.
  const TRowLabels labels = session.Labels().AfterReorder(Problem_);
  const TResultView shown{ResultTexts(labels), LengthText(lengths.LInitial),
                          LengthText(lengths.LFinal)};
  // One undo step: the grids, the pairs, both lengths and the rows' labels.
  session.PlacementStep(std::move(edits), shown, labels, step);
}

void TFormTolvane::DataExchangeRolesClick() { Tools_->ExchangeRoles(); }

void TFormTolvane::HelpAboutClick() { Dialogs_.About(AboutText()); }

void TFormTolvane::HelpGuideClick() {
  OpenGuide(Dialogs_, GuidePath(QCoreApplication::applicationDirPath()));
}

void TFormTolvane::DataDrawingClick() { Tools_->ShowDrawing(); }

void TFormTolvane::DataGridPositionsClick() { Tools_->GridPositions(); }

}  // namespace tolvane
