#include "common/number_text.h"

#include "problem/qap_instance.h"

namespace tolvane {
namespace {

// ASCII digits, "-" and no grouping as in the C locale; only the separator is the user's.
QString WithSeparator(QString text, const QLocale& locale) {
  text.replace(QLatin1Char('.'), locale.decimalPoint());
  return text;
}

}  // namespace

QString LengthText(double value, const QLocale& locale) {
  return WithSeparator(QLocale::c().toString(value, 'g', 15), locale);
}

QString ObjectiveLengthText(std::int64_t objective, const QLocale& locale) {
  return WithSeparator(QString::fromStdString(QapLengthText(objective)), locale);
}

QString GroupedObjectiveLengthText(std::int64_t objective, const QLocale& locale) {
  // The magnitude as unsigned, so the most negative objective has one too.
  const std::uint64_t magnitude = objective < 0 ? 0 - static_cast<std::uint64_t>(objective)
                                                : static_cast<std::uint64_t>(objective);
  QString text = locale.toString(static_cast<qulonglong>(magnitude / 2));
  if (magnitude % 2 != 0) text += locale.decimalPoint() + QLatin1Char('5');
  return objective < 0 ? locale.negativeSign() + text : text;
}

}  // namespace tolvane
