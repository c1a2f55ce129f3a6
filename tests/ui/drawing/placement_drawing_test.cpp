// The placement drawing offscreen: where boxes go, what is painted, hover hit-testing and the
// tool tip, and saving the picture (PNG, SVG, and the failures' messages).
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "drawing/drawing_source.h"
#include "drawing/drawing_window.h"
#include "drawing/placement_drawing.h"
#include "scripted_grid_and_picture_dialogs.h"

namespace tolvane {

namespace {

// Positions on a rows x columns grid; element i connected to i + 1 with count i + 1 (so the
// last pair is the heaviest); element i on position positionOf[i].
TDrawingData GridData(int rows, int cols, TGridMeasure measure, std::vector<int> positionOf) {
  TDrawingData data;
  data.Count = rows * cols;
  const auto n = static_cast<std::size_t>(data.Count);
  data.Distances = GridDistances(*CheckGridPositions(rows, cols, 3, measure));
  data.Connections.assign(n * n, 0);
  for (std::size_t i = 0; i + 1 < n; ++i) data.Connections[i * n + i + 1] = std::int64_t(i + 1);
  data.PositionOf = std::move(positionOf);
  return data;
}

std::vector<int> Identity(int n) {
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k;
  return order;
}

// Six positions all the same distance apart: no plane picture fits.
TDrawingData EqualDistances() {
  TDrawingData data;
  data.Count = 6;
  data.Distances.assign(36, 5);
  for (std::size_t k = 0; k < 6; ++k) data.Distances[k * 7] = 0;
  data.Connections.assign(36, 1);
  data.PositionOf = Identity(6);
  return data;
}

QByteArray ReadAll(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace

class PlacementDrawingTest : public QObject {
  Q_OBJECT

 private slots:
  void BoxesOfAGridSitOnTheGrid() {
    TPlacementDrawing drawing;
    drawing.SetData(GridData(2, 3, TGridMeasure::Manhattan, Identity(6)));
    QVERIFY(drawing.Layout().Grid);
    const QRectF area(0, 0, 500, 400);
    const auto centre = [&](int position) { return drawing.PositionCentre(position, area); };
    const double step = centre(1).x() - centre(0).x();
    QVERIFY(step > TPlacementDrawing::BoxWidth);
    for (int position = 0; position < 6; ++position) {
      QCOMPARE(centre(position).x(), centre(position % 3).x());
      QCOMPARE(centre(position).y(), centre(position / 3 * 3).y());
      QVERIFY(area.contains(centre(position)));
    }
    QCOMPARE(centre(2).x() - centre(1).x(), step);
    QCOMPARE(centre(3).y() - centre(0).y(), step);  // the grid keeps its proportions
  }

  void BoxesOfPositionsOnOneSpotAreSpread() {
    // Positions 1 .. 3 at one spot, 4 far away; and six positions all 0 apart.
    TDrawingData spot;
    spot.Count = 4;
    spot.Distances = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10, 10, 10, 10, 0};
    spot.Connections.assign(16, 1);
    spot.PositionOf = Identity(4);
    TDrawingData zero = EqualDistances();
    zero.Distances.assign(36, 0);
    for (const TDrawingData& data : {spot, zero}) {
      TPlacementDrawing drawing;
      drawing.SetData(data);
      const QRectF area(0, 0, 400, 300);
      const std::vector<QPointF> centres = drawing.Centres(area);
      for (std::size_t i = 0; i < centres.size(); ++i) {
        QVERIFY(area.contains(centres[i]));
        for (std::size_t j = i + 1; j < centres.size(); ++j) {
          const QPointF apart = centres[j] - centres[i];
          QVERIFY2(std::abs(apart.x()) >= TPlacementDrawing::BoxWidth ||
                       std::abs(apart.y()) >= TPlacementDrawing::BoxHeight,
                   qPrintable(QStringLiteral("positions %1 and %2").arg(i + 1).arg(j + 1)));
        }
      }
    }
  }

  void LengthIsThatOfThePlacement() {
    // Elements 1 .. 6 on positions 6 .. 1 of a 2 x 3 grid 3 apart, measured along grid lines.
    TPlacementDrawing drawing;
    drawing.SetData(GridData(2, 3, TGridMeasure::Manhattan, {5, 4, 3, 2, 1, 0}));
    // Pairs (1,2) .. (5,6) with counts 1 .. 5 over distances 3, 3, 9, 3, 3.
    QCOMPARE(drawing.Length(), (1 * 3 + 2 * 3 + 3 * 9 + 4 * 3 + 5 * 3) / 2.0);
  }

  void PaintsBoxesLinesAndTheNote() {
    TPlacementDrawing drawing;
    drawing.SetData(GridData(2, 3, TGridMeasure::Euclidean, Identity(6)));
    const QSize size(500, 400);
    const auto paint = [&] {
      QImage image(size, QImage::Format_RGB32);
      QPainter painter(&image);
      drawing.Paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
      return image;
    };
    const auto hasNoteColour = [&](const QImage& image) {
      for (int y = size.height() - 20; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          if (c.red() > 120 && c.green() < 90 && c.blue() < 90) return true;
        }
      }
      return false;
    };
    const QImage grid = paint();
    // Inside a box near its edge: the box colour; halfway between positions 1 and 2 on the
    // line of the connection 1 - 2: no background.
    const QRectF area(QPointF(0, 0), QSizeF(size));
    const QPointF first = drawing.PositionCentre(0, area);
    const QPointF second = drawing.PositionCentre(1, area);
    QCOMPARE(grid.pixelColor((first + QPointF(12, 7)).toPoint()), QColor(255, 250, 222));
    QVERIFY(grid.pixelColor(((first + second) / 2).toPoint()) != QColor(Qt::white));
    // Between positions 1 and 5 (elements 1 and 5 are not connected): background.
    const QPointF fifth = drawing.PositionCentre(4, area);
    QCOMPARE(grid.pixelColor(((first * 3 + fifth) / 4).toPoint()), QColor(Qt::white));
    QVERIFY(!hasNoteColour(grid));

    drawing.SetData(EqualDistances());
    QVERIFY(!drawing.Layout().FitsPlane);
    QVERIFY(hasNoteColour(paint()));
  }

