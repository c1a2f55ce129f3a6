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

#include "bound/lower_bound.h"
#include "common/guarded_command.h"
#include "common/number_text.h"
#include "common/qt_dialogs.h"
#include "exact/search_then_prove.h"
#include "usecases/optimum_proof.h"
#include "usecases/search_placement.h"

namespace tolvane {

namespace {

// Seconds in the locale's form (5,0 in Russian) that also take a full stop as the decimal mark,
// as a keypad or a habit types it: "2.5" is two and a half seconds, not 25.
class TSecondsBox : public QDoubleSpinBox {
 public:
  using QDoubleSpinBox::QDoubleSpinBox;
  QValidator::State validate(QString& text, int& position) const override {
    text = WithLocalePoint(text);
    return QDoubleSpinBox::validate(text, position);
  }
  double valueFromText(const QString& text) const override {
    return QDoubleSpinBox::valueFromText(WithLocalePoint(text));
  }

 private:
  QString WithLocalePoint(QString text) const {
    return text.replace(QLatin1Char('.'), locale().decimalPoint());
  }
};

constexpr int kProgressSteps = 1000;
const QString kNone = QStringLiteral("—");

// Runs started in this program; each run's number seeds its search.
std::uint64_t RunsStarted = 0;

// Grouped as the counts beside it («Итерации», «Узлы») are.
QString ObjectiveText(std::optional<std::int64_t> objective) {
  return objective ? GroupedObjectiveLengthText(*objective) : kNone;
}

double HalfOf(std::int64_t objective) { return 0.5 * static_cast<double>(objective); }

// When the pins leave one placement (all elements but one pinned), the run's result at once:
// that placement, which no other beats.
std::optional<TRunResult> OnlyPlacement(const TQapInstance& instance, const std::vector<int>& start,
                                        const TFixedPairs& fixed, bool proof) {
  if (fixed.empty() || static_cast<int>(fixed.size()) + 1 < instance.Size) return std::nullopt;
  if (!CheckFixedPairs(fixed, instance.Size)) return std::nullopt;
  TRunResult result;
  result.Placement = WithFixedPairs(start, fixed);
  result.Objective = QapObjective(instance, result.Placement);
  result.BoundObjective = result.Objective;
  result.Proven = proof;
  return result;
}

// A proof's figures as a run's result.
TRunResult ProofRunResult(const TSearchThenProveResult& proof) {
  TRunResult result;
  result.Placement = proof.Placement;
  result.Objective = proof.Objective;
  result.BoundObjective = proof.BoundObjective;
  result.BoundMethod = proof.BoundBy ? BoundMethodName(*proof.BoundBy) : "proof";
  result.Iterations = proof.Iterations;
  result.Nodes = proof.Nodes;
  result.Seconds = proof.Seconds;
  result.Proven = proof.Proven;
  result.Cancelled = proof.Cancelled && !proof.Proven;
  return result;
}

}  // namespace

const QString TImproveDialog::Optimum = QStringLiteral("Оптимум: L равна нижней границе");
const QString TImproveDialog::Proven = QStringLiteral("Оптимум доказан");

QString TImproveDialog::BoundMethodText(const std::string& method) {
  if (method == "proof") return QStringLiteral("ветви и границы");
  const TBoundMethodInfo* info = BoundMethodInfoNamed(method);
  return QString::fromUtf8(
      (info != nullptr ? *info : BoundMethodInfo(TBoundMethod::GilmoreLawler)).Label);
}

QString TImproveDialog::GapToolTip() {
  return QStringLiteral(
      "На сколько процентов лучшая L может быть длиннее оптимальной: (L − граница) / граница × "
      "100. Ноль — L оптимальна.");
}

QString TImproveDialog::RemainingText(double seconds) {
  struct TUnit {
    double Seconds;
    const char* Name;
  };
  // The largest unit the time fills at least once, so that an hour and a week read apart.
  static const TUnit kUnits[] = {{365.25 * kSecondsPerDay, "лет"},
                                 {kSecondsPerDay, "сут"},
                                 {3600, "ч"},
                                 {60, "мин"},
                                 {1, "с"}};
  for (const TUnit& unit : kUnits) {
    if (seconds >= unit.Seconds || unit.Seconds == 1) {
      const double count = seconds / unit.Seconds;
      return QStringLiteral("≈ %1 %2").arg(QLocale().toString(count, 'f', count < 10 ? 1 : 0),
                                           QString::fromUtf8(unit.Name));
    }
  }
  return kNone;
}

QString TImproveDialog::RefiningText() { return QStringLiteral("уточняется…"); }

QString TImproveDialog::ProofLimitText() {
  return QStringLiteral("«Доказать оптимум» — для числа элементов не больше %1.").arg(MaxProofSize);
}

TMethod ProofMethod(const TQapInstance& instance, const std::vector<int>& start, std::uint64_t run,
                    const TFixedPairs& fixed, const TWarmDnn& /*warm*/) {
  return [instance, start, run, fixed](TRunControl& control) -> TMethodOutcome {
    if (std::optional<TRunResult> only = OnlyPlacement(instance, start, fixed, true)) return *only;
    TOptimumProofRequest request;
    request.Start = start;
    request.Fixed = fixed;
    request.Seed = run;
    const auto proof = ProveOptimum(instance, request, control);
    if (!proof) return proof.Failure();
    TRunResult result = ProofRunResult(proof->Result);
    result.BoundMethod = proof->BoundSource;
    return result;
  };
}

TMethod SearchMethod(const TQapInstance& instance, const std::vector<int>& start, std::uint64_t run,
                     const TFixedPairs& fixed, const TWarmDnn& warm) {
  return [instance, start, run, fixed, warm](TRunControl& control) -> TMethodOutcome {
    if (std::optional<TRunResult> only = OnlyPlacement(instance, start, fixed, false)) return *only;
    // So few free elements are proven sooner than any search ends.
    if (ProvenAtOnce(instance, fixed)) {
      const auto proof = ProveAtOnce(instance, start, fixed, control);
      if (!proof) return proof.Failure();
      return ProofRunResult(*proof);
    }
    TSearchRequest request;
    request.Start = start;
    request.Fixed = fixed;
    request.Seed = run;
    request.Threads = ThreadCount(std::nullopt);
    request.WarmDnn = warm;
    // The rising bounds work beside the search, on their share of the cores; the chart shows
    // the bound rising.
    const auto found = SearchPlacement(instance, request, control);
    if (!found) return found.Failure();
    TRunResult result;
    result.Placement = found->Placement;
    result.Objective = found->Objective;
    result.BoundObjective = found->BoundObjective;
    result.BoundMethod = found->BoundMethod;
    result.Iterations = found->Iterations;
    result.Seconds = found->Seconds;
    result.Cancelled = found->Cancelled;
    result.DnnState = found->DnnState;
    return result;
  };
}

QString GapText(std::optional<std::int64_t> bestObjective,
                std::optional<std::int64_t> boundObjective) {
  if (!bestObjective || !boundObjective) return kNone;
  const std::optional<double> gap = GapPercent(*bestObjective, *boundObjective);
  return gap ? QLocale().toString(*gap, 'f', 2) : kNone;
}

TImproveDialog::TImproveDialog(TQapInstance instance, double seconds, TDialogs& dialogs,
                               QWidget* parent)
    : QDialog(parent), Instance_(std::move(instance)), Dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Улучшение размещения"));

