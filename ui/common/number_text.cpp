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

}  // namespace tolvane
