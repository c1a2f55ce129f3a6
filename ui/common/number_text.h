// How the window writes a length: the one place every part of the window takes it from.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

namespace tolvane {

// The display text of a length: general form, at most 15 significant digits, no grouping,
// the decimal separator of locale (the current default locale unless given).
QString LengthText(double value, const QLocale& locale = QLocale());

// L = objective / 2 written exactly ("12", "12.5" at any size), with locale's separator.
QString ObjectiveLengthText(std::int64_t objective, const QLocale& locale = QLocale());

// The same, its whole part grouped as locale groups counts ("1 234 567,5" in Russian), for
// figures that stand beside counts.
QString GroupedObjectiveLengthText(std::int64_t objective, const QLocale& locale = QLocale());

}  // namespace tolvane
