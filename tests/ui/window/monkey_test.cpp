// A monkey at the window: thousands of seeded random steps (text pasted or typed into random
// cells, menu commands with random answers to every box, random element counts, loads of good,
// broken and odd files, saves to good and bad places). After each step the window must still
// hold together; the first broken promise ends the run and names the seed and the step.
//
// TOLVANE_MONKEY_SEED picks the seed (default 1) and TOLVANE_MONKEY_STEPS the number of steps
// (default 3000); TOLVANE_MONKEY_SEEDS runs that many seeds in a row, for a longer soak.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>
#include <optional>
#include <random>

#include "common/dialogs.h"
#include "common/grid_and_picture_dialogs.h"
#include "common/number_text.h"
#include "editing/grid_binding.h"
#include "improve/improve_dialog.h"
#include "io/data_file.h"
#include "problem/cell_integer.h"
#include "qap_test_support.h"
#include "window/main_window.h"

namespace tolvane {
namespace {

// These texts are compared character by character with the recorded boxes in Open and Save, so a
// change of wording in the window has to be repeated here.
const QString kOpenFailed = QStringLiteral("Ошибка чтения из файла!");
const QString kEntryUnreadable = QStringLiteral("Ошибка чтения файла. Операция прервана.");
const QString kCountOutOfRange =
    QStringLiteral("Недопустимое количество элементов в файле. Операция прервана.");
const QString kCreateFailed = QStringLiteral("Ошибка записи в файл!");
const QString kReadBeyondEnd = QStringLiteral("Read beyond end of file.");

// A variable that is unset or does not hold an integer leaves ok false and gives the fallback, so
// a mistyped value runs the default instead of stopping the test.
int EnvInt(const char* name, int fallback) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(name, &ok);
  return ok ? value : fallback;
}

// Answers every box at random from the monkey's generator and records what was shown.
class TMonkeyDialogs : public TDialogs {
 public:
  // The generator is shared by reference with the steps, so a box that draws from it shifts every
  // later choice. A seed therefore repeats a run only while the same boxes come up in the same
  // order.
  explicit TMonkeyDialogs(std::mt19937& random) : Random_(random) {}

  void ShowError(const QString& text, const QString& = {}) override { Shown << "Error: " + text; }
  bool Confirm(const QString& text) override {
    Shown << "Confirm: " + text;
    // The argument of value_or is worked out before the call, so one number is drawn even when a
    // planned answer is waiting. Any answer other than "yes" counts as no.
    return Next().value_or(Random_() % 2 == 0 ? QStringLiteral("yes") : QString()) == "yes";
  }
  std::optional<QString> OpenFileName(const TFileDialogState&) override {
    Shown << QStringLiteral("Open");
    return FileAnswer();
  }
  std::optional<QString> SaveFileName(const TFileDialogState&) override {
    Shown << QStringLiteral("Save");
    return FileAnswer();
  }
  QString AskCount(const QString& current) override {
    Shown << "Count: " + current;
    // Handing back the text the box was opened with is how a cancelled count box answers, so an
    // unplanned count question leaves the number as it was.
    if (std::optional<QString> answer = Next()) return *answer;
    return current;
  }
  void RunImproveDialog(QDialog& dialog) override {
    Shown << QStringLiteral("Improve");
    // The hook is called while the window's command is still waiting for the dialog. Without a
    // hook the dialog returns at once; a dialog of another type makes the reference cast throw.
    if (Improve) Improve(dynamic_cast<TImproveDialog&>(dialog));
  }
  void ShowGeneralError(const QString& message, const QString& = {}) override {
    Shown << "General: " + message;
  }
  void About(const QString&) override { Shown << QStringLiteral("About"); }
  bool OpenDocument(const QString&) override {
    Shown << QStringLiteral("Document");
    return Random_() % 2 == 0;
  }

  // Answers for the coming boxes, in order; a box past them answers at random (Confirm) or
  // cancels (file boxes, count box).
  void Plan(std::deque<QString> answers) {
    // Replacing the queue drops answers the last step left unused, and clearing Shown makes the
    // record start with this step. A step must plan before it triggers a command, or it would be
    // judged by older boxes.
    Planned_ = std::move(answers);
    Shown.clear();
  }

  QStringList Shown;
  // What the monkey does in the improve dialog.
  std::function<void(TImproveDialog&)> Improve;

 private:
  std::optional<QString> Next() {
    if (Planned_.empty()) return std::nullopt;
    QString answer = Planned_.front();
    Planned_.pop_front();
    return answer;
  }
  std::optional<QString> FileAnswer() {
    std::optional<QString> answer = Next();
    if (!answer || answer->isEmpty()) return std::nullopt;  // cancelled
    return answer;
  }

  std::mt19937& Random_;
  std::deque<QString> Planned_;
};

// The drawing's and the data tools' boxes, answered at random and recorded with the window's.
class TMonkeyGridAndPictureDialogs : public TGridAndPictureDialogs {
 public:
  TMonkeyGridAndPictureDialogs(std::mt19937& random, TMonkeyDialogs& boxes, const QString& folder)
      : Random_(random), Boxes_(boxes), Folder_(folder) {}

  std::optional<QString> SavePictureName(const TFileDialogState&) override {
    Boxes_.Shown << QStringLiteral("Save picture");
    // The empty name cancels. The last two names cannot be written as files: one lies in a folder
    // that does not exist, the other is the directory made by MakeFiles.
    static const QStringList kNames = {
        "", "схема.png", "схема.svg", "a.PNG", "b.jpg", "no such folder/c.png", "folder.dat"};
    const QString& name =
        kNames[static_cast<qsizetype>(Random_() % static_cast<std::uint32_t>(kNames.size()))];
    if (name.isEmpty()) return std::nullopt;
    return Folder_ + QLatin1Char('/') + name;
  }
  void ShowError(const QString& text) override { Boxes_.Shown << "Tool error: " + text; }
  void ShowNote(const QString& text) override { Boxes_.Shown << "Note: " + text; }
  std::optional<TGridPositions> AskGridPositions(const TGridPositions&) override {
    Boxes_.Shown << QStringLiteral("Grid positions");
    if (Random_() % 5 == 0) return std::nullopt;
    TGridPositions positions;
    positions.Rows = static_cast<int>(Random_() % 7) + 1;
    // The column range shrinks as the rows grow so that the product stays within 50: with 7 rows,
    // 50 / 7 gives 1 to 7 columns, at most 49 positions.
    positions.Cols =
        static_cast<int>(Random_() % static_cast<std::uint32_t>(50 / positions.Rows)) + 1;
    // The products 1 x 1, 1 x 2 and 2 x 1 are below the smallest count of 3, so they become 1 x 3
    // or 2 x 3.
    if (positions.Rows * positions.Cols < 3) positions.Cols = 3;
    positions.Spacing = static_cast<int>(Random_() % 200) + 1;
    positions.Measure = Random_() % 2 == 0 ? TGridMeasure::Manhattan : TGridMeasure::Euclidean;
    // Kept for TMonkey::GridPositions, which compares the window with these values afterwards. A
    // cancelled box returns earlier and leaves the field as it was.
    Asked = positions;
    return positions;
  }

  TGridPositions Asked;

 private:
  std::mt19937& Random_;
  TMonkeyDialogs& Boxes_;
  QString Folder_;
};

// The bytes of a file as a load would see them, or nothing when it cannot be opened as a file.
std::optional<QByteArray> FileBytes(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // Without O_NONBLOCK, opening the pipe in the pool would wait for a writer that does not come.
  // With it the open succeeds and the read ends at once, so the pipe counts as an empty file.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // A directory can be opened for reading, so the open alone does not tell it from a file; here it
  // is turned into "cannot be opened".
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  QByteArray bytes;
  char buffer[4096];
  ssize_t got = 0;
  // The cap bounds the reading of an unexpectedly large file. The largest data file, for 50
  // elements, has 2 * (1 + 2 * 2500) = 10002 bytes, well below it. The last block may carry the
  // result past 20000.
  while (bytes.size() < 20000 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, got);
  ::close(fd);
  return bytes;
}

std::uint16_t WordOf(const QByteArray& bytes, int index) {
  // The index counts 16-bit words, low byte first: bytes FF 01 give 0x01FF = 511. The casts to
  // unsigned char keep a byte above 7F from being widened as a negative number. The caller must
  // know that both bytes exist.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * index]) |
                                    (static_cast<unsigned char>(bytes[2 * index + 1]) << 8));
}

