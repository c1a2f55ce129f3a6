// Bytes of data files for the window's tests.
#pragma once

#include <QByteArray>
#include <initializer_list>

namespace tolvane {

// Little-endian 16-bit words, as a data file stores them.
inline QByteArray Words(std::initializer_list<int> words) {
  QByteArray bytes;
  for (int w : words) {
    bytes.append(static_cast<char>(w & 0xFF));
    bytes.append(static_cast<char>((w >> 8) & 0xFF));
  }
  return bytes;
}

}  // namespace tolvane
