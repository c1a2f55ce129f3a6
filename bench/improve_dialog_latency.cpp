// How quickly the improve dialog answers while a run goes: the time from «Стоп» to the run's
// end (its result shown), from «Закрыть» to the dialog closed with its thread gone, and the
// longest gap between two redraws of the figures. Figures only, no pass or fail.
//
// Usage: improve_dialog_latency [n [repeats [prove]]]   (default 50 and 20; run it offscreen:
// QT_QPA_PLATFORM=offscreen). With prove, the runs are «Доказать оптимум» (n at most 30),
// stopped once the branch and bound has begun.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "improve/improve_dialog.h"
#include "qap_test_support.h"
#include "run/run_control.h"

namespace {

using tolvane::TImproveDialog;

class TPrintingDialogs : public tolvane::TDialogs {
 public:
  void ShowError(const QString& text, const QString& = {}) override {
    std::printf("error box: %s\n", qPrintable(text));
  }
  bool Confirm(const QString&) override { return false; }
  std::optional<QString> OpenFileName(const tolvane::TFileDialogState&) override { return {}; }
  std::optional<QString> SaveFileName(const tolvane::TFileDialogState&) override { return {}; }
  QString AskCount(const QString& current) override { return current; }
  void RunImproveDialog(QDialog&) override {}
  void ShowGeneralError(const QString& message, const QString& = {}) override {
    ShowError(message);
  }
  void About(const QString&) override {}
  bool OpenDocument(const QString&) override { return false; }
};

// Turns the event loop until done() holds; returns the milliseconds it took.
template <typename TDone>
double SpinUntil(TDone done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::usleep(100);
  }
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Turns the event loop for ms, recording the longest gap between two redraws of the figures.
double RunFor(TImproveDialog& dialog, int ms) {
  QElapsedTimer clock, sinceRefresh;
  clock.start();
  sinceRefresh.start();
  int refreshes = dialog.Refreshes();
  double longest = 0;
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (dialog.Refreshes() != refreshes) {
      refreshes = dialog.Refreshes();
      longest = std::max(longest, static_cast<double>(sinceRefresh.nsecsElapsed()) / 1e6);
      sinceRefresh.restart();
    }
    QThread::usleep(100);
  }
  return longest;
}

struct TFigures {
  std::vector<double> Values;
  void Add(double v) { Values.push_back(v); }
  void Print(const char* what) {
    std::sort(Values.begin(), Values.end());
    const auto at = [&](double q) {
      return Values[static_cast<std::size_t>(q * static_cast<double>(Values.size() - 1))];
    };
    std::printf("  %-38s median %7.2f ms   90%% %7.2f ms   max %7.2f ms\n", what, at(0.5), at(0.9),
                Values.back());
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 50;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 20;
  const bool prove = argc > 3 && std::string(argv[3]) == "prove";
  TPrintingDialogs dialogs;
  std::printf("improve dialog latency: n = %d, %d repeats, %d threads%s\n", n, repeats,
              tolvane::ThreadCount(std::nullopt), prove ? ", proofs" : "");
  for (const std::int64_t maxEntry : {std::int64_t{99}, std::int64_t{65535}}) {
    std::printf("entries 0 .. %lld\n", static_cast<long long>(maxEntry));
    TFigures stop, close, gaps;
    std::mt19937 random(7);
    for (int r = 0; r < repeats; ++r) {
      const tolvane::TQapInstance instance = tolvane::testing::RandomQapInstance(
          n, static_cast<std::uint64_t>(100 + r), maxEntry, true, true, false);
      for (const bool byClose : {false, true}) {
        TImproveDialog dialog(instance, 3600, dialogs);
        dialog.show();
        dialog.ModeBox->setCurrentIndex(prove ? 1 : 0);
        dialog.StartButton->click();
        if (prove) SpinUntil([&] { return dialog.Nodes->text() != QStringLiteral("0"); });
        gaps.Add(RunFor(dialog, 200 + static_cast<int>(random() % 300)));
        QElapsedTimer clock;
        clock.start();
        if (byClose) {
          dialog.CloseButton->click();  // returns once the run's thread has ended
          close.Add(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        } else {
          dialog.StopButton->click();
          SpinUntil([&] { return !dialog.IsRunning(); });
          stop.Add(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
      }
    }
    stop.Print("«Стоп» to the run's result shown");
    close.Print("«Закрыть» to closed, thread ended");
    gaps.Print("longest gap between redraws");
  }
  return 0;
}
