#include "improve/improve_dialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include "common/number_text.h"
#include "bound/lower_bound.h"
#include "exact/qap_exact.h"
#include "common/qt_dialogs.h"

namespace tolvane {

namespace {

constexpr int kProgressSteps = 1000;
const QString kNone = QStringLiteral("—");

// Runs started in this program; each run's number seeds its search.
std::uint64_t RunsStarted = 0;

// Every core works: the search's and the proof's options both have Threads.
template <typename TOptions>
void UseAllCores(TOptions& options) {
  options.Threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

QString NumberText(double value) { return std::isfinite(value) ? LengthText(value) : kNone; }

// The proof starts from the search's placement after this many exchanges per element, and
// from no more than half the time limit.
constexpr std::uint64_t kProofSearchIterationsPerElement = 5000;

}  // namespace

const QString TImproveDialog::Optimum = QStringLiteral("Оптимум: L равна нижней границе");
const QString TImproveDialog::Proven = QStringLiteral("Оптимум доказан");

TMethod ProofMethod(const TQapInstance& instance, const std::vector<int>& start, double seconds,
                    std::uint64_t run) {
  return [instance, start, seconds, run](TRunControl& control) {
    const double bound = QapLowerBound(instance);
    control.ReportBound(bound);
    TQapSearchOptions search;
    search.Seed = run;
    search.Iterations =
        kProofSearchIterationsPerElement * static_cast<std::uint64_t>(std::max(instance.Size, 1));
    search.TargetLength = bound;
    const TQapProgressCallback report = control.Callback();
    search.Progress = [&](const TQapProgress& progress) {
      return report(progress) && progress.Seconds < seconds / 2;
    };
    const TQapSearchResult searched = ImproveQapPlacement(instance, start, search);

    TQapExactOptions exact;
    exact.Seconds = std::max(0.0, seconds - searched.Seconds);
    UseAllCores(exact);
    TRunProgress shown;
    shown.Iterations = searched.Iterations;
    exact.Progress = [&](const TQapExactProgress& progress) {
      shown.Seconds = searched.Seconds + progress.Seconds;
      shown.BestLength = progress.BestLength;
      shown.LowerBound = std::max(bound, progress.LowerBound);
      shown.Nodes = progress.Nodes;
      return control.Update(shown);
    };
    // Stopped during the search: the proof is not begun.
    const TQapExactResult proof = control.Cancelled()
                                      ? TQapExactResult{}
                                      : SolveQapExact(instance, searched.Placement, exact);
    TRunResult result;
    result.Iterations = searched.Iterations;
    result.Seconds = searched.Seconds + proof.Seconds;
    result.Cancelled = control.Cancelled();
    if (proof.Placement.empty() || searched.Length < proof.Length) {
      result.Placement = searched.Placement;
      result.Length = searched.Length;
      result.LowerBound = bound;
    } else {
      result.Placement = proof.Placement;
      result.Length = proof.Length;
      result.LowerBound = std::max(bound, proof.LowerBound);
      result.Nodes = proof.Nodes;
      result.Proven = proof.Proven;
    }
    if (result.Proven) result.Cancelled = false;
    return result;
  };
}

TMethod SearchMethod(const TQapInstance& instance, const std::vector<int>& start, double seconds,
                     std::uint64_t run) {
  return [instance, start, seconds, run](TRunControl& control) {
    const double bound = QapLowerBound(instance);
    control.ReportBound(bound);
    TQapSearchOptions options;
    options.Seconds = seconds;
    options.Seed = run;
    // A placement as short as the bound is optimal: the search ends there at once.
    options.TargetLength = bound;
    options.Progress = control.Callback();
    UseAllCores(options);
    const TQapSearchResult found = ImproveQapPlacement(instance, start, options);
    TRunResult result;
    result.Placement = found.Placement;
    result.Length = found.Length;
    result.LowerBound = bound;
    result.Iterations = found.Iterations;
    result.Seconds = found.Seconds;
    result.Cancelled = found.Cancelled;
    return result;
  };
}

QString GapText(double length, double bound) {
  if (!std::isfinite(length) || !std::isfinite(bound)) return kNone;
  if (length <= bound) return QLocale().toString(0.0, 'f', 2);
  if (bound <= 0) return kNone;
  return QLocale().toString((length - bound) / bound * 100, 'f', 2);
}

TImproveDialog::TImproveDialog(TQapInstance instance, double seconds, TDialogs& dialogs,
                               QWidget* parent)
    : QDialog(parent), Instance_(std::move(instance)), Dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Улучшение размещения"));
  setModal(true);