// Every cell of a grid's store, shown or not.
QStringList AllCells(const TStringGrid& grid) {
  QStringList cells;
  // Lines from 0 take in the headers, and going to MaxGridLines takes in cells outside the current
  // size, so a snapshot also notices changes the user would not see.
  for (int row = 0; row < MaxGridLines; ++row) {
    for (int col = 0; col < MaxGridLines; ++col) cells << grid.Cell(col, row);
  }
  return cells;
}

// What a command that is refused or cancelled must leave alone: the count, the full stores of the
// three grids and both length fields. Snapshot fills it and ExpectUnchanged compares it.
struct TSnapshot {
  int N = 0;
  QStringList C, D, R;
  QString L1, L2;
};

// Drives one real window with one seed. A step works out from files, cells and planned answers
// what must happen, plans the box answers, triggers the command and compares. Differences go to
// Fail, and Run stops at the first one.
class TMonkey {
 public:
  TMonkey(unsigned seed, QTemporaryDir& dir)
      : Seed_(seed),
        Random_(seed),
        Dialogs_(Random_),
        GridAndPictureDialogs_(Random_, Dialogs_, dir.path()),
        Dir_(dir),
        Form_(Dialogs_, GridAndPictureDialogs_) {
    Form_.show();
    // MakeFiles draws from the same generator as the steps, so the contents of the pool belong to
    // the seed too, and one draw more or less here changes the whole run.
    MakeFiles();
  }

  // Runs steps steps; on the first broken promise returns its description.
  QString Run(int steps) {
    for (Step_ = 1; Step_ <= steps; ++Step_) {
      const QString action = RandomStep();
      Recent_.push_back(action);
      if (Recent_.size() > 8) Recent_.pop_front();
      // The invariants are checked only if the step found nothing itself, as after a failed step a
      // broken invariant would be a consequence and not the first broken promise.
      if (Failure_.isEmpty()) CheckInvariants();
      if (!Failure_.isEmpty()) {
        QStringList recent(Recent_.begin(), Recent_.end());
        // The three free texts are put in by a single arg call. They may hold random typed
        // characters, and a percent sign with a digit in one of them would otherwise be taken for
        // a place marker by the next call.
        return QStringLiteral("seed %1 step %2: %3\n  last steps:\n    %4\n  boxes: %5")
            .arg(Seed_)
            .arg(Step_)
            .arg(Failure_, recent.join(QStringLiteral("\n    ")),
                 Dialogs_.Shown.join(QStringLiteral(" | ")));
      }
    }
    return {};
  }

