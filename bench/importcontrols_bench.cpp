// The Import panel's look at the layers' files when the application comes
// back to the front: 500 photos (250 backgrounds, 250 foregrounds), with
// every file there (nothing to post) and with every file gone (500 records
// through the model). It only asks whether each file exists, so it should
// cost milliseconds. Needs a QApplication: run it on its own
// (--benchmark_filter=BM_ImportRecheck) when the render benchmarks, which make
// a plain GUI application, run in the same process.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/importcontrols.h"
#include "widgetapplication.h"

namespace {

using namespace mtr;
using namespace mtr::ui::common;
using orv::bench::ensureWidgetApplication;

constexpr int kLayers = 500;


// Counts the file records, as the import lists will hear them.
class FileRecords : public ModelObserverAdaptor<MattoraModel> {
public:
  void notified(const Notification& n) override {
    if (n.field == DataFieldImageCheckCleared || n.field == DataFieldImageEditedOutside) ++count;
  }
  long count = 0;
};

// Argument: 1 when every file has been deleted.
void BM_ImportRecheck(benchmark::State& state) {
  if (!ensureWidgetApplication()) {
    state.SkipWithError("needs a QApplication; run the import benchmark on its own");
    return;
  }
  app::initDocumentResources();
  QTemporaryDir folder;
  auto document = std::make_shared<MtrDocument>();
  int result = -1;
  document->setProject(std::make_shared<app::Project>(&result));
  if (result != 0 || !folder.isValid()) {
    state.SkipWithError("cannot make the project");
    return;
  }
  const auto manager = document->project()->layerManager();
  std::vector<QString> paths;
  for (int i = 0; i < kLayers; ++i) {
    const QString path = folder.filePath(QStringLiteral("photo%1.jpg").arg(i));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("not read") < 0) {
      state.SkipWithError("cannot write the photos");
      return;
    }
    paths.push_back(path);
    if (i % 2 == 0) {
      manager->addImageLayer(std::make_shared<app::ImageLayer>(app::kBackgroundLayer, QStringLiteral("bg"), path));
    } else {
      manager->addForegroundLayer(std::make_shared<app::ForegroundImageLayer>(QStringLiteral("fg"), path));
    }
  }
  if (state.range(0) != 0) {
    for (const QString& path : paths) QFile::remove(path);
  }
  auto model = std::make_shared<MattoraModel>(document);
  ImportControls panel(model, nullptr, nullptr);
  panel.setModel(model, {DataTypeApplication}, 0);
  FileRecords records;
  records.setModel(model, {DataTypeForegroundLayer, DataTypeBackgroundLayer}, 0);
  const Notification activated(DataTypeApplication, document->id(), DataFieldApplicationActivated);
  for (auto _ : state) model->notify(activated);
  state.counters["records"] = double(records.count) / double(std::max<int64_t>(1, state.iterations()));
  panel.setModel(nullptr);
  records.setModel(nullptr);
}
BENCHMARK(BM_ImportRecheck)->ArgName("deleted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
