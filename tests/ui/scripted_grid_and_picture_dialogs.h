// The drawing window's and the data tools' dialogs for tests: each takes the next scripted
// answer and is recorded with its text; one without an answer throws.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <stdexcept>

#include "common/grid_and_picture_dialogs.h"

namespace tolvane::test {

class TScriptedGridAndPictureDialogs : public TGridAndPictureDialogs {
 public:
  std::optional<QString> SavePictureName(const TFileDialogState& state) override {
    Log << "Save picture: " + state.FileName;
    if (PictureNames.empty()) throw std::logic_error("unexpected picture save dialog");
    std::optional<QString> name = PictureNames.front();
    PictureNames.pop_front();
    return name;
  }

  void ShowError(const QString& text) override { Log << "Error: " + text; }
  void ShowNote(const QString& text) override { Log << "Note: " + text; }

  std::optional<TGridPositions> AskGridPositions(const TGridPositions& proposed) override {
    Log << QStringLiteral("Grid: %1 x %2 by %3")
               .arg(proposed.Rows)
               .arg(proposed.Cols)
               .arg(proposed.Spacing);
    if (GridAnswers.empty()) throw std::logic_error("unexpected grid positions dialog");
    std::optional<TGridPositions> answer = GridAnswers.front();
    GridAnswers.pop_front();
    return answer;
  }

  QStringList Log;
  std::deque<std::optional<QString>> PictureNames;        // nothing: cancelled
  std::deque<std::optional<TGridPositions>> GridAnswers;  // nothing: cancelled
};

}  // namespace tolvane::test