 private:
  // Asks the window anew at each call, so the value changes in the middle of a step when a command
  // changes the count. Steps that need the old count save it first.
  int N() { return Form_.Problem().ElementCount(); }
  // Both ends are included, and from must not exceed to.
  int Pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(Random_); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }

  void Fail(const QString& what) {
    // The first message is kept, since later ones in the same step are often its consequences.
    // Fail does not leave the step; callers return themselves where going on would make no sense.
    if (Failure_.isEmpty()) Failure_ = what;
  }

  // ---- the file pool -------------------------------------------------------------------

  QByteArray Words(const std::vector<int>& words) {
    QByteArray bytes;
    for (int w : words) {
      // Low byte first, matching WordOf, with anything above 16 bits cut off: 52 becomes the bytes
      // 34 00.
      bytes.append(static_cast<char>(w & 0xFF));
      bytes.append(static_cast<char>((w >> 8) & 0xFF));
    }
    return bytes;
  }

  QByteArray DataFile(int n, bool shortByOne = false) {
    // The first word is the count plus one, followed by the two matrices of n * n words. For n = 3
    // that is 1 + 18 words, 38 bytes.
    std::vector<int> words{n + 1};
    for (int k = 0; k < 2 * n * n; ++k) words.push_back(Pick(0, 65535));
    QByteArray bytes = Words(words);
    // One to three bytes go, so the file may end in the middle of a word or lack a whole one;
    // either way the count is good and the last entry is missing.
    if (shortByOne) bytes.chop(Pick(1, 3));
    return bytes;
  }

  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = Dir_.filePath(name);
    QFile file(path);
    // A pool that cannot be written is a fault of the test's surroundings and not of the window,
    // so it ends the whole process instead of being reported as a broken promise.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
      qFatal("cannot write %s", qPrintable(path));
    return path;
  }

  void MakeFiles() {
    for (int n : {3, 4, 5, 17, 50}) Files_ << Write(QStringLiteral("n%1.dat").arg(n), DataFile(n));
    Files_ << Write(QStringLiteral("задача с пробелами.dat"), DataFile(6));
    // A complete problem of 4 elements with 11 more bytes behind it. Open expects it to load,
    // because its size check asks for enough bytes and not for an exact number.
    Files_ << Write(QStringLiteral("trailing.dat"), DataFile(4) + QByteArray("extra bytes!", 11));
    Files_ << Write(QStringLiteral("short.dat"), DataFile(7, true));
    Files_ << Write(QStringLiteral("empty.dat"), {});
    Files_ << Write(QStringLiteral("one byte.dat"), QByteArray(1, '\x05'));
    Files_ << Write(QStringLiteral("count0.dat"), Words({0, 0, 0}));
    // The stored 3 means 2 elements, one below the smallest count, and all 8 entries are there, so
    // nothing but the count can be the reason for the refusal.
    Files_ << Write(QStringLiteral("count2.dat"), Words({3, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The stored 52 means 51 elements, whose matrices need 2 * 51 * 51 * 2 = 10404 bytes. With
    // 11000 present the file is long enough, and the count alone must refuse it.
    Files_ << Write(QStringLiteral("count51.dat"), Words({52}) + QByteArray(11000, '\0'));
    Files_ << Write(QStringLiteral("count65535.dat"), Words({65535}) + QByteArray(100, '\1'));
    // Text with a count and a single 3 by 3 matrix, for the way of reading text. Taken as words it
    // would begin with 0x0A33 = 2611, far outside the counts allowed.
    Files_ << Write(QStringLiteral("text.txt"), QByteArray("3\n0 1 2\n1 0 3\n2 3 0\n"));
    for (int k = 0; k < 4; ++k) {
      QByteArray noise;
      // Size 0 or 1 is possible, so noise can also land in the case of a file without a count.
      // Open judges it by its bytes and not by its name.
      const int size = Pick(0, 300);
      for (int b = 0; b < size; ++b) noise.append(static_cast<char>(Pick(0, 255)));
      Files_ << Write(QStringLiteral("noise%1.dat").arg(k), noise);
    }
    // The permissions are changed after the contents are written, as the write would fail the
    // other way round. Save reads them to foresee that writing here must fail.
    const QString readOnly = Write(QStringLiteral("read-only.dat"), DataFile(5));
    QFile::setPermissions(readOnly, QFile::ReadOwner);
    Files_ << readOnly;
    const QString fifo = Dir_.filePath(QStringLiteral("pipe.dat"));
    // The pipe joins the pool only where it could be made; on a file system without pipes the run
    // goes on without it.
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0) Files_ << fifo;
    QDir(Dir_.path()).mkdir(QStringLiteral("folder.dat"));
    Files_ << Dir_.filePath(QStringLiteral("folder.dat"));
    // A save may pick this name and create the file, after which it loads like any other. That is
    // why Open and Save look at the disk at each step instead of remembering what a name stood
    // for.
    Files_ << Dir_.filePath(QStringLiteral("missing.dat"));
    Files_ << Dir_.filePath(QStringLiteral("no such folder/x.dat"));
  }

  QString RandomFile() { return Files_[Pick(0, static_cast<int>(Files_.size()) - 1)]; }

  // ---- random text ---------------------------------------------------------------------

  QString RandomText() {
    // The samples sit at the edges of 16-bit and 32-bit numbers, such as 65535 and 65536 or
    // 2147483647 and 2147483648, beside signs, blanks, prefixes and digits from outside ASCII.
    static const QStringList kSamples = {
        "0",          "1",           "-1",         "65535",
        "65536",      " 12",         "+5",         "$A",
        "0x1F",       "-$1",         "$FFFFFFFF",  "4294967295",
        "2147483647", "-2147483648", "2147483648", "99999999999999999999999",
        "$100000000", "012",         "1.5",        "12 ",
        "- 1",        "+",           "$",          "   ",
        "",           "abc",         "Ноль",       "пять",
        "\t7",        "7\n",         "\x01\x02",   "\u00a012",
        "１２",       "😀",           "x",          "0X",
        "-0",         "--1"};
    switch (Pick(0, 5)) {
      case 0:
        return QString::number(Pick(0, 65535));
      case 1:
        // The widest product is 4294967295 * 1000000007, about 4.3e18, which still fits a signed
        // 64-bit number, so the text lies far outside the 32-bit range without an overflow in the
        // test itself.
        return QString::number(static_cast<long long>(Random_()) * (Chance(50) ? 1 : -1) *
                               (Chance(30) ? 1000000007LL : 1));
      case 2: {  // long text of random characters, Cyrillic and control characters included
        QString text;
        const int length = Chance(20) ? Pick(1000, 5000) : Pick(1, 40);
        for (int k = 0; k < length; ++k) {
          switch (Pick(0, 3)) {
            case 0:
              text += QChar(Pick(0x20, 0x7E));
              break;
            case 1:
              text += QChar(Pick(0x0410, 0x044F));
              break;
            case 2:
              text += QChar(Pick(0, 0x1F));
              break;
            default:
              text += QChar(static_cast<char16_t>(Pick(0x30, 0x39)));
              break;
          }
        }
        return text;
      }
      // Cases 3, 4 and 5 all end here, so half of the texts come from the sample list.
      default:
        return kSamples[Pick(0, static_cast<int>(kSamples.size()) - 1)];
    }
  }

  // ---- steps ---------------------------------------------------------------------------

  QString RandomStep() {
    // The 120 numbers are weights: a paste has 33 of them, the tool steps 20, and an improve run,
    // which takes real time, only 2. Moving a bound changes what an existing seed does.
    const int kind = Pick(0, 119);
    if (kind >= 100) return ToolStep(kind - 100);
    if (kind < 33) return PasteIntoCell();
    if (kind < 35) return Improve();
    if (kind < 45) return TypeIntoCell();
    if (kind < 57) return Open();
    if (kind < 69) return Save();
    if (kind < 78) return Count();
    if (kind < 90) return Calculate();
    if (kind < 98) return Clear();
    if (kind < 99) return Resize();
    return ExitAndShowAgain();
  }

  TStringGrid& RandomMatrixGrid() { return Chance(50) ? *Form_.SGC : *Form_.SGD; }

  QString PasteIntoCell() {
    TStringGrid& grid = RandomMatrixGrid();
    // Mostly shown cells, sometimes cells beyond the current size.
    const int limit = Chance(85) ? N() : MaxElements;
    const int col = Pick(1, limit);
    const int row = Pick(1, limit);
    const QString text = RandomText();
    Dialogs_.Plan({});
    grid.SetCell(col, row, text);
    // The cell must give back the exact text, even if it is no number. Turning text into an entry
    // is left to the commands that read the grids.
    if (grid.Cell(col, row) != text) Fail(QStringLiteral("a cell did not keep its text"));
    return QStringLiteral("paste %1 chars into %2 (%3, %4)")
        .arg(text.size())
        .arg(&grid == Form_.SGC ? "SGC" : "SGD")
        .arg(col)
        .arg(row);
  }

  // Real key presses into a cell editor; sometimes the editor is left open for the next
  // command, which must read what has been typed so far.
  QString TypeIntoCell() {
    TStringGrid& grid = RandomMatrixGrid();
    const int col = Pick(1, N());
    const int row = Pick(1, N());
    // The model leaves out the header line, so the cell (1, 1) of the grid is index (0, 0) of the
    // model.
    const QModelIndex index = grid.model()->index(row - 1, col - 1);
    Dialogs_.Plan({});
    grid.setFocus();
    grid.setCurrentIndex(index);
    grid.edit(index);
    // The editor is looked up through the view after edit has opened it. Without one there is
    // nothing to type into, so the step ends here with a failure.
    auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(index));
    if (editor == nullptr) {
      Fail(QStringLiteral("no line editor for an entry cell"));
      return QStringLiteral("type into (%1, %2)").arg(col).arg(row);
    }
    // With the text selected the first key replaces it; otherwise the keys add to what the cell
    // held. Both ways of starting an edit are covered.
    if (Chance(50)) editor->selectAll();
    const QString text = RandomText().left(30);
    for (const QChar ch : text) {
      // The character travels in the event's text and the key code stays unknown, so Cyrillic
      // letters and control characters can be sent although they have no fitting key.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(editor, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(editor, &release);
    }
    if (Chance(20)) QTest::keyClick(editor, Qt::Key_Backspace);
    // Compared with the editor's text and not with the keys sent, because a line edit drops some
    // control characters. The editor is still open here, so what is typed must reach the cell
    // before the edit is finished.
    if (grid.Cell(col, row) != editor->text())
      Fail(QStringLiteral("typed text '%1' is not the cell's text '%2'")
               .arg(editor->text(), grid.Cell(col, row)));
    // In the remaining 40 of 100 cases the editor stays open, which puts the next step's command
    // on top of an unfinished edit.
    if (Chance(60)) QTest::keyClick(editor, Chance(50) ? Qt::Key_Return : Qt::Key_Escape);
    return QStringLiteral("type %1 chars into (%2, %3)").arg(text.size()).arg(col).arg(row);
  }

  TSnapshot Snapshot() {
    return {N(),
            AllCells(*Form_.SGC),
            AllCells(*Form_.SGD),
            AllCells(*Form_.SGR),
            Form_.EditL1->text(),
            Form_.EditL2->text()};
  }

  void ExpectUnchanged(const TSnapshot& before, const QString& why) {
    const TSnapshot now = Snapshot();
    if (now.N != before.N || now.C != before.C || now.D != before.D || now.R != before.R ||
        now.L1 != before.L1 || now.L2 != before.L2) {
      Fail(why + QStringLiteral(" changed the window"));
    }
  }

  void ExpectBoxes(const QStringList& expected) {
    // The whole list must agree, in order and number, so a box too many is as much a failure as a
    // missing one.
    if (Dialogs_.Shown != expected)
      Fail(QStringLiteral("boxes [%1], expected [%2]")
               .arg(Dialogs_.Shown.join(" | "), expected.join(" | ")));
  }

  QString Open() {
    const bool cancel = Chance(10);
    const QString path = cancel ? QString() : RandomFile();
    const QString answer = Chance(50) ? QStringLiteral("yes") : QStringLiteral("no");
    // Read just before the command, so that the expectation rests on what the file holds now;
    // earlier saves may have replaced it.
    const std::optional<QByteArray> bytes = cancel ? std::nullopt : FileBytes(path);
    const TSnapshot before = Snapshot();
    // The file box takes the path and the count question, if it comes, takes the answer. An empty
    // path is a cancelled box, and then the answer stays unused.
    Dialogs_.Plan({path, answer});
    Form_.FileOpen->trigger();
    const QString action = QStringLiteral("open '%1' answering %2").arg(path, answer);
    // Entry 0 is the file box itself, so entry 1 is the first reaction to the file. If there is
    // none, the file was loaded without a question.
    QString outcome = cancel ? QStringLiteral("cancelled") : Dialogs_.Shown.value(1, "loaded");
    if (outcome.startsWith(QStringLiteral("Confirm: "))) outcome = "asked, answered " + answer;
    ++Outcomes["open: " + outcome];

    if (cancel) {
      ExpectBoxes({"Open"});
      ExpectUnchanged(before, QStringLiteral("a cancelled open"));
      return action;
    }
    // The cases from here on are tried from the earliest obstacle to the latest: no file, no
    // count, faulty text, count out of range, entries missing. The first that fits fixes the
    // expected box, and in all of them the window must stay as it was.
    if (!bytes) {
      ExpectBoxes({"Open", "Error: " + kOpenFailed});
      ExpectUnchanged(before, QStringLiteral("an open that failed"));
      return action;
    }
    if (bytes->size() < 2) {
      ExpectBoxes({"Open", "General: " + kReadBeyondEnd});
      ExpectUnchanged(before, QStringLiteral("an open of a file without a count"));
      return action;
    }
    // Text is read as QAPLIB's form: a fault there is named on one line with the file.
    const bool refusedAsText =
        Dialogs_.Shown.size() == 2 && Dialogs_.Shown[1].startsWith("Error: " + path + ": ");
    if (refusedAsText) {
      ExpectUnchanged(before, QStringLiteral("an open of text that is no problem"));
      return action;
    }
    // The file stores the count plus one, so for counts of 3 to 50 the stored word must lie
    // between 4 and 51.
    const int stored = WordOf(*bytes, 0);
    if (stored < MinElements + 1 || stored > MaxElements + 1) {
      ExpectBoxes({"Open", "Error: " + kCountOutOfRange});
      ExpectUnchanged(before, QStringLiteral("an open with the count out of range"));
      return action;
    }
    const int n = stored - 1;
    if (bytes->size() < static_cast<qsizetype>(DataFileSize(n))) {
      ExpectBoxes({"Open", "Error: " + kEntryUnreadable});
      ExpectUnchanged(before, QStringLiteral("an open of a short file"));
      return action;
    }
    // The question is due only when the file's count differs from the one before the open. With
    // equal counts the entries are taken over without asking.
    const bool asked = n != before.N;
    if (asked && (Dialogs_.Shown.size() != 2 || !Dialogs_.Shown[1].startsWith("Confirm: ")))
      Fail(QStringLiteral("no count question for another count"));
    if (!asked) ExpectBoxes({"Open"});
    if (asked && answer != "yes") {
      ExpectUnchanged(before, QStringLiteral("a declined open"));
      return action;
    }
    if (N() != n) Fail(QStringLiteral("the count is not the file's"));
    // Word 0 is the count. The entries follow row by row, first C and then D: for n = 3 words 1 to
    // 9 fill SGC and words 10 to 18 fill SGD. Cell takes the column first, hence (j, i).
    int word = 1;
    for (TStringGrid* grid : {Form_.SGC, Form_.SGD}) {
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
          if (grid->Cell(j, i) != QString::number(WordOf(*bytes, word++)))
            Fail(QStringLiteral("cell (%1, %2) does not show the file's entry").arg(j).arg(i));
        }
      }
    }
    if (!Form_.Tools().ResultStale())
      Fail(QStringLiteral("the result after an open looks current"));
    return action;
  }

  // The data file the grids stand for right now.
  QByteArray GridFile() {
    // Builds a problem from the text of the cells with the program's own conversion and encodes
    // it. Save takes this as the expected file, so cells holding odd text are judged by the entry
    // they stand for.
    TProblem problem;
    problem.GridSize = static_cast<std::uint16_t>(N() + 1);
    for (auto [grid, matrix] :
         {std::pair{Form_.SGC, &problem.MatrixC}, std::pair{Form_.SGD, &problem.MatrixD}}) {
      for (int i = 1; i <= N(); ++i) {
        for (int j = 1; j <= N(); ++j)
          (*matrix)[i].Values[static_cast<std::size_t>(j)] =
              CellTextToEntry(grid->Cell(j, i).toStdString());
      }
    }
    const std::string bytes = EncodeDataFile(problem);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }

  QString Save() {
    QString path;
    switch (Pick(0, 4)) {
      case 0:
        path = Dir_.filePath(QStringLiteral("saved %1.dat").arg(Pick(1, 3)));
        break;
      case 1:
        path = Dir_.filePath(QStringLiteral("сохранено %1.dat").arg(Pick(1, 3)));
        break;
      case 2:
        // The pool holds the pipe, the read-only file, the folder and the missing names as well as
        // good files, so this choice leads to both successful and refused saves.
        path = RandomFile();
        break;
      case 3:
        // Half of these are a cancelled box, the other half a save onto a directory, which must
        // fail.
        path = Chance(50) ? QString() : Dir_.filePath(QStringLiteral("folder.dat"));
        break;
      default:
        path = Dir_.filePath(QStringLiteral("n%1.dat").arg(Pick(3, 5)));
        break;
    }
    // Taken before the command together with the old file and the snapshot, since afterwards
    // neither the former file nor the former grids could be looked up.
    const QByteArray want = GridFile();
    const std::optional<QByteArray> old = path.isEmpty() ? std::nullopt : FileBytes(path);
    const QFileInfo info(path);
    // The test's own forecast: the folder must exist, and the target must be either new or a plain
    // file its owner may write. That rules out the directory, the pipe, the read-only file and a
    // path in a folder that does not exist.
    const bool writable =
        !path.isEmpty() && QFileInfo(info.absolutePath()).isDir() &&
        (!info.exists() || (info.isFile() && (info.permissions() & QFile::WriteOwner)));
    const TSnapshot before = Snapshot();
    Dialogs_.Plan({path});
    Form_.FileSave->trigger();
    const QString action = QStringLiteral("save to '%1'").arg(path);
    ++Outcomes[QStringLiteral("save: ") +
               Dialogs_.Shown.value(1, QStringLiteral("saved or cancelled"))];
    if (path.isEmpty()) {
      ExpectBoxes({"Save"});
    } else if (writable) {
      ExpectBoxes({"Save"});
      const std::optional<QByteArray> saved = FileBytes(path);
      // A file that cannot be read back is an empty optional, which is unequal to want, so it
      // fails here too.
      if (saved != want) Fail(QStringLiteral("the saved file is not the grids' numbers"));
      // ... and it loads back to the same numbers.
      TProblem loaded;
      // Loads into a fresh problem without the window, with a callback that agrees to the count it
      // is given. Encoding the result again must give the same bytes, which checks reading and
      // writing against each other.
      const TLoadResult result = LoadDataFile(
          loaded, std::filesystem::path(QFile::encodeName(path).toStdString()),
          [](std::uint16_t) { return true; }, [] {});
      const std::string again = EncodeDataFile(loaded);
      if (!result || *result != TAdoption::Adopted ||
          QByteArray(again.data(), static_cast<qsizetype>(again.size())) != want) {
        Fail(QStringLiteral("the saved file does not load back to the same numbers"));
      }
      if (!Files_.contains(path)) Files_ << path;  // later steps load what was saved
    } else {
      ExpectBoxes({"Save", "Error: " + kCreateFailed});
      // This also covers targets that could not be opened before: nothing must still equal
      // nothing.
      if (FileBytes(path) != old) Fail(QStringLiteral("a failed save changed the file"));
    }
    // Saving reads the grids into the matrices and changes nothing the user sees.
    ExpectUnchanged(before, QStringLiteral("a save"));
    // Checked after good, failed and cancelled saves alike. QDir::Hidden is needed because the
    // names looked for begin with a dot and would otherwise not be listed.
    const QStringList leftovers =
        QDir(Dir_.path()).entryList({QStringLiteral(".*.tmp-*")}, QDir::Files | QDir::Hidden);
    if (!leftovers.isEmpty()) Fail("temporary files left: " + leftovers.join(", "));
    return action;
  }

  QString Count() {
    // Up to four random answers, then (unless the last was already good) one in range.
    std::deque<QString> answers;
    // Stays at -1 until an answer is good. The first good answer ends the loop, because the window
    // accepts it and would not ask for the ones behind it.
    int expected = -1;
    const int tries = Pick(1, 4);
    for (int k = 0; k < tries && expected < 0; ++k) {
      QString answer;
      switch (Pick(0, 4)) {
        case 0:
          answer = QString::number(Pick(MinElements, MaxElements));
          break;
        case 1:
          answer = QString::number(Pick(-5, 70));
          break;
        case 2:
          // A leading blank and a hexadecimal number: 50 becomes " $32".
          answer = QStringLiteral(" $%1").arg(Pick(3, 50), 0, 16);
          break;
        case 3:
          answer = QString::number(N());
          break;  // as the Cancel button answers
        default:
          answer = RandomText();
          break;
      }
      const std::optional<std::int32_t> value = CellTextToInt(answer.toStdString());
      // Judged with the program's own conversion, since a random text can also turn out to be a
      // count in range.
      if (value && IsValidElementCount(*value)) expected = *value;
      answers.push_back(answer);
    }
    if (expected < 0) {
      expected = Pick(MinElements, MaxElements);
      answers.push_back(QString::number(expected));
    }
    const int asks = static_cast<int>(answers.size());
    Dialogs_.Plan(answers);
    Form_.CountElem->trigger();
    // One box for each answer: with "2", "abc" and "7" the first two are refused, the box comes
    // three times and the count ends at 7.
    if (Dialogs_.Shown.size() != asks) Fail(QStringLiteral("the count box was not asked again"));
    if (N() != expected) Fail(QStringLiteral("count %1, expected %2").arg(N()).arg(expected));
    return QStringLiteral("count answers %1")
        .arg(QStringList(answers.begin(), answers.end()).join(" / "));
  }

  QString Calculate() {
    Dialogs_.Plan({});
    // By its menu item or, in the active window, by F5 or Ctrl+R.
    const int way = QApplication::activeWindow() == &Form_ ? Pick(0, 2) : 0;
    if (way == 0) {
      Form_.DataCalculate->trigger();
    } else {
      QTest::keyClick(&Form_, way == 1 ? Qt::Key_F5 : Qt::Key_R,
                      way == 1 ? Qt::NoModifier : Qt::ControlModifier);
    }
    ++Outcomes[QStringLiteral("process: ") + (way == 0 ? "menu" : "key")];
    // Whatever text the cells hold, processing must not ask or complain; it has to make an entry
    // out of anything.
    ExpectBoxes({});
    if (Form_.Tools().ResultStale()) Fail(QStringLiteral("a computed result is marked stale"));
    const int n = N();
    for (int col = 0; col < 2; ++col) {
      QList<int> ids;
      for (int k = 1; k <= n; ++k) ids << Form_.SGR->Cell(col, k).toInt();
      // Once sorted, a column that names each number from 1 to n once reads 1, 2, ... n. A
      // repeated number shows up as a mismatch, as does text that is no number, which toInt turns
      // into 0.
      std::sort(ids.begin(), ids.end());
      for (int k = 1; k <= n; ++k) {
        if (ids[k - 1] != k) Fail(QStringLiteral("the result column %1 is no ordering").arg(col));
      }
    }
    // After processing the grids show the entries as plain decimals, without sign, blanks, prefix
    // or leading zeros, so the text a user pasted must have been replaced.
    static const QRegularExpression kDecimal(QStringLiteral("^(0|[1-9][0-9]{0,4})$"));
    for (TStringGrid* grid : {Form_.SGC, Form_.SGD}) {
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
          if (!kDecimal.match(grid->Cell(j, i)).hasMatch())
            Fail(QStringLiteral("cell (%1, %2) holds '%3' after processing")
                     .arg(j)
                     .arg(i)
                     .arg(grid->Cell(j, i)));
        }
      }
    }
    if (Form_.EditL1->text().isEmpty() || Form_.EditL2->text().isEmpty())
      Fail(QStringLiteral("no lengths after processing"));
    return QStringLiteral("process");
  }

  // The entries the grids stand for right now, as a command reads them.
  TQapInstance GridInstance() {
    const int n = N();
    TQapInstance instance;
    instance.Size = n;
    instance.Connections.resize(static_cast<std::size_t>(n * n));
    instance.Distances.resize(static_cast<std::size_t>(n * n));
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        // The instance counts from 0 and the grid from 1 because of its header line. Row i, column
        // j of the matrix is therefore Cell(j + 1, i + 1).
        instance.Connections[instance.Index(i, j)] =
            CellTextToEntry(Form_.SGC->Cell(j + 1, i + 1).toStdString());
        instance.Distances[instance.Index(i, j)] =
            CellTextToEntry(Form_.SGD->Cell(j + 1, i + 1).toStdString());
      }
    }
    return instance;
  }

  // «Улучшить...» with a short time limit and a random way out: «Применить» after the run or
  // after «Стоп», «Закрыть» (or Escape, or the close button) during or after the run, or the
  // main window closed mid-run.
  QString Improve() {
    // An applied run rewrites the grids and the labels, so the entries, the snapshot and a copy of
    // the labels are taken first; the checks at the end are made against them.
    const TQapInstance was = GridInstance();
    const TSnapshot before = Snapshot();
    const TRowLabels labelsBefore = Form_.Tools().Session().Labels();
    const double seconds = Pick(1, 3) / 10.0;
    const int way = Pick(0, 5);
    const int waitMs = Pick(0, 300);
    bool applied = false;
    bool closedWindow = false;
    bool stillRunning = false;
    Dialogs_.Plan({});
    // This runs inside the trigger below, while the window waits for the dialog. It captures this
    // method's locals by reference and reports through applied, closedWindow and stillRunning.
    Dialogs_.Improve = [&](TImproveDialog& dialog) {
      dialog.show();  // as a modal run shows it: its close button acts only when shown
      dialog.SecondsBox->setValue(seconds);
      dialog.StartButton->click();
      if (way <= 1) {  // to its end, or stopped
        if (way == 1) {
          QTest::qWait(waitMs);
          dialog.StopButton->click();
        }
        // The time limit set above is at most 0.3 seconds, so 30 seconds is a generous bound for a
        // slow machine; a run still going then is a failure and not a hang of the test.
        if (!QTest::qWaitFor([&] { return !dialog.IsRunning(); }, 30000))
          Fail(QStringLiteral("a run did not end"));
        if (Chance(70)) {
          dialog.ApplyButton->click();
          // Asked of the dialog instead of assumed from the click, since the button may have had
          // nothing to apply. The checks that follow depend on which of the two happened.
          applied = dialog.Applied().has_value();
        } else {
          dialog.CloseButton->click();
        }
      } else {
        // The wait is up to 300 ms and the run lasts 100 to 300 ms, so the dialog is left
        // sometimes in the middle of a run and sometimes after it.
        QTest::qWait(waitMs);
        switch (way) {
          case 2:
            dialog.CloseButton->click();
            break;
          case 3:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
          case 4:
            dialog.close();
            break;
          default:
            closedWindow = true;
            Form_.close();
            break;
        }
      }
      // Must be read here, while the dialog is known to exist, and not after the trigger has
      // returned.
      stillRunning = dialog.IsRunning();
    };
    Form_.DataImprove->trigger();
    // The hook refers to locals of this method and must not outlive it.
    Dialogs_.Improve = nullptr;
    const QString action =
        QStringLiteral("improve for %1 s, way %2 after %3 ms").arg(seconds).arg(way).arg(waitMs);
    ++Outcomes[QStringLiteral("improve: ") + (applied        ? "applied"
                                              : closedWindow ? "window closed"
                                                             : "closed")];
    ExpectBoxes({"Improve"});
    if (stillRunning) Fail(QStringLiteral("the run was still going after the dialog closed"));
    if (closedWindow) {
      if (Form_.isVisible()) Fail(QStringLiteral("the window stayed open"));
      // Shown again because the following steps need a visible window.
      Form_.show();
    }
    if (!applied) {
      ExpectUnchanged(before, QStringLiteral("an improve that was not applied"));
      return action;
    }
    // The pairs, in the user's numbering, are a placement; taken back to the rows of the grids
    // as they were, «L нач» is their length before and «L кон» the true length of the pairs;
    // the grids show the matrices of the placement.
    const int n = N();
    if (labelsBefore.Size() != n) return Fail(QStringLiteral("the labels lost the count")), action;
    // Turns the labels round, from the position of a row to the row of a position. With Positions
    // {2, 0, 1} the result is {1, 2, 0}: position 0 belonged to row 1.
    std::vector<int> rowOfPosition(static_cast<std::size_t>(n), -1);
    for (int r = 0; r < n; ++r)
      rowOfPosition[static_cast<std::size_t>(labelsBefore.Positions[static_cast<std::size_t>(r)])] =
          r;
    // The placement starts at -1 throughout, so if an element is named twice in the result,
    // another keeps a value that is no row, and the check of the placement sees it.
    std::vector<int> elements, positions, placement(static_cast<std::size_t>(n), -1);
    for (int k = 1; k <= n; ++k) {
      const int e = Form_.SGR->Cell(0, k).toInt() - 1;
      const int p = Form_.SGR->Cell(1, k).toInt() - 1;
      if (e < 0 || e >= n || p < 0 || p >= n)
        return Fail(QStringLiteral("an element or position number out of range")), action;
      elements.push_back(labelsBefore.RowOfElement(e));
      positions.push_back(rowOfPosition[static_cast<std::size_t>(p)]);
      placement[static_cast<std::size_t>(elements.back())] = positions.back();
    }
    if (!IsPlacement(was, placement)) {
      Fail(QStringLiteral("the pairs are no placement"));
      return action;
    }
    if (Form_.EditL1->text() != LengthText(QapLength(was, testing::IdentityPlacement(n))))
      Fail(QStringLiteral("L нач is not the length before"));
    if (Form_.EditL2->text() != LengthText(QapLength(was, placement)))
      Fail(QStringLiteral("L кон is not the length of the pairs"));
    // The start is itself a possible answer, so a run that found nothing better must return
    // something of equal length, not longer.
    if (QapLength(was, placement) > QapLength(was, testing::IdentityPlacement(n)))
      Fail(QStringLiteral("the improved placement is longer than the start"));
    for (int k = 0; k < n; ++k) {
      for (int l = 0; l < n; ++l) {
        const auto at = [](int i) { return static_cast<std::size_t>(i); };
        // Pair k now sits in row k of both grids. With elements {2, 0, 1}, the cell in row 1 and
        // column 2 of SGC must show the old C entry of rows 2 and 0, counted from 0.
        if (Form_.SGC->Cell(l + 1, k + 1) !=
                QString::number(was.C(elements[at(k)], elements[at(l)])) ||
            Form_.SGD->Cell(l + 1, k + 1) !=
                QString::number(was.D(positions[at(k)], positions[at(l)]))) {
          Fail(QStringLiteral("the grids do not show the placement's matrices"));
          return action;
        }
      }
    }
    return action;
  }

  QString Clear() {
    Dialogs_.Plan({});
    Form_.DataClear->trigger();
    ExpectBoxes({});
    for (int i = 1; i <= N(); ++i) {
      for (int j = 1; j <= N(); ++j) {
        // Cleared entries are the text 0, not empty cells, while the rows of the result grid
        // become empty.
        if (Form_.SGC->Cell(j, i) != "0" || Form_.SGD->Cell(j, i) != "0")
          Fail(QStringLiteral("a cleared entry is not 0"));
      }
      if (!Form_.SGR->Cell(0, i).isEmpty() || !Form_.SGR->Cell(1, i).isEmpty())
        Fail(QStringLiteral("a cleared result row is not empty"));
    }
    if (!Form_.Tools().ResultStale())
      Fail(QStringLiteral("the lengths after a clear look current"));
    return QStringLiteral("clear");
  }

  // ---- grid editing, positions on a grid, the drawing ----------------------------------

  QString ToolStep(int kind) {
    // RandomStep hands over 0 to 19: 8 of them edit cells, 6 undo and redo, 2 set positions on a
    // grid and 4 go to the drawing.
    if (kind < 8) return EditCells();
    if (kind < 14) return UndoRedo();
    if (kind < 16) return GridPositions();
    return Drawing();
  }

  // A random range of entry cells (sometimes a single cell), selected in grid.
  void SelectRandomRange(TStringGrid& grid) {
    const int n = N();
    const int col = Pick(1, n);
    const int row = Pick(1, n);
    // The second corner is never above or left of the first, so the range stays inside the
    // entries. Each direction collapses to one line in 40 of 100 cases, or by chance.
    const int col2 = Chance(40) ? col : Pick(col, n);
    const int row2 = Chance(40) ? row : Pick(row, n);
    QAbstractItemModel* model = grid.model();
    grid.setCurrentIndex(model->index(row - 1, col - 1));
    // Comes after setCurrentIndex, which changes the selection itself; in the other order the
    // range would be lost.
    grid.selectionModel()->select(
        QItemSelection(model->index(row - 1, col - 1), model->index(row2 - 1, col2 - 1)),
        QItemSelectionModel::ClearAndSelect);
  }

  QString RandomBlockText() {
    if (Chance(10)) return RandomText();
    const bool square = Chance(30);
    // A square block may have up to 55 rows, past the largest count of 50. Together with entries
    // up to 70000, an occasional x, a closing tab and a blank last line, it gives a paste much to
    // sort out.
    const int rows = square ? Pick(1, 55) : Pick(1, 8);
    const int cols = square ? rows : Pick(1, 8);
    static const QStringList kSeparators = {"\t", ";", " ", "  "};
    const QString& separator = kSeparators[Pick(0, 3)];
    const QString lineEnd = Chance(50) ? "\r\n" : "\n";
    QString text;
    for (int r = 0; r < rows; ++r) {
      QStringList cells;
      for (int c = 0; c < cols; ++c) cells << (Chance(90) ? QString::number(Pick(0, 70000)) : "x");
      text += cells.join(separator) + (Chance(20) ? "\t" : "") + lineEnd;
    }
    if (Chance(30)) text += lineEnd;
    return text;
  }

  QString EditCells() {
    const bool inC = Chance(50);
    TStringGrid& grid = inC ? *Form_.SGC : *Form_.SGD;
    TGridEditController& edit = inC ? Form_.Tools().EditC() : Form_.Tools().EditD();
    SelectRandomRange(grid);
    const int before = N();
    Dialogs_.Plan({});
    switch (Pick(0, 3)) {
      case 0:
        edit.CopyAction->trigger();
        return QStringLiteral("copy");
      case 1: {
        const QString text = RandomBlockText();
        QApplication::clipboard()->setText(text);
        edit.PasteAction->trigger();
        // The count question is recognised by a piece of its wording. It gets a random answer
        // here, so a change of count is accepted when the question was asked and is a failure when
        // it was not.
        const bool asked = !Dialogs_.Shown.filter(QStringLiteral("Вставлена матрица")).isEmpty();
        if (!asked && N() != before) Fail(QStringLiteral("a paste changed the count unasked"));
        return QStringLiteral("paste %1 chars%2")
            .arg(text.size())
            .arg(asked ? ", count asked" : "");
      }
      case 2:
        edit.DeleteAction->trigger();
        return QStringLiteral("delete");
      default: {
        // Copy a range and paste it where it came from: nothing changes.
        // A square range copied from the first cell asks about the count: keep it.
        Dialogs_.Plan({QStringLiteral("no")});
        const TSnapshot snapshot = Snapshot();
        edit.CopyAction->trigger();
        edit.PasteAction->trigger();
        ExpectUnchanged(snapshot, QStringLiteral("copying and pasting a range in place"));
        return QStringLiteral("copy and paste in place");
      }
    }
  }

  // An undo and a redo (or the other way round) leave the grids as they were.
  QString UndoRedo() {
    QUndoStack& stack = Form_.Tools().Session().Stack();
    Dialogs_.Plan({});
    // This is the method Shown below, the count and visible entries as text, and not the list of
    // boxes kept by the dialogs.
    const QStringList before = Shown();
    const bool undoFirst = Chance(70);
    if (undoFirst ? !stack.canUndo() : !stack.canRedo()) return QStringLiteral("nothing to undo");
    // The stack belongs to the session and not to one grid, so the actions of either grid's
    // controller must lead to the same result.
    TGridEditController& edit = Chance(50) ? Form_.Tools().EditC() : Form_.Tools().EditD();
    (undoFirst ? edit.UndoAction : edit.RedoAction)->trigger();
    (undoFirst ? edit.RedoAction : edit.UndoAction)->trigger();
    // Headers of rows and columns once shown stay written, so compare what is on show.
    if (Shown() != before)
      Fail(undoFirst ? QStringLiteral("undo then redo changed the grids")
                     : QStringLiteral("redo then undo changed the grids"));
    ExpectBoxes({});
    // And a few steps back for the steps that follow.
    for (int k = Pick(0, 3); k > 0; --k) stack.undo();
    return undoFirst ? QStringLiteral("undo, redo") : QStringLiteral("redo, undo");
  }

  QString GridPositions() {
    Dialogs_.Plan({});
    // Compared up to MaxElements and not up to the count, which may change here: the entries of C
    // outside the visible size must survive as well.
    const QStringList c = Entries(*Form_.SGC, MaxElements);
    // Marks the box as unanswered. An answer has at least one row, so a 0 found after the command
    // means it was cancelled.
    GridAndPictureDialogs_.Asked.Rows = 0;
    Form_.DataGridPositions->trigger();
    const TGridPositions asked = GridAndPictureDialogs_.Asked;
    if (asked.Rows == 0) return QStringLiteral("grid positions cancelled");
    if (Entries(*Form_.SGC, MaxElements) != c) Fail(QStringLiteral("grid positions changed C"));
    const int n = asked.Rows * asked.Cols;
    if (N() != n) Fail(QStringLiteral("grid positions gave %1 elements, not %2").arg(N()).arg(n));
    const std::vector<std::int64_t> d =
        GridDistances(*CheckGridPositions(asked.Rows, asked.Cols, asked.Spacing, asked.Measure));
    // The first row's last entry is the distance from the first position to the last: for 2 x 3
    // positions n is 6, and Cell(6, 1) must show d[5].
    if (Form_.SGD->Cell(n, 1) != QString::number(d[static_cast<std::size_t>(n - 1)]))
      Fail(QStringLiteral("grid positions wrote the wrong distances"));
    return QStringLiteral("grid positions %1 x %2").arg(asked.Rows).arg(asked.Cols);
  }

  // The count and the entry cells on show, row by row.
  QStringList Shown() {
    return QStringList{QString::number(N())} + Entries(*Form_.SGC, N()) + Entries(*Form_.SGD, N());
  }

  static QStringList Entries(const TStringGrid& grid, int n) {
    QStringList cells;
    for (int row = 1; row <= n; ++row) {
      for (int col = 1; col <= n; ++col) cells << grid.Cell(col, row);
    }
    return cells;
  }

  QString Drawing() {
    Dialogs_.Plan({});
    TDrawingWindow* drawing = Form_.Tools().Drawing();
    // Sometimes the command is given although the drawing is already open. The pointer is fetched
    // again afterwards, because a first call may have had no window to return.
    if (drawing == nullptr || !drawing->isVisible() || Chance(30)) {
      Form_.DataDrawing->trigger();
      drawing = Form_.Tools().Drawing();
    }
    // The count may have changed in any step since the drawing was opened, so this shows whether
    // an open drawing has kept up with the window.
    if (drawing->Drawing->Data().Count != N())
      Fail(QStringLiteral("the drawing shows %1 elements of %2")
               .arg(drawing->Drawing->Data().Count)
               .arg(N()));
    switch (Pick(0, 7)) {
      case 4:
      case 5:
        return DragInTheDrawing(*drawing->Drawing);
      case 6: {
        // Pin or let go a box through its menu.
        TPlacementDrawing& picture = *drawing->Drawing;
        const int element = Pick(0, N() - 1);
        const bool was = picture.IsPinned(element);
        // BoxMenu hands over a menu that is deleted here. Its first entry is expected to be the
        // one that pins or lets go, so a new entry put before it would break this step.
        std::unique_ptr<QMenu> menu(picture.BoxMenu(element));
        menu->actions().front()->trigger();
        if (picture.IsPinned(element) == was) Fail(QStringLiteral("the box menu did not (un)pin"));
        ++Outcomes[was ? QStringLiteral("drawing: unpin") : QStringLiteral("drawing: pin")];
        return QStringLiteral("%1 element %2").arg(was ? "unpin" : "pin").arg(element + 1);
      }
      case 7: {
        // Keys: arrows, Enter (choose, exchange), the pin key, Escape.
        static const int kKeys[] = {Qt::Key_Left,   Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
                                    Qt::Key_Return, Qt::Key_Space, Qt::Key_P,  Qt::Key_Escape};
        QStringList keys;
        for (int k = Pick(1, 6); k > 0; --k) {
          const int key = kKeys[Pick(0, 7)];
          QTest::keyClick(drawing->Drawing, static_cast<Qt::Key>(key));
          keys << QKeySequence(key).toString();
        }
        return QStringLiteral("keys in the drawing: %1").arg(keys.join(' '));
      }
      case 0: {
        QMouseEvent move(
            QEvent::MouseMove,
            QPointF(Pick(0, drawing->Drawing->width()), Pick(0, drawing->Drawing->height())),
            QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(drawing->Drawing, &move);
        return QStringLiteral("hover over the drawing");
      }
      case 1:
        drawing->SavePicture->click();
        return QStringLiteral("save the drawing");
      case 2:
        drawing->close();
        return QStringLiteral("close the drawing");
      default:
        return QStringLiteral("show the drawing");
    }
  }

  // Drags one box onto another with the mouse: the two elements exchange positions as one step,
  // «L кон» the exact L the drag showed before the drop; a pinned box moves nothing.
  QString DragInTheDrawing(TPlacementDrawing& picture) {
    Form_.Tools().Redraw();  // what a user sees a moment after typing
    const QRectF area(picture.rect());
    const int n = N();
    // Positions are chosen at random, and ElementAt then tells which element a user would grab
    // there. Where it names none, there is nothing to drag and the step ends.
    const QPointF from = picture.PositionCentre(Pick(0, n - 1), area);
    const QPointF to = picture.PositionCentre(Pick(0, n - 1), area);
    const std::optional<int> a = picture.ElementAt(from);
    const std::optional<int> b = picture.ElementAt(to);
    if (!a || !b) return QStringLiteral("drag between covered boxes");
    const std::vector<int> before = picture.Data().PositionOf;
    // One pinned box is enough to forbid the exchange, whichever of the two it is. This and the
    // expected value are read before the mouse moves, as the drop changes the picture.
    const bool refused = picture.IsPinned(*a) || picture.IsPinned(*b);
    const std::int64_t expected = picture.SwapObjective(*a, *b);
    const TSnapshot snapshot = Snapshot();
    // Steps undone before the drag are dropped by it: count from the current step.
    const int steps = Form_.Tools().Session().Stack().index();
    // Sends the event straight to the picture with both local and global points. The buttons
    // argument is the state after the event, so the release passes NoButton.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, picture.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(&picture, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Going by way of the middle makes it a drag with more than one move, as a hand would make it,
    // before the target is reached.
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    if (!refused && *a != *b && picture.DropTarget() != b)
      Fail(QStringLiteral("the drag does not show its target"));
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    const QString action = QStringLiteral("drag element %1 onto %2").arg(*a + 1).arg(*b + 1);
    // Dropping a box on itself is treated like a refusal: nothing may change. A message is
    // demanded only when a pinned box was the reason.
    if (refused || *a == *b) {
      ExpectUnchanged(snapshot, QStringLiteral("a drag of a pinned box"));
      if (refused && picture.Message().isEmpty())
        Fail(QStringLiteral("a refused drag said nothing"));
      ++Outcomes[QStringLiteral("drawing: drag refused or in place")];
      return action;
    }
    ++Outcomes[QStringLiteral("drawing: drag")];
    std::vector<int> swapped = before;
    std::swap(swapped[static_cast<std::size_t>(*a)], swapped[static_cast<std::size_t>(*b)]);
    if (picture.Data().PositionOf != swapped) Fail(QStringLiteral("the drag did not exchange"));
    if (picture.Objective() != expected) Fail(QStringLiteral("the drag's L is not the preview's"));
    // The length shown is half of the whole number the picture works with: an expected value of 7
    // stands for a length of 3.5.
    if (Form_.EditL2->text() != LengthText(0.5 * static_cast<double>(expected)))
      Fail(QStringLiteral("L кон after a drag is not its L"));
    const QUndoStack& stack = Form_.Tools().Session().Stack();
    // The index grows by one until the stack is full at GridUndoSteps; from then on the oldest
    // step is dropped and the index stays. Count equal to index means that nothing is left to
    // redo.
    if (stack.index() != std::min(steps + 1, GridUndoSteps) || stack.count() != stack.index())
      Fail(QStringLiteral("a drag is not one undo step"));
    // After the drop the grids themselves are reordered, so their plain order, row k at position
    // k, must already have the expected value.
    if (QapObjective(GridInstance(), testing::IdentityPlacement(n)) != expected)
      Fail(QStringLiteral("the grids do not describe the dragged placement"));
    return action;
  }

  // The window at a random size: the grids grow from their starting sizes and never shrink.
  QString Resize() {
    const QSize size(Pick(200, 1600), Pick(150, 1000));
    Form_.resize(size);
    // Lets the layout take in the new size before the geometry is read.
    QCoreApplication::processEvents();
    const QSize client = Form_.centralWidget()->size();
    const QSize reference = Form_.centralWidget()->layout()->sizeHint();
    // What the window has beyond the layout's own size. In a smaller window it is 0, not negative,
    // and the grids keep their starting sizes.
    const int wider = std::max(0, client.width() - reference.width());
    const int taller = std::max(0, client.height() - reference.height());
    // The matrix grid gets half of the extra width, rounded down, and the result grid moves right
    // by all of it. With 101 to spare, SGC is 273 + 50 = 323 wide and SGR starts at 669.
    if (Form_.SGC->geometry() != QRect(0, 16, 273 + wider / 2, 249 + taller) ||
        Form_.SGR->geometry() != QRect(568 + wider, 16, 145, 249 + taller) ||
        Form_.EditL2->geometry() != QRect(184, 271 + taller, 49, 21))
      Fail(QStringLiteral("the controls are not where the window's size puts them"));
    ++Outcomes[QStringLiteral("resize")];
    return QStringLiteral("resize to %1 x %2").arg(size.width()).arg(size.height());
  }

  QString ExitAndShowAgain() {
    const TSnapshot before = Snapshot();
    Dialogs_.Plan({});
    Form_.FileExit->trigger();
    // Exit must hide the window without a question, and showing it again must bring back the same
    // contents.
    if (Form_.isVisible()) Fail(QStringLiteral("exit left the window open"));
    Form_.show();
    ExpectBoxes({});
    ExpectUnchanged(before, QStringLiteral("exit and show again"));
    return QStringLiteral("exit, show again");
  }

  // ---- what holds after every step -----------------------------------------------------

  void CheckInvariants() {
    // Handles what the step left in the event queue, so the window is judged once it has settled.
    QCoreApplication::processEvents();
    const int n = N();
    if (!IsValidElementCount(n)) return Fail(QStringLiteral("count %1 outside 3 .. 50").arg(n));
    // A result shown as current names the placement the grids describe, in the user's numbering.
    const TRowLabels& labels = Form_.Tools().Session().Labels();
    // The comparison makes sense only for a result that is not marked stale, is not empty and has
    // labels for the present count; otherwise the rows may rightly differ. Labels count from 0 and
    // the result grid from 1, hence the + 1.
    if (!Form_.Tools().ResultStale() && !Form_.SGR->Cell(0, 1).isEmpty() && labels.Size() == n) {
      for (int k = 0; k < n; ++k) {
        if (Form_.SGR->Cell(0, k + 1) !=
                QString::number(labels.Elements[static_cast<std::size_t>(k)] + 1) ||
            Form_.SGR->Cell(1, k + 1) !=
                QString::number(labels.Positions[static_cast<std::size_t>(k)] + 1))
          return Fail(
              QStringLiteral("result row %1 is not the placement the grids describe").arg(k + 1));
      }
    }
    for (TStringGrid* grid : {Form_.SGC, Form_.SGD}) {
      // One line more than there are elements, for the headers, while the view's model below must
      // show exactly n by n.
      if (grid->ColCount() != n + 1 || grid->RowCount() != n + 1)
        return Fail(QStringLiteral("a matrix grid is %1 x %2 for %3 elements")
                        .arg(grid->ColCount())
                        .arg(grid->RowCount())
                        .arg(n));
      if (grid->FixedCols() != 1 || grid->FixedRows() != 1)
        return Fail(QStringLiteral("a matrix grid lost its headers"));
      for (int k = 1; k <= n; ++k) {
        if (grid->Cell(0, k) != QString::number(k) || grid->Cell(k, 0) != QString::number(k))
          return Fail(QStringLiteral("header %1 of a matrix grid is wrong").arg(k));
      }
      if (grid->model()->rowCount() != n || grid->model()->columnCount() != n)
        return Fail(QStringLiteral("a matrix grid's view shows another size"));
    }
    // Two columns and a header row but no header column, so rows 1 to n hold the pairs.
    if (Form_.SGR->ColCount() != 2 || Form_.SGR->RowCount() != n + 1 ||
        Form_.SGR->FixedCols() != 0 || Form_.SGR->FixedRows() != 1) {
      return Fail(QStringLiteral("the result grid is not sized for %1 elements").arg(n));
    }
    // An empty field passes, as before a first calculation or after a clear. Otherwise it must be
    // a decimal number, with a point or a comma before the fraction.
    static const QRegularExpression kLength(QStringLiteral("^(-?[0-9]+([.,][0-9]+)?)?$"));
    for (TLabeledEdit* edit : {Form_.EditL1, Form_.EditL2}) {
      if (!kLength.match(edit->text()).hasMatch())
        return Fail(QStringLiteral("a length field shows '%1'").arg(edit->text()));
    }
    for (const QString& box : Dialogs_.Shown) {
      // The one general error a step can cause by design is a file too short to hold a count; any
      // other means that a fault escaped the command's own handling.
      if (box.startsWith(QStringLiteral("General: ")) && box != "General: " + kReadBeyondEnd)
        return Fail(QStringLiteral("unexpected general error report: ") + box);
    }
  }

  unsigned Seed_;
  // Members are built in the order they are declared: the dialogs hold references to the generator
  // and the window gets the dialogs, so each must come before its user. In reverse, the window is
  // destroyed before the dialogs.
  std::mt19937 Random_;
  TMonkeyDialogs Dialogs_;
  TMonkeyGridAndPictureDialogs GridAndPictureDialogs_;
  QTemporaryDir& Dir_;
  TFormTolvane Form_;
  QStringList Files_;
  std::deque<QString> Recent_;
  QString Failure_;
  int Step_ = 0;

 public:
  // How often each kind of outcome came up, to show what a run covered.
  QMap<QString, int> Outcomes;
};

}  // namespace