  void HoverFindsTheElementAndHighlightsIt() {
    TPlacementDrawing drawing;
    drawing.resize(500, 400);
    // Element k on position 5 - k.
    drawing.SetData(GridData(2, 3, TGridMeasure::Manhattan, {5, 4, 3, 2, 1, 0}));
    const QRectF area(drawing.rect());
    for (int position = 0; position < 6; ++position) {
      const QPointF centre = drawing.PositionCentre(position, area);
      QCOMPARE(drawing.ElementAt(centre), std::optional<int>(5 - position));
      QCOMPARE(drawing.ElementAt(centre + QPointF(TPlacementDrawing::BoxWidth / 2.0 - 1, 0)),
               std::optional<int>(5 - position));
      QCOMPARE(drawing.ElementAt(centre + QPointF(TPlacementDrawing::BoxWidth / 2.0 + 2, 0)),
               std::nullopt);
    }
    QCOMPARE(drawing.ElementAt(QPointF(2, 2)), std::nullopt);

    drawing.show();
    QVERIFY(QTest::qWaitForWindowExposed(&drawing));
    QTest::mouseMove(&drawing, drawing.PositionCentre(1, area).toPoint());
    QTRY_COMPARE(drawing.Highlighted(), std::optional<int>(4));
    QTest::mouseMove(&drawing, QPoint(2, 2));
    QTRY_COMPARE(drawing.Highlighted(), std::nullopt);
  }