  Start_.resize(static_cast<std::size_t>(Instance_.Size));
  for (int k = 0; k < Instance_.Size; ++k) Start_[static_cast<std::size_t>(k)] = k;
  StartLength_ = QapLength(Instance_, Start_);

  ModeBox = new QComboBox(this);
  ModeBox->addItems({QStringLiteral("Поиск"), QStringLiteral("Доказать оптимум")});
  ModeBox->setEnabled(Instance_.Size <= MaxProofSize);
  SecondsBox = new QDoubleSpinBox(this);
  SecondsBox->setRange(MinSeconds, MaxSeconds);
  SecondsBox->setDecimals(1);
  SecondsBox->setSingleStep(1);
  SecondsBox->setValue(std::clamp(seconds, MinSeconds, MaxSeconds));
  Progress = new QProgressBar(this);
  Progress->setRange(0, kProgressSteps);
  Progress->setValue(0);
  Progress->setTextVisible(false);
  Progress->setAccessibleName(QStringLiteral("Ход поиска"));
  const auto figure = [this] {
    auto* label = new QLabel(kNone, this);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(120);
    return label;
  };
  Elapsed = figure();
  Iterations = figure();
  Nodes = figure();
  BestLength = figure();
  LowerBound = figure();
  Gap = figure();
  Status = new QLabel(this);
  Chart = new TLengthChart(this);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Метод:"), ModeBox);
  form->addRow(QStringLiteral("Время поиска, с:"), SecondsBox);
  form->addRow(QStringLiteral("Прошло, с:"), Elapsed);
  form->addRow(QStringLiteral("Итерации:"), Iterations);
  form->addRow(QStringLiteral("Узлы:"), Nodes);
  form->addRow(QStringLiteral("Лучшая L:"), BestLength);
  form->addRow(QStringLiteral("Нижняя граница:"), LowerBound);
  form->addRow(QStringLiteral("Разрыв, %:"), Gap);

  StartButton = new QPushButton(QStringLiteral("Пуск"), this);
  StopButton = new QPushButton(QStringLiteral("Стоп"), this);
  ApplyButton = new QPushButton(QStringLiteral("Применить"), this);
  CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
  for (QPushButton* button : {StartButton, StopButton, ApplyButton, CloseButton})
    button->setAutoDefault(false);
  StartButton->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(StartButton);
  buttons->addWidget(StopButton);
  buttons->addStretch();
  buttons->addWidget(ApplyButton);
  buttons->addWidget(CloseButton);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(Progress);
  layout->addWidget(Chart, 1);
  layout->addWidget(Status);
  layout->addLayout(buttons);
  resize(420, 400);

  connect(StartButton, &QPushButton::clicked, this, &TImproveDialog::StartRun);
  connect(StopButton, &QPushButton::clicked, this, &TImproveDialog::StopRun);
  connect(ApplyButton, &QPushButton::clicked, this, &TImproveDialog::ApplyResult);
  connect(CloseButton, &QPushButton::clicked, this, &TImproveDialog::reject);
  connect(&Runner_, &TMethodRunner::Progressed, this, &TImproveDialog::OnProgress);
  connect(&Runner_, &TMethodRunner::Finished, this, &TImproveDialog::OnFinished);
  connect(&Runner_, &TMethodRunner::Failed, this, &TImproveDialog::OnFailed);
  RefreshTimer_.setInterval(RefreshMilliseconds);
  connect(&RefreshTimer_, &QTimer::timeout, this, &TImproveDialog::Refresh);

