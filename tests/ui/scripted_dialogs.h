// Dialogs for tests: each box takes the next scripted answer and is recorded with its text.
// A box without a scripted answer is recorded as unexpected and ends the command with an
// exception, so the recorded log never matches what the test expects.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>

#include "common/dialogs.h"
#include "improve/improve_dialog.h"

namespace tolvane::test {

struct TFileAnswer {
  std::optional<QString> FileName;  // nothing: cancelled
};

// What the user does in the improve dialog (instead of running it modally): presses its
// buttons, waits, or closes the window behind it.
using TImproveScript = std::function<void(TImproveDialog&)>;

using TAnswer = std::variant<bool, QString, TFileAnswer, TImproveScript>;

class TScriptedDialogs : public TDialogs {
 public:
  // Answers, in the order the boxes are expected.
  void Script(TAnswer answer) { Answers.push_back(std::move(answer)); }

  void ShowError(const QString& text, const QString& detail = {}) override {
    Log << "Error: " + text;
    if (!detail.isEmpty()) Details << detail;
  }

  bool Confirm(const QString& text) override {
    Log << "Confirm: " + text;
    return Next<bool>("Confirm");
  }

  std::optional<QString> OpenFileName(const TFileDialogState& state) override {
    Log << "Open: " + state.FileName;
    LastOpenState = state;
    return Next<TFileAnswer>("Open").FileName;
  }

  std::optional<QString> SaveFileName(const TFileDialogState& state) override {
    Log << "Save: " + state.FileName;
    LastSaveState = state;
    return Next<TFileAnswer>("Save").FileName;
  }

  QString AskCount(const QString& current) override {
    Log << "Count: " + current;
    return Next<QString>("Count");
  }

  void RunImproveDialog(QDialog& dialog) override {
    Log << "Improve: " + dialog.windowTitle();
    Next<TImproveScript>("Improve")(dynamic_cast<TImproveDialog&>(dialog));
  }

  void ShowGeneralError(const QString& message, const QString& detail = {}) override {
    Log << "General: " + message;
    if (!detail.isEmpty()) Details << detail;
  }

  void About(const QString& text) override { Log << "About: " + text; }

  // Answered by a scripted bool: whether a program took the file.
  bool OpenDocument(const QString& path) override {
    Log << "Document: " + path;
    return Next<bool>("Document");
  }

  QStringList Log;
  // The details shown under error boxes' texts, in order.
  QStringList Details;
  std::deque<TAnswer> Answers;
  TFileDialogState LastOpenState;
  TFileDialogState LastSaveState;

 private:
  template <typename T>
  T Next(const char* box) {
    if (Answers.empty() || !std::holds_alternative<T>(Answers.front())) {
      Log << QStringLiteral("UNEXPECTED ") + QLatin1String(box);
      throw std::runtime_error(std::string("no scripted answer for the box ") + box);
    }
    T answer = std::get<T>(Answers.front());
    Answers.pop_front();
    return answer;
  }
};

}  // namespace tolvane::test