  Start_.resize(static_cast<std::size_t>(Instance_.Size));
  for (int k = 0; k < Instance_.Size; ++k) Start_[static_cast<std::size_t>(k)] = k;
  StartObjective_ = QapObjective(Instance_, Start_);

  MakeFields(seconds);
  QFormLayout* form = FieldsForm();
  MakeButtons();
  LayOut(form);
  ConnectCommands();

  Last_.BestObjective = StartObjective_;
  ShowFigures(0, Last_);
  Chart->AddPoint(0, HalfOf(StartObjective_));
  UpdateButtons();
}

void TImproveDialog::MakeFields(double seconds) {
  ModeBox = new QComboBox(this);
  ModeBox->addItems({QStringLiteral("Поиск"), QStringLiteral("Доказать оптимум")});
  ModeBox->setEnabled(Instance_.Size <= MaxProofSize);
  ProofLimit = new QLabel(ProofLimitText(), this);
  ProofLimit->setWordWrap(true);
  ProofLimit->setVisible(Instance_.Size > MaxProofSize);
  if (Instance_.Size > MaxProofSize) ModeBox->setToolTip(ProofLimitText());
  SecondsBox = new TSecondsBox(this);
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
  BoundSource = figure();
  Gap = figure();
  Remaining = figure();
  Pinned = figure();
  Pinned->setText(QStringLiteral("0"));
  Pinned->setToolTip(QStringLiteral(
      "Закреплённые элементы остаются на своих позициях при поиске и доказательстве."));
  Remaining->setToolTip(QStringLiteral(
      "Сколько ещё займёт доказательство: оценка дерева по Кнуту, уточняется по ходу."));
  Gap->setToolTip(GapToolTip());
  Status = new QLabel(this);
  Chart = new TLengthChart(this);
}