  ShowFigures(0, 0, 0, StartLength_, NoValue);
  Chart->AddPoint(0, StartLength_);
  UpdateButtons();
}

TImproveDialog::~TImproveDialog() { Runner_.Stop(); }

double TImproveDialog::Seconds() const { return SecondsBox->value(); }

bool TImproveDialog::Proving() const {
  return Instance_.Size <= MaxProofSize && ModeBox->currentIndex() == 1;
}

void TImproveDialog::reject() {
  Runner_.Stop();
  RefreshTimer_.stop();
  UpdateButtons();
  QDialog::reject();
}

void TImproveDialog::StartRun() {
  if (Runner_.IsRunning()) return;
  // A new run goes on from the best placement found so far.
  const std::vector<int>& from = Result_ ? Result_->Placement : Start_;
  const double fromLength = Result_ ? Result_->Length : StartLength_;
  RunLimit_ = Seconds();
  UsedSeconds_ = RunLimit_;
  const bool proving = Proving();
  Last_ = TRunProgress{0, 0, fromLength, Last_.LowerBound, 0};
  try {
    Runner_.Start((proving ? ProofFactory_ : Factory_)(Instance_, from, RunLimit_, ++RunsStarted));
  } catch (const std::exception& e) {
    OnFailed(QString::fromUtf8(e.what()));
    return;
  }
  Clock_.start();
  RefreshTimer_.start();
  Chart->Clear();
  Chart->AddPoint(0, fromLength);
  Chart->SetBound(Last_.LowerBound);
  Status->setText(proving ? QStringLiteral("Идёт доказательство…") : QStringLiteral("Идёт поиск…"));
  Progress->setValue(0);
  Refresh();
  UpdateButtons();
}

void TImproveDialog::StopRun() {
  Runner_.Cancel();
  StopButton->setEnabled(false);
}

void TImproveDialog::ApplyResult() {
  if (Runner_.IsRunning() || !Result_) return;
  Applied_ = Result_;
  accept();
}

void TImproveDialog::OnProgress(const TRunProgress& progress) {
  Last_ = progress;
  if (std::isfinite(progress.BestLength) && progress.Seconds > 0)
    Chart->AddPoint(progress.Seconds, progress.BestLength);
  if (std::isfinite(progress.LowerBound) && !(progress.LowerBound == Chart->Bound()))
    Chart->SetBound(progress.LowerBound);
}

void TImproveDialog::OnFinished(const TRunResult& result) {
  RefreshTimer_.stop();
  const double fromLength = Result_ ? Result_->Length : StartLength_;
  // Never keep a longer placement than the one the run started from.
  if (result.Length <= fromLength) Result_ = result;
  const TRunResult& best = *(Result_ ? &*Result_ : &result);
  // The bound a run reached holds for every placement, whichever placement is kept.
  Last_ =
      TRunProgress{result.Seconds, result.Iterations, best.Length, result.LowerBound, result.Nodes};
  ShowFigures(result.Seconds, result.Iterations, result.Nodes, best.Length, result.LowerBound);
  Chart->AddPoint(result.Seconds, best.Length);
  const bool optimal = std::isfinite(result.LowerBound) && best.Length <= result.LowerBound;
  const double done = RunLimit_ > 0 ? std::min(1.0, result.Seconds / RunLimit_) : 1.0;
  Progress->setValue(optimal || result.Cancelled ? static_cast<int>(done * kProgressSteps)
                                                 : kProgressSteps);
  if (result.Proven) {
    Status->setText(Proven);
  } else if (optimal) {
    Status->setText(Optimum);
  } else if (result.Cancelled) {
    Status->setText(QStringLiteral("Остановлено"));
  } else {
    Status->setText(QStringLiteral("Время вышло"));
  }
  UpdateButtons();
}

void TImproveDialog::OnFailed(const QString& message) {
  RefreshTimer_.stop();
  Status->setText(QStringLiteral("Ошибка"));
  UpdateButtons();
  Dialogs_.ShowError(QStringLiteral("Улучшение размещения не удалось: ") + WithFullStop(message));
}

void TImproveDialog::Refresh() {
  ++Refreshes_;
  const double seconds = Clock_.isValid() ? Clock_.elapsed() / 1000.0 : 0;
  const double done = RunLimit_ > 0 ? std::min(1.0, seconds / RunLimit_) : 0;
  Progress->setValue(static_cast<int>(done * kProgressSteps));
  ShowFigures(seconds, Last_.Iterations, Last_.Nodes, Last_.BestLength, Last_.LowerBound);
}

void TImproveDialog::ShowFigures(double seconds, std::uint64_t iterations, std::uint64_t nodes,
                                 double best, double bound) {
  Elapsed->setText(QLocale().toString(seconds, 'f', 1));
  Iterations->setText(QLocale().toString(static_cast<qulonglong>(iterations)));
  Nodes->setText(QLocale().toString(static_cast<qulonglong>(nodes)));
  BestLength->setText(NumberText(best));
  LowerBound->setText(NumberText(bound));
  Gap->setText(GapText(best, bound));
}

void TImproveDialog::UpdateButtons() {
  const bool running = Runner_.IsRunning();
  StartButton->setEnabled(!running);
  StopButton->setEnabled(running);
  ApplyButton->setEnabled(!running && Result_.has_value());
  SecondsBox->setEnabled(!running);
  ModeBox->setEnabled(!running && Instance_.Size <= MaxProofSize);
}

}  // namespace tolvane
