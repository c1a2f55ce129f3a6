// Accelerators of a Russian menu that also answer on a Latin keyboard layout: a Cyrillic
// letter marked with "&" is also reached by the Latin key in its place on the keyboard
// (ЙЦУКЕН over QWERTY: «&Данные» by Alt+L as by Alt+Д), in the menu bar and inside its menus;
// and F10 opens the first menu, as it does on other desktops.
#pragma once

#include <QChar>
#include <QMainWindow>

namespace tolvane {

// The Latin character on the key that carries Cyrillic letter on a Russian keyboard (either
// case; the lower case of the Latin letter), or a null character for any other.
QChar LatinKeyOf(QChar letter);

// The letter marked with "&" in a caption ("Об&работать" -> 'р'), or a null character.
QChar MnemonicOf(const QString& caption);

// Gives window's menu bar and its menus the Latin accelerators and F10.
void AddLatinAccelerators(QMainWindow& window);

}  // namespace tolvane