QFormLayout* TImproveDialog::FieldsForm() {
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Метод:"), ModeBox);
  form->addRow(ProofLimit);
  form->addRow(QStringLiteral("Время поиска, с:"), SecondsBox);
  form->addRow(QStringLiteral("Прошло, с:"), Elapsed);
  form->addRow(QStringLiteral("Итерации:"), Iterations);
  form->addRow(QStringLiteral("Узлы:"), Nodes);
  form->addRow(QStringLiteral("Лучшая L:"), BestLength);
  form->addRow(QStringLiteral("Нижняя граница:"), LowerBound);
  form->addRow(QStringLiteral("Граница по:"), BoundSource);
  form->addRow(QStringLiteral("Разрыв, %:"), Gap);
  form->addRow(QStringLiteral("Осталось:"), Remaining);
  form->labelForField(Gap)->setToolTip(GapToolTip());
  form->addRow(QStringLiteral("Закреплено:"), Pinned);
  return form;
}

void TImproveDialog::MakeButtons() {
  StartButton = new QPushButton(QStringLiteral("Пуск"), this);
  StopButton = new QPushButton(QStringLiteral("Стоп"), this);
  ApplyButton = new QPushButton(QStringLiteral("Применить"), this);
  CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
  for (QPushButton* button : {StartButton, StopButton, ApplyButton, CloseButton})
    button->setAutoDefault(false);
  StartButton->setDefault(true);
}

void TImproveDialog::LayOut(QFormLayout* form) {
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
}

void TImproveDialog::ConnectCommands() {
  // Each command under the window's one catch-all: a bug is reported, the dialog goes on.
  const auto guarded = [this](void (TImproveDialog::*command)()) {
    return [this, command] { RunGuarded(Dialogs_, [this, command] { (this->*command)(); }); };
  };
  connect(StartButton, &QPushButton::clicked, this, guarded(&TImproveDialog::StartRun));
  connect(StopButton, &QPushButton::clicked, this, guarded(&TImproveDialog::StopRun));
  connect(ApplyButton, &QPushButton::clicked, this, guarded(&TImproveDialog::ApplyResult));
  connect(CloseButton, &QPushButton::clicked, this, &TImproveDialog::reject);
  connect(&Runner_, &TMethodRunner::Progressed, this, [this](const TRunProgress& progress) {
    RunGuarded(Dialogs_, [&] { OnProgress(progress); });
  });
  connect(&Runner_, &TMethodRunner::Finished, this,
          [this](const TRunResult& result) { RunGuarded(Dialogs_, [&] { OnFinished(result); }); });
  connect(&Runner_, &TMethodRunner::Failed, this, &TImproveDialog::OnFailed);
  RefreshTimer_.setInterval(RefreshMilliseconds);
  connect(&RefreshTimer_, &QTimer::timeout, this, &TImproveDialog::Refresh);
}

TImproveDialog::~TImproveDialog() { Runner_.Stop(); }

double TImproveDialog::Seconds() const { return SecondsBox->value(); }

void TImproveDialog::SetFixedPairs(TFixedPairs fixed) {
  Fixed_ = std::move(fixed);
  Pinned->setText(QLocale().toString(static_cast<qulonglong>(Fixed_.size())));
  // The first run starts from the placement with the pins in place.
  if (!Result_ && CheckFixedPairs(Fixed_, Instance_.Size)) {
    Start_ = WithFixedPairs(Start_, Fixed_);
    StartObjective_ = QapObjective(Instance_, Start_);
    Last_.BestObjective = StartObjective_;
    ShowFigures(0, Last_);
    Chart->Clear();
    Chart->AddPoint(0, HalfOf(StartObjective_));
  }
}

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
  const std::int64_t fromObjective = Result_ ? Result_->Objective : StartObjective_;
  RunLimit_ = Seconds();
  UsedSeconds_ = RunLimit_;
  const bool proving = Proving();
  // The bound a run reached holds for the next one too.
  const std::optional<std::int64_t> bound = Last_.BoundObjective;
  Last_ = TRunProgress{};
  Last_.BestObjective = fromObjective;
  Last_.BoundObjective = bound;
  CarriedBound_ = bound;
  Runner_.Start(
      (proving ? ProofFactory_ : Factory_)(Instance_, from, ++RunsStarted, Fixed_, WarmDnn_),
      RunLimit_);
  Clock_.start();
  RefreshTimer_.start();
  Chart->Clear();
  Chart->AddPoint(0, HalfOf(fromObjective));
  if (bound) Chart->SetBound(HalfOf(*bound));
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
  const std::optional<std::int64_t> bound = Last_.BoundObjective;
  Last_ = progress;
  // A bound once known stays: no placement is shorter, whatever the method reports next.
  if (bound && (!Last_.BoundObjective || *Last_.BoundObjective < *bound))
    Last_.BoundObjective = bound;
  if (Last_.BestObjective && progress.Seconds > 0)
    Chart->AddPoint(progress.Seconds, HalfOf(*Last_.BestObjective));
  if (Last_.BoundObjective && !(HalfOf(*Last_.BoundObjective) == Chart->Bound()))
    Chart->SetBound(HalfOf(*Last_.BoundObjective));
}

