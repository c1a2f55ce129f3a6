// Speed of painting the placement drawing offscreen at the largest count the program takes:
// 50 elements, every pair connected (1,225 lines of varied widths), into a 640 x 520 image.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <random>

#include "drawing/placement_drawing.h"

namespace tolvane {
namespace {

constexpr int N = 50;

TDrawingData FullyConnected(bool grid, bool connected = true) {
  TDrawingData data;
  data.Count = N;
  data.Connections.assign(N * N, 0);
  std::mt19937 random(5);
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      data.Connections[i * N + j] = connected ? static_cast<std::int64_t>(1 + random() % 20) : 0;
    }
  }
  data.Distances = GridDistances(*CheckGridPositions(5, 10, 1, TGridMeasure::Manhattan));
  if (!grid) {
    // No grid: one distance off makes the layout come from the scaling.
    data.Distances[1] += 1;
    data.Distances[N] += 1;
  }
  for (int k = 0; k < N; ++k) data.PositionOf.push_back((k * 7) % N);
  return data;
}

void PaintLoop(benchmark::State& state, bool grid, bool highlighted, bool connected = true) {
  TPlacementDrawing drawing;
  drawing.SetData(FullyConnected(grid, connected));
  drawing.resize(640, 520);
  if (highlighted) {
    // The mouse over element 1's box.
    QMouseEvent move(QEvent::MouseMove, drawing.PositionCentre(7, QRectF(drawing.rect())),
                     QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&drawing, &move);
  }
  QImage image(640, 520, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    drawing.Paint(painter, QRectF(image.rect()));
  }
}

void BM_PaintGrid(benchmark::State& state) { PaintLoop(state, true, false); }
void BM_PaintScaled(benchmark::State& state) { PaintLoop(state, false, false); }
void BM_PaintHighlighted(benchmark::State& state) { PaintLoop(state, true, true); }
// The same without connections: the boxes, their numbers and L alone.
void BM_PaintBoxesOnly(benchmark::State& state) { PaintLoop(state, true, false, false); }
// Process CPU time counts Qt's own painting threads too; wall time on a shared machine is noise.
BENCHMARK(BM_PaintGrid)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PaintScaled)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PaintHighlighted)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PaintBoxesOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace tolvane

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
