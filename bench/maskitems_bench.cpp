// A 200-point curved, closed mask outline with a feather of 50 on the canvas:
// a repaint without a render (the path is rebuilt on every paint), and adding
// a point by a click on its last segment (the nearest-point search runs on
// every segment the click's square touches). Needs a QApplication: run it on
// its own (--benchmark_filter=MaskOutline).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>

#include "ui/canvas/maskhandlegraphicsitem.h"
#include "ui/canvas/maskshapegraphicsitem.h"
#include "widgetapplication.h"

namespace orv::bench {
namespace {

using mtr::ui::common::MaskShapeGraphicsItem;

constexpr int kPoints = 200;
constexpr double kPi = 3.14159265358979323846;

// A wavy ring of curve points round the middle of a 1920 x 1080 view.
MaskShapeGraphicsItem* makeOutline(QGraphicsScene& scene) {
  auto* shape = new MaskShapeGraphicsItem(nullptr);
  scene.addItem(shape);
  for (int i = 0; i < kPoints; ++i) {
    const double a = 2 * kPi * i / kPoints;
    const double r = 400 + 30 * std::sin(7 * a);
    const QPointF p(960 + r * std::cos(a), 540 + r * std::sin(a));
    const QPointF tangent(-std::sin(a) * 5, std::cos(a) * 5);
    shape->appendCurveHandle(p, tangent, -tangent);
  }
  shape->setClosed(true, false);
  shape->setFeather(50);
  shape->setSelected(true);
  return shape;
}

void BM_MaskOutlineRepaint(benchmark::State& state) {
  ensureWidgetApplication();
  QGraphicsScene scene(0, 0, 1920, 1080);
  makeOutline(scene);
  QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(Qt::black);
    QPainter painter(&target);
    scene.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_MaskOutlineRepaint)->Unit(benchmark::kMillisecond);

// The path alone, to show what caching it would save of a repaint.
void BM_MaskOutlinePathOnly(benchmark::State& state) {
  ensureWidgetApplication();
  QGraphicsScene scene(0, 0, 1920, 1080);
  MaskShapeGraphicsItem* shape = makeOutline(scene);
  for (auto _ : state) benchmark::DoNotOptimize(shape->outlinePath());
}
BENCHMARK(BM_MaskOutlinePathOnly)->Unit(benchmark::kMicrosecond);

void BM_MaskOutlineSplitClick(benchmark::State& state) {
  ensureWidgetApplication();
  QGraphicsScene scene(0, 0, 1920, 1080);
  MaskShapeGraphicsItem* shape = makeOutline(scene);
  const QPointF click = shape->outlinePath().pointAtPercent(0.999);
  for (auto _ : state) {
    shape->addPoint(click);
    state.PauseTiming();
    scene.clearSelection();
    // The point just added: after the last one, on the closing segment.
    shape->handles().back()->setSelected(true);
    shape->deleteSelectedHandles();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MaskOutlineSplitClick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv::bench