  void ToolTipNamesElementPositionAndConnections() {
    TPlacementDrawing drawing;
    TDrawingData data = GridData(2, 3, TGridMeasure::Manhattan, {5, 4, 3, 2, 1, 0});
    data.Connections[2 * 6 + 0] = 7;  // C[3][1]: counted with C[1][3]
    drawing.SetData(data);
    // Both directions and their sum, which the line's width shows; a pinned element says so.
    QCOMPARE(drawing.ToolTipText(2),
             QStringLiteral("Элемент 3 на позиции 4\nСвязи с элементом j: C[3][j] + C[j][3] = "
                            "всего\n1: 7 + 0 = 7, 2: 0 + 2 = 2, 4: 3 + 0 = 3"));
    data.Pinned = {false, false, true, false, false, false};
    drawing.SetData(data);
    QVERIFY(
        drawing.ToolTipText(2).startsWith(QStringLiteral("Элемент 3 на позиции 4, закреплён\n")));
    QCOMPARE(drawing.BoxName(3), QStringLiteral("Элемент 3 на позиции 4, закреплён"));
    QCOMPARE(drawing.BoxName(0), QStringLiteral("Элемент 6 на позиции 1"));
    data.Pinned.clear();
    data.Connections.assign(36, 0);
    drawing.SetData(data);
    QCOMPARE(drawing.ToolTipText(0), QStringLiteral("Элемент 1 на позиции 6\nСвязей нет"));
  }

