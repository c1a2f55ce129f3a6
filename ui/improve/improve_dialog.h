// The dialog «Улучшение размещения»: runs a method (the placement search, or a proof of the
// optimum by the exact branch and bound for small problems) on a worker thread
// from the placement the grids show, with a time limit, live figures, a chart of the best L,
// and «Пуск», «Стоп», «Применить», «Закрыть».
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/dialogs.h"
#include "improve/length_chart.h"
#include "improve/method_runner.h"
#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tolvane {

// The relaxation's state the dialog's latest run ended in (TRunResult::DnnState), if any.
using TWarmDnn = std::shared_ptr<const TDnnState>;

// A method for one run: the problem, the placement to start from, the run's number in this
// program (a seed for the search), the pinned pairs every placement keeps and the state of the
// relaxation an earlier run of the dialog left. The run's time limit is the run control's.
using TMethodFactory =
    std::function<TMethod(const TQapInstance& instance, const std::vector<int>& start,
                          std::uint64_t run, const TFixedPairs& fixed, const TWarmDnn& warm)>;

// The placement search from start, ending at once when it reaches the lower bound (of the
// placements that keep fixed), its relaxation beside going on from warm. When the pins leave
// one placement, it is the result at once.
TMethod SearchMethod(const TQapInstance& instance, const std::vector<int>& start, std::uint64_t run,
                     const TFixedPairs& fixed = {}, const TWarmDnn& warm = nullptr);

// A brief search from start, then the exact branch and bound from its placement for the rest
// of the time: the placement proven optimal, or the best found with the bound reached; pins
// kept throughout (warm is not used).
TMethod ProofMethod(const TQapInstance& instance, const std::vector<int>& start, std::uint64_t run,
                    const TFixedPairs& fixed = {}, const TWarmDnn& warm = nullptr);

// The gap of the best length above the bound in percent, as shown ("—" when there is none to
// show), from objectives.
QString GapText(std::optional<std::int64_t> bestObjective,
                std::optional<std::int64_t> boundObjective);

class TImproveDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr double MinSeconds = 0.1;
  static constexpr double MaxSeconds = 3600;
  static constexpr double DefaultSeconds = 5;
  // The figures are redrawn this often while a run goes.
  static constexpr int RefreshMilliseconds = 50;

  // Proofs are offered up to this many elements; beyond, they rarely end in any time.
  static constexpr int MaxProofSize = 30;

  static const QString Optimum;
  static const QString Proven;
  // What «Разрыв, %» means, in its tool tip.
  static QString GapToolTip();
  // A proof's estimate of its time left, in the largest unit it fills («≈ 2,5 ч»).
  static QString RemainingText(double seconds);
  // «Граница по:» while a run still raises the bound it will name.
  static QString RefiningText();
  // Why «Доказать оптимум» is greyed for larger problems.
  static QString ProofLimitText();
  // The name of a bound by its method ("glb", "eigen", "qpb", "dnn", "proof"), as the dialog says
  // it.
  static QString BoundMethodText(const std::string& method);

  // instance: the problem as the grids show it; the first run starts from element i on
  // position i. seconds: the time limit proposed. dialogs shows error boxes and must outlive
  // the dialog.
  TImproveDialog(TQapInstance instance, double seconds, TDialogs& dialogs,
                 QWidget* parent = nullptr);
  ~TImproveDialog() override;

  // Replaces the method runs use (tests use this for a method that fails).
  void SetMethodFactory(TMethodFactory factory) { Factory_ = std::move(factory); }
  // Replaces the method «Доказать оптимум» runs.
  void SetProofFactory(TMethodFactory factory) { ProofFactory_ = std::move(factory); }
  // True when «Доказать оптимум» is chosen.
  bool Proving() const;
  // Pinned pairs every run keeps (before the first run); the dialog shows how many.
  void SetFixedPairs(TFixedPairs fixed);
  const TFixedPairs& FixedPairs() const { return Fixed_; }

  // The problem as the grids showed it when the dialog opened.
  const TQapInstance& Instance() const { return Instance_; }
  double Seconds() const;
  bool IsRunning() const { return Runner_.IsRunning(); }
  // The best result of the runs so far (never longer than the start), if any run ended.
  const std::optional<TRunResult>& Result() const { return Result_; }
  // The result to put into the window: set by «Применить», which also closes the dialog.
  const std::optional<TRunResult>& Applied() const { return Applied_; }
  // The time limit of the last run started, if any.
  std::optional<double> UsedSeconds() const { return UsedSeconds_; }
  // How many times the figures have been redrawn (tests check that the UI keeps going).
  int Refreshes() const { return Refreshes_; }

  // Ends a run that is going (waiting for its thread) and closes without changing anything.
  void reject() override;

  QComboBox* ModeBox;  // «Поиск» or «Доказать оптимум»
  QLabel* ProofLimit;  // shown when the problem is too large for a proof
  QDoubleSpinBox* SecondsBox;
  QProgressBar* Progress;
  QLabel* Elapsed;
  QLabel* Iterations;
  QLabel* Nodes;
  QLabel* BestLength;
  QLabel* LowerBound;
  QLabel* BoundSource;  // which bound the figure is, once a run ends
  QLabel* Gap;
  QLabel* Remaining;  // «Осталось»: a proof's estimate of its time left
  QLabel* Pinned;     // «Закреплено»: how many elements are pinned
  QLabel* Status;
  TLengthChart* Chart;
  QPushButton* StartButton;
  QPushButton* StopButton;
  QPushButton* ApplyButton;
  QPushButton* CloseButton;

 private:
  // The construction's steps, in this order: the fields and the chart, the form that labels
  // the fields, the buttons, the dialog's layout, and the commands' connections.
  void MakeFields(double seconds);
  QFormLayout* FieldsForm();
  void MakeButtons();
  void LayOut(QFormLayout* form);
  void ConnectCommands();
  void StartRun();
  void StopRun();
  void ApplyResult();
  void OnProgress(const TRunProgress& progress);
  void OnFinished(const TRunResult& result);
  void OnFailed(const QString& message);
  void Refresh();
  void ShowFigures(double seconds, const TRunProgress& figures);
  void UpdateButtons();

  TQapInstance Instance_;
  TDialogs& Dialogs_;
  TMethodFactory Factory_ = SearchMethod;
  TMethodFactory ProofFactory_ = ProofMethod;
  TMethodRunner Runner_;
  TFixedPairs Fixed_;
  std::vector<int> Start_;
  std::int64_t StartObjective_ = 0;
  double RunLimit_ = 0;
  TRunProgress Last_;
  std::optional<TRunResult> Result_;
  std::optional<TRunResult> Applied_;
  std::optional<double> UsedSeconds_;
  // What gave the bound the dialog knows (the highest so far), as BoundMethod names it.
  std::string KnownBoundMethod_;
  // The bound the run going started from (an earlier run's), if any.
  std::optional<std::int64_t> CarriedBound_;
  // Where the relaxation beside the latest search ended: the next search goes on from it.
  TWarmDnn WarmDnn_;
  QElapsedTimer Clock_;
  QTimer RefreshTimer_;
  int Refreshes_ = 0;
};

}  // namespace tolvane
