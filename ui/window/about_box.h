// The text of «О программе»: the program's name and version, what it does, its licence.
#pragma once

#include <QString>

namespace tolvane {

// The version the build was made from, as the CMake project states it ("1.0.0").
QString ProgramVersion();

// Plain text, one fact a paragraph.
QString AboutText();

}  // namespace tolvane