void TImproveDialog::OnFinished(const TRunResult& finished) {
  RefreshTimer_.stop();
  // A bound once known stays, whatever the method ends with (a proof stopped early may report
  // less than a search's relaxation reached before it); the source named is then the earlier
  // run's where the bound is the one carried from it.
  TRunResult result = finished;
  // The relaxation goes on from here, whichever placement is kept (it bounds the problem).
  if (result.DnnState) WarmDnn_ = std::move(result.DnnState);
  if (Last_.BoundObjective &&
      (!result.BoundObjective || *result.BoundObjective < *Last_.BoundObjective)) {
    result.BoundObjective = Last_.BoundObjective;
    if (Last_.BoundObjective == CarriedBound_) result.BoundMethod = KnownBoundMethod_;
  }
  KnownBoundMethod_ = result.BoundMethod;
  const std::int64_t fromObjective = Result_ ? Result_->Objective : StartObjective_;
  // Never keep a longer placement than the one the run started from.
  if (result.Objective <= fromObjective) Result_ = result;
  const TRunResult& best = *(Result_ ? &*Result_ : &result);
  // The bound a run reached holds for every placement, whichever placement is kept.
  Last_ = TRunProgress{};
  Last_.Seconds = result.Seconds;
  Last_.Iterations = result.Iterations;
  Last_.Nodes = result.Nodes;
  Last_.BestObjective = best.Objective;
  Last_.BoundObjective = result.BoundObjective;
  ShowFigures(result.Seconds, Last_);
  // Which bound the figure is.
  BoundSource->setText(Last_.BoundObjective && !result.BoundMethod.empty()
                           ? BoundMethodText(result.BoundMethod)
                           : QString());
  Chart->AddPoint(result.Seconds, best.Length());
  // The bound the run ended with, which a proof raises past its last report.
  if (Last_.BoundObjective) Chart->SetBound(HalfOf(*Last_.BoundObjective));
  const bool optimal = result.BoundObjective && best.Objective <= *result.BoundObjective;
  // A run that ended by itself (optimum, proof, time) is done; one stopped shows how far it got.
  const double done = RunLimit_ > 0 ? std::min(1.0, result.Seconds / RunLimit_) : 1.0;
  Progress->setValue(result.Cancelled && !optimal ? static_cast<int>(done * kProgressSteps)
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
  const double seconds = Clock_.isValid() ? static_cast<double>(Clock_.elapsed()) / 1000.0 : 0;
  const double done = RunLimit_ > 0 ? std::min(1.0, seconds / RunLimit_) : 0;
  Progress->setValue(static_cast<int>(done * kProgressSteps));
  ShowFigures(seconds, Last_);
}

void TImproveDialog::ShowFigures(double seconds, const TRunProgress& figures) {
  Elapsed->setText(QLocale().toString(seconds, 'f', 1));
  Iterations->setText(QLocale().toString(static_cast<qulonglong>(figures.Iterations)));
  // Nodes belong to a proof: a plain search has none to count.
  const bool proof = figures.Stage == TRunStage::Proof || figures.Nodes > 0 || Proving();
  Nodes->setText(proof ? QLocale().toString(static_cast<qulonglong>(figures.Nodes)) : kNone);
  Remaining->setText(Runner_.IsRunning() && figures.RemainingSeconds
                         ? RemainingText(*figures.RemainingSeconds)
                         : kNone);
  if (Runner_.IsRunning()) {
    // While a run goes: the earlier run's source while its bound stands, else still open.
    const bool carried = figures.BoundObjective && figures.BoundObjective == CarriedBound_ &&
                         !KnownBoundMethod_.empty();
    BoundSource->setText(carried ? BoundMethodText(KnownBoundMethod_) : RefiningText());
  }
  BestLength->setText(ObjectiveText(figures.BestObjective));
  LowerBound->setText(ObjectiveText(figures.BoundObjective));
  Gap->setText(GapText(figures.BestObjective, figures.BoundObjective));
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