  // Screen readers meet the drawing as a list of its boxes, each named by its element, its
  // position and its pin, pinned boxes checked.
  void BoxesHaveNamesForScreenReaders() {
    TPlacementDrawing drawing;
    TDrawingData data = GridData(2, 3, TGridMeasure::Manhattan, {5, 4, 3, 2, 1, 0});
    data.Pinned = {false, false, true, false, false, false};
    drawing.SetData(data);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&drawing);
    QVERIFY(list != nullptr);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Схема размещения"));
    QCOMPARE(list->childCount(), 6);
    QAccessibleInterface* box = list->child(3);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Элемент 3 на позиции 4, закреплён"));
    QVERIFY(box->state().checked);
    QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("Элемент 6 на позиции 1"));
    QVERIFY(!list->child(0)->state().checked);
    QCOMPARE(list->indexOfChild(box), 3);
    // Fewer boxes: the list follows.
    drawing.SetData(GridData(1, 3, TGridMeasure::Manhattan, Identity(3)));
    QCOMPARE(list->childCount(), 3);
    QCOMPARE(list->child(2)->text(QAccessible::Name), QStringLiteral("Элемент 3 на позиции 3"));
  }

  // Distances first: C lies on a grid, D in no plane; the window offers to exchange them.
  void OffersToExchangeCAndDWhenOnlyCLiesInAPlane() {
    test::TScriptedGridAndPictureDialogs dialogs;
    TDrawingWindow window(dialogs);
    window.show();
    TDrawingData data = EqualDistances();
    data.Connections = GridData(2, 3, TGridMeasure::Manhattan, Identity(6)).Distances;
    window.Drawing->SetData(data);
    QVERIFY(window.Drawing->OffersExchange());
    QVERIFY(window.ExchangeRoles->isVisible());
    QSignalSpy asked(&window, &TDrawingWindow::ExchangeRolesRequested);
    window.ExchangeRoles->click();
    QCOMPARE(asked.count(), 1);
    std::swap(data.Connections, data.Distances);
    window.Drawing->SetData(data);
    QVERIFY(!window.Drawing->OffersExchange());
    QVERIFY(!window.ExchangeRoles->isVisible());
  }

  void RefusesDataThatIsNoPlacement() {
    TPlacementDrawing drawing;
    TDrawingData twice = GridData(1, 3, TGridMeasure::Manhattan, {0, 1, 1});
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, drawing.SetData(twice));
    TDrawingData shortMatrix = GridData(1, 3, TGridMeasure::Manhattan, Identity(3));
    shortMatrix.Distances.pop_back();
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, drawing.SetData(shortMatrix));
  }

  void ReadsTheGridsAndTheRowLabels() {
    // Grids as the ordering rule leaves them: row k describes element e[k] on position p[k].
    TStringGrid c;
    TStringGrid d;
    const int e[] = {2, 3, 1};
    const int p[] = {3, 1, 2};
    TRowLabels labels;
    for (int k = 1; k <= 3; ++k) {
      for (int l = 1; l <= 3; ++l) {
        c.SetCell(l, k, QString::number(10 * k + l));
        d.SetCell(l, k, QString::number(100 * k + l));
      }
      labels.Elements.push_back(e[k - 1] - 1);
      labels.Positions.push_back(p[k - 1] - 1);
    }
    c.SetCell(2, 3, QStringLiteral("x"));  // reads as 0
    const TDrawingData data = DrawingDataFromGrids(c, d, labels, {false, true, false}, 3);
    QCOMPARE(data.Count, 3);
    QCOMPARE(data.Pinned, std::vector<bool>({false, true, false}));
    for (int k = 0; k < 3; ++k) {
      QCOMPARE(data.PositionOf[static_cast<std::size_t>(e[k] - 1)], p[k] - 1);
      for (int l = 0; l < 3; ++l) {
        const std::int64_t expectedC = (k == 2 && l == 1) ? 0 : 10 * (k + 1) + l + 1;
        QCOMPARE(data.Connections[static_cast<std::size_t>((e[k] - 1) * 3 + e[l] - 1)], expectedC);
        QCOMPARE(data.Distances[static_cast<std::size_t>((p[k] - 1) * 3 + p[l] - 1)],
                 std::int64_t(100 * (k + 1) + l + 1));
      }
    }
    // Labels of another count: element i on position i, nothing pinned.
    const TDrawingData plain = DrawingDataFromGrids(c, d, TRowLabels::Identity(4), {}, 3);
    QCOMPARE(plain.PositionOf, std::vector<int>({0, 1, 2}));
    QCOMPARE(plain.Pinned, std::vector<bool>(3, false));
    QCOMPARE(plain.Connections[1], std::int64_t(12));
    QCOMPARE(plain.Distances[3], std::int64_t(201));
  }

  void SavesPngAndSvg() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    test::TScriptedGridAndPictureDialogs dialogs;
    TDrawingWindow window(dialogs);
    window.Drawing->SetData(GridData(5, 6, TGridMeasure::Euclidean, Identity(30)));
    const QString png = dir.filePath(QStringLiteral("схема.png"));
    const QString svg = dir.filePath(QStringLiteral("схема.SVG"));
    dialogs.PictureNames = {png, svg, std::nullopt};
    window.SavePictureClick();
    window.SavePictureClick();
    window.SavePictureClick();  // cancelled: nothing
    QCOMPARE(dialogs.Log, QStringList({"Save picture: Схема.png", "Save picture: " + png,
                                       "Save picture: " + svg}));
    const QImage image = QImage::fromData(ReadAll(png), "PNG");
    QCOMPARE(image.size(), TDrawingWindow::DefaultPictureSize);
    const QByteArray svgBytes = ReadAll(svg);
    QVERIFY(svgBytes.contains("<svg"));
    QVERIFY(svgBytes.contains("</svg>"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
  }

  void SaveFailuresNameTheFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    test::TScriptedGridAndPictureDialogs dialogs;
    TDrawingWindow window(dialogs);
    window.Drawing->SetData(EqualDistances());
    const QString missing = dir.filePath(QStringLiteral("нет/схема.png"));
    const QString jpeg = dir.filePath(QStringLiteral("схема.jpg"));
    const QString folder = dir.filePath(QStringLiteral("папка.svg"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("папка.svg")));
    dialogs.PictureNames = {missing, jpeg, folder};
    for (int k = 0; k < 3; ++k) window.SavePictureClick();
    const QStringList errors = dialogs.Log.filter(QStringLiteral("Error: "));
    QCOMPARE(errors.size(), 3);
    QVERIFY2(errors[0].startsWith("Error: Не удалось сохранить рисунок в файл «" + missing + "»: "),
             qPrintable(errors[0]));
    QCOMPARE(errors[1], "Error: Рисунок сохраняется в формате PNG или SVG: имя файла «" + jpeg +
                            "» должно оканчиваться на .png или .svg.");
    QVERIFY2(errors[2].startsWith("Error: Не удалось сохранить рисунок в файл «" + folder + "»: "),
             qPrintable(errors[2]));
    // Nothing left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
  }
};

}  // namespace tolvane

QTEST_MAIN(tolvane::PlacementDrawingTest)
#include "placement_drawing_test.moc"