// Runs the monkey for one or more seeds in a row. Each seed gets its own folder and window, so
// nothing carries over and a failing seed can be repeated alone.
class MonkeyTest : public QObject {
  Q_OBJECT

 private slots:
  void RandomStepsKeepTheWindowWhole() {
    const unsigned firstSeed = static_cast<unsigned>(EnvInt("TOLVANE_MONKEY_SEED", 1));
    const int seeds = EnvInt("TOLVANE_MONKEY_SEEDS", 1);
    const int steps = EnvInt("TOLVANE_MONKEY_STEPS", 3000);
    for (unsigned seed = firstSeed; seed < firstSeed + static_cast<unsigned>(seeds); ++seed) {
      // Declared before the monkey, which keeps a reference to it, so the folder is removed only
      // after the window is gone.
      QTemporaryDir dir;
      QVERIFY(dir.isValid());
      TMonkey monkey(seed, dir);
      const QString failure = monkey.Run(steps);
      if (!failure.isEmpty()) {
        // QFAIL leaves the test function, so the first failing seed ends a longer soak. The
        // message gives the two variables needed to repeat it.
        QFAIL(qPrintable(failure + QStringLiteral("\n  repeat with TOLVANE_MONKEY_SEED=%1 "
                                                  "TOLVANE_MONKEY_STEPS=%2")
                                       .arg(seed)
                                       .arg(steps)));
      }
      // Give the read-only file its permission back so the folder can go.
      QFile::setPermissions(dir.filePath(QStringLiteral("read-only.dat")),
                            QFile::ReadOwner | QFile::WriteOwner);
      QStringList outcomes;
      // The map is sorted by its keys, so the summaries of two runs can be compared line against
      // line.
      for (auto it = monkey.Outcomes.cbegin(); it != monkey.Outcomes.cend(); ++it)
        outcomes << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
      qInfo("seed %u: %d steps held; %s", seed, steps, qPrintable(outcomes.join("; ")));
    }
  }
};

}  // namespace tolvane

QTEST_MAIN(tolvane::MonkeyTest)
#include "monkey_test.moc"
