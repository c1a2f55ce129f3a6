// The window's number text: lengths in the user's locale, exact halves at any size.
#include <QTest>
#include <limits>

#include "common/number_text.h"

namespace tolvane {

class NumberTextTest : public QObject {
  Q_OBJECT

 private slots:
  void LengthTextUsesTheLocaleSeparator_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const QLocale c = QLocale::c();
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("C 7") << c << 7.0 << "7";
    QTest::newRow("C 3.5") << c << 3.5 << "3.5";
    QTest::newRow("C 0") << c << 0.0 << "0";
    QTest::newRow("ru 3,5") << ru << 3.5 << "3,5";
    QTest::newRow("ru 0,5") << ru << 0.5 << "0,5";
    QTest::newRow("ru no grouping") << ru << 1234567.0 << "1234567";
    QTest::newRow("de no grouping") << de << 1234567.5 << "1234567,5";
    // The largest length that can occur: 0.5 * 2500 * 65535^2, no exponent.
    QTest::newRow("ru largest") << ru << 5368545281250.0 << "5368545281250";
    QTest::newRow("C largest half") << c << 5368545281249.5 << "5368545281249.5";
    QTest::newRow("C negative") << c << -2.5 << "-2.5";
  }

  void LengthTextUsesTheLocaleSeparator() {
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(LengthText(value, locale), text);
  }

  void LengthTextFollowsTheDefaultLocaleWhenMade() {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QString comma = LengthText(2.5);
    QLocale::setDefault(QLocale::c());
    const QString point = LengthText(2.5);
    QLocale::setDefault(saved);
    QCOMPARE(comma, QStringLiteral("2,5"));
    QCOMPARE(point, QStringLiteral("2.5"));
  }

  void ObjectiveLengthTextIsExact_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qint64>("objective");
    QTest::addColumn<QString>("text");
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    QTest::newRow("whole") << QLocale::c() << qint64{14} << "7";
    QTest::newRow("half, ru") << ru << qint64{7} << "3,5";
    QTest::newRow("negative half") << QLocale::c() << qint64{-5} << "-2.5";
    // Odd and above 2^53: a double would drop the half.
    QTest::newRow("odd above 2^53") << ru << qint64{22981968546320045} << "11490984273160022,5";
  }

  void ObjectiveLengthTextIsExact() {
    QFETCH(QLocale, locale);
    QFETCH(qint64, objective);
    QFETCH(QString, text);
    QCOMPARE(ObjectiveLengthText(objective, locale), text);
  }

  // Grouped as the locale groups counts (the C locale does not group), halves exact.
  void GroupedObjectiveLengthText_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qint64>("objective");
    QTest::addColumn<QString>("text");
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("ru small") << ru << qint64{578} << "289";
    QTest::newRow("ru grouped") << ru << qint64{2469134} << QStringLiteral("1\u00A0234\u00A0567");
    QTest::newRow("ru grouped half")
        << ru << qint64{2469135} << QStringLiteral("1\u00A0234\u00A0567,5");
    QTest::newRow("en grouped half") << en << qint64{2469} << "1,234.5";
    QTest::newRow("C not grouped") << QLocale::c() << qint64{2469134} << "1234567";
    QTest::newRow("ru minus a half") << ru << qint64{-1} << "-0,5";
    QTest::newRow("odd above 2^53")
        << ru << qint64{22981968546320045}
        << QStringLiteral("11\u00A0490\u00A0984\u00A0273\u00A0160\u00A0022,5");
    QTest::newRow("least") << QLocale::c() << std::numeric_limits<qint64>::min()
                           << "-4611686018427387904";
  }

  void GroupedObjectiveLengthText() {
    QFETCH(QLocale, locale);
    QFETCH(qint64, objective);
    QFETCH(QString, text);
    QCOMPARE(tolvane::GroupedObjectiveLengthText(objective, locale), text);
    // Grouped as counts are, as «Итерации» shows them.
    QCOMPARE(tolvane::GroupedObjectiveLengthText(objective - objective % 2, locale),
             locale.toString(objective / 2));
  }
};

}  // namespace tolvane

QTEST_MAIN(tolvane::NumberTextTest)
#include "number_text_test.moc"
