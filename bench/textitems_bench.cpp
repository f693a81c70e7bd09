// Five texts on a 1920 x 1080 canvas view: one pan step (every text item
// re-placed, then the view repainted without a render) beside the same five
// strings drawn straight with QPainter, the floor of any repaint; and one
// step of a size-handle drag (the font written, the record posted, the item
// and frame measured again). Needs a QApplication: run it on its own
// (--benchmark_filter=Text).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

#include "app/items/textitem.h"
#include "app/items/textlist.h"
#include "app/project/canvas.h"
#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/textlayout.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/textgraphicsitems.h"
#include "ui/canvas/textitemshandler.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "widgetapplication.h"

namespace orv::bench {
namespace {

using namespace mtr;
using ui::common::TextItemsHandler;

constexpr int kTexts = 5;
constexpr int kTextToolset = 9;

// Shared set-up for the three benchmarks: one document, model and view, five texts in the
// project's text list with the last one selected, and an offscreen picture to paint into. Members
// are destroyed in reverse order, so the scene goes before the view that shows it.
struct TextFixture {
  std::shared_ptr<ui::common::MtrDocument> document = std::make_shared<ui::common::MtrDocument>();
  std::shared_ptr<ui::common::MattoraModel> model;
  std::unique_ptr<ui::common::CanvasView> view;
  QGraphicsScene scene{0, 0, 1920, 1080};
  QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};
  QUuid selected;

  TextFixture() {
    app::initDocumentResources();
    int result = -1;
    auto project = std::make_shared<app::Project>(&result);
    project->canvas().setSize(6000, 4000);
    // At scale 0.25 the 6000 x 4000 canvas measures 1500 x 1000, which fits the 1920 x 1080 scene;
    // the view origin (960, 540) is half of each scene side.
    project->canvas().setScale(0.25f);
    project->canvas().setViewOrigin(960, 540);
    project->setCurrentToolset(kTextToolset);
    document->setProject(project);
    model = std::make_shared<ui::common::MattoraModel>(document);
    view = std::make_unique<ui::common::CanvasView>(model);
    view->setScene(&scene);
    view->setModel(model, {ui::common::DataTypeDocument, ui::common::DataTypeTextItem});
    auto& texts = project->layerManager()->currentForegroundSettings()->textList();
    for (int i = 0; i < kTexts; ++i) {
      auto text = std::make_shared<app::TextItem>();
      // The string is handed over as Base64 of its UTF-8 bytes, and the line break gives each text
      // two lines.
      text->setTextString(QStringLiteral("Happy birthday, Anna %1\nSummer 2026").arg(i).toUtf8().toBase64());
      // Spreads the five texts out: alignments run 0, 1, 2, 0, 1, positions go from (-0.6, -0.5)
      // to (0.6, 0.3), and angles from 0 to 40 degrees.
      text->setAlignment(i % 3);
      text->setPosition(QPointF(-0.6 + 0.3 * i, -0.5 + 0.2 * i));
      text->setAngle(i * 10.0);
      texts.add(text);
      selected = text->id();
    }
    // The list is filled and its selection set before the handler rebuilds; selecting through the
    // handler comes last, once it has been rebuilt.
    texts.setCurrentSelectedTextIndex(selected);
    handler()->rebuildTextItems();
    handler()->selectTextItem(selected, true);
  }
  // Runs before any member is destroyed, so the view lets go of the scene while both still exist.
  ~TextFixture() { view->setScene(nullptr); }

  TextItemsHandler* handler() const { return view->textItemsHandler(); }
  // Renders the scene straight into the picture, not through the view. Scene and picture are both
  // 1920 x 1080, so nothing is scaled, and the black fill wipes the previous step's texts.
  void repaint() {
    target.fill(Qt::black);
    QPainter painter(&target);
    scene.render(&painter);
  }
};

void BM_TextPanStep(benchmark::State& state) {
  ensureWidgetApplication();
  TextFixture f;
  app::Canvas& canvas = f.model->project()->canvas();
  int step = 0;
  for (auto _ : state) {
    // Steps run 1 to 63 and then 0, so the position changes on each iteration but never passes
    // (252, 126).
    step = (step + 1) % 64;
    canvas.setPosition(step * 4, step * 2);
    f.handler()->updateAllTextItems();
    f.repaint();
    benchmark::DoNotOptimize(f.target.constBits());
  }
}
BENCHMARK(BM_TextPanStep)->Unit(benchmark::kMillisecond);

// The five strings drawn straight into the picture, without items.
void BM_TextPanStepPlainDrawText(benchmark::State& state) {
  ensureWidgetApplication();
  TextFixture f;
  const auto project = f.model->project();
  const app::Canvas& canvas = project->canvas();
  const auto& texts = project->layerManager()->currentForegroundSettings()->textList();
  for (auto _ : state) {
    f.target.fill(Qt::black);
    QPainter painter(&f.target);
    for (const auto& text : texts) {
      // The layout is worked out again for each text on each iteration, so this time covers layout
      // as well as drawing.
      const app::TextLayout layout = app::layoutTextItem(*text, canvas.width(), canvas.height(), nullptr);
      // Qt applies the left factor first: the text's own placement, then the canvas transform.
      // Each call replaces the previous text's transform.
      painter.setTransform(layout.placement * canvas.transform());
      app::drawTextBox(painter, layout.text, layout.font, layout.alignment, layout.box, layout.color, layout.opacity);
    }
    painter.end();
    benchmark::DoNotOptimize(f.target.constBits());
  }
}
BENCHMARK(BM_TextPanStepPlainDrawText)->Unit(benchmark::kMillisecond);

// Press and release stay outside the loop, so only the moves of one long drag are timed.
void BM_TextSizeHandleDragStep(benchmark::State& state) {
  ensureWidgetApplication();
  TextFixture f;
  QGraphicsItem* handle = f.handler()->frameItem()->scaleHandle();
  const QPointF press(960, 540);
  QMouseEvent down(QEvent::MouseButtonPress, press, press, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  f.handler()->mousePress(handle, &down);
  int step = 0;
  for (auto _ : state) {
    // The pointer's y runs from 541 to 639, then returns to 540, so no move repeats the position
    // before it.
    step = (step + 1) % 100;
    const QPointF at(960, 540 + step);
    // A move names no button of its own but reports the left one as held, as in a real drag.
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    f.handler()->mouseMove(&move);
  }
  QMouseEvent up(QEvent::MouseButtonRelease, press, press, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  f.handler()->mouseRelease(&up);
}
BENCHMARK(BM_TextSizeHandleDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv::bench
