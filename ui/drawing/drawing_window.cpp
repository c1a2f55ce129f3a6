#include "drawing/drawing_window.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <filesystem>

#include "io/atomic_file.h"

namespace tolvane {

namespace {

// Writes bytes over fileName as data files are written.
TSaveResult WritePicture(const QString& fileName, const QByteArray& bytes) {
  const std::filesystem::path path(QFile::encodeName(fileName).toStdString());
  return WriteFileAtomically(
      path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

TDrawingWindow::TDrawingWindow(TGridAndPictureDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      Drawing(new TPlacementDrawing(this)),
      Message(new QLabel(this)),
      ExchangeRoles(new QPushButton(QStringLiteral("Поменять C и D местами"), this)),
      SavePicture(new QPushButton(QStringLiteral("Сохранить рисунок..."), this)),
      Dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Схема размещения"));
  SaveDialog_.FileName = QStringLiteral("Схема.png");
  Drawing->setToolTip(TPlacementDrawing::KeysHelp);
  Message->setWordWrap(true);
  Message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  ExchangeRoles->setToolTip(
      QStringLiteral("Матрица C укладывается на плоскость, а D нет: похоже, расстояния стоят "
                     "первыми. Поменять C и D местами (L любого размещения не меняется, "
                     "размещение обращается)."));
  ExchangeRoles->setVisible(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ExchangeRoles);
  buttons->addStretch();
  buttons->addWidget(SavePicture);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(Drawing, 1);
  layout->addWidget(Message);
  layout->addLayout(buttons);
  connect(SavePicture, &QPushButton::clicked, this, &TDrawingWindow::SavePictureClick);
  connect(ExchangeRoles, &QPushButton::clicked, this, &TDrawingWindow::ExchangeRolesRequested);
  connect(Drawing, &TPlacementDrawing::MessageChanged, Message, &QLabel::setText);
  connect(Drawing, &TPlacementDrawing::DataChanged, this,
          [this] { ExchangeRoles->setVisible(Drawing->OffersExchange()); });
  resize(InitialWidth, InitialHeight);
}

void TDrawingWindow::SavePictureClick() {
  const std::optional<QString> name = Dialogs_.SavePictureName(SaveDialog_);
  if (!name) return;
  SaveDialog_.FileName = *name;
  SaveDialog_.InitialDir = QFileInfo(*name).absolutePath();
  const QString suffix = QFileInfo(*name).suffix().toLower();
  if (suffix != QStringLiteral("png") && suffix != QStringLiteral("svg")) {
    Dialogs_.ShowError(
        QStringLiteral("Рисунок сохраняется в формате PNG или SVG: имя файла «%1» должно "
                       "оканчиваться на .png или .svg.")
            .arg(*name));
    return;
  }
  const QSize size = Drawing->isVisible() ? Drawing->size() : DefaultPictureSize;
  const QByteArray bytes =
      suffix == QStringLiteral("svg") ? Drawing->RenderSvg(size) : Drawing->RenderPng(size);
  if (bytes.isEmpty()) {
    Dialogs_.ShowError(QStringLiteral("Не удалось построить рисунок для файла «%1».").arg(*name));
    return;
  }
  const TSaveResult written = WritePicture(*name, bytes);
  if (!written) {
    const QString reason = QString::fromStdString(written.Failure().Detail);
    Dialogs_.ShowError(
        QStringLiteral("Не удалось сохранить рисунок в файл «%1»: %2.").arg(*name, reason));
  }
}

}  // namespace tolvane
