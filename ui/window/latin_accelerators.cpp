/*
 * Lets a menu marked with Cyrillic accelerators be used while a Latin keyboard layout is active.
 * AddLatinAccelerators takes the mnemonic of each top caption, maps it to the Latin key in the
 * same place and binds Alt with that letter. It also gives each menu a key filter that applies the
 * same mapping to the items. The filter reads the items at the key press, so they may change
 * later, but the top menus must exist before the call.
 */
#include "window/latin_accelerators.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace tolvane {
namespace {

// The Russian keyboard's letters in the order of the QWERTY keys below them.
const QString kCyrillic = QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбюё");
// Parallel to kCyrillic, 33 characters each: an index found there is used here unchecked, as with
// 'д' at 20, which gives 'l'.
const QString kLatin = QStringLiteral("qwertyuiop[]asdfghjkl;'zxcvbnm,.`");

// Within an open menu, a Latin key chooses the item whose Cyrillic accelerator sits on it, when
// no item has that Latin character as its own accelerator.
class TLatinMenuKeys : public QObject {
 public:
  explicit TLatinMenuKeys(QMenu& menu) : QObject(&menu), Menu_(menu) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &Menu_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier)) != Qt::NoModifier ||
        key->text().size() != 1)
      return false;
    const QChar typed = key->text().front().toLower();
    if (kLatin.indexOf(typed) < 0) return false;
    QAction* chosen = nullptr;
    for (QAction* action : Menu_.actions()) {
      const QChar mnemonic = MnemonicOf(action->text());
      // Checked through the whole menu before anything is sent, so a later item's own Latin
      // mnemonic still overrides a match already found.
      if (mnemonic == typed) return false;  // Qt's own accelerator
      if (!mnemonic.isNull() && LatinKeyOf(mnemonic) == typed && action->isEnabled())
        chosen = chosen == nullptr ? action : chosen;
    }
    if (chosen == nullptr) return false;
    Menu_.setActiveAction(chosen);
    // This event passes through the same filter, but it carries no text, so the filter lets it go
    // on to the menu.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&Menu_, &enter);
    return true;
  }

 private:
  QMenu& Menu_;
};

}  // namespace

QChar LatinKeyOf(QChar letter) {
  const qsizetype at = kCyrillic.indexOf(letter.toLower());
  return at < 0 ? QChar() : kLatin[at];
}

QChar MnemonicOf(const QString& caption) {
  for (qsizetype k = 0; k + 1 < caption.size(); ++k) {
    if (caption[k] != QLatin1Char('&')) continue;
    if (caption[k + 1] == QLatin1Char('&')) {
      ++k;  // "&&" is a plain "&"
      continue;
    }
    return caption[k + 1].toLower();
  }
  return {};
}

void AddLatinAccelerators(QMainWindow& window) {
  QMenuBar* bar = window.menuBar();
  const QList<QAction*> tops = bar->actions();
  for (QAction* top : tops) {
    QMenu* menu = top->menu();
    if (menu == nullptr) continue;
    menu->installEventFilter(new TLatinMenuKeys(*menu));
    const QChar latin = LatinKeyOf(MnemonicOf(top->text()));
    // A key such as '[' for 'х' gets no Alt shortcut; the menu's filter is installed all the same.
    if (latin.isNull() || !latin.isLetter()) continue;
    auto* open = new QShortcut(QKeySequence(QStringLiteral("Alt+") + latin.toUpper()), &window);
    QObject::connect(open, &QShortcut::activated, bar, [bar, top] { bar->setActiveAction(top); });
  }
  if (tops.isEmpty()) return;
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), &window);
  QObject::connect(f10, &QShortcut::activated, bar,
                   [bar, first = tops.front()] { bar->setActiveAction(first); });
}

}  // namespace tolvane
