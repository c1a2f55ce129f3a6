// Writes the user's guide as HTML for the browser «Справка» → «Руководство» opens: Markdown
// read by Qt's own reader, so building the guide needs nothing beyond Qt.
// Usage: tolvane_guide_html IN.md OUT.html
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>
#include <cstdio>

namespace {

int Fail(const QString& path, const QString& reason) {
  std::fprintf(stderr, "tolvane_guide_html: %s: %s\n", qUtf8Printable(path),
               qUtf8Printable(reason));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Fonts need a GUI application; no display is needed to lay out text.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 3) {
    std::fputs("usage: tolvane_guide_html IN.md OUT.html\n", stderr);
    return 2;
  }
  QFile in(args[1]);
  if (!in.open(QIODevice::ReadOnly)) return Fail(args[1], in.errorString());
  const QString markdown = QString::fromUtf8(in.readAll());
  if (in.error() != QFileDevice::NoError) return Fail(args[1], in.errorString());

  QTextDocument document;
  // A family the browser resolves, rather than whatever the building machine has.
  document.setDefaultFont(QFont(QStringLiteral("sans-serif"), 11));
  document.setMarkdown(markdown);
  const QRegularExpression heading(QStringLiteral("^# (.+)$"), QRegularExpression::MultilineOption);
  document.setMetaInformation(QTextDocument::DocumentTitle, heading.match(markdown).captured(1));
  QString html = document.toHtml();
  // The browser's own language and hyphenation for the text.
  html.replace(QStringLiteral("<html>"), QStringLiteral("<html lang=\"ru\">"));

  QSaveFile out(args[2]);
  if (!out.open(QIODevice::WriteOnly)) return Fail(args[2], out.errorString());
  out.write(html.toUtf8());
  if (!out.commit()) return Fail(args[2], out.errorString());
  return 0;
}
