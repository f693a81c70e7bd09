#pragma once

// The automatic export of a hot folder as the two pages run it: the Import
// page watching the folder, the Batch Export page exporting each photo that
// arrives into a folder of its own, and the files each photo was written to
// counted as their reports arrive.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/layermanager.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/multipleimport.h"
#include "ui/output/exportthread.h"
#include "ui/output/multipleexport.h"
#include "outputtestsupport.h"
#include "../scriptedprompter.h"

namespace mtr::ui::common::test {

// How long a test waits for what it expects before it gives up.
constexpr int kHotFolderExportGuardMs = 60000;

// A 64 x 48 picture, a JPEG unless told: a subject of the given red on a
// green backdrop.
inline QByteArray hotFolderShot(std::uint8_t red, const char* format = "JPEG") {
  const Magick::Image image = app::test::makeImage(64, 48, [red](int x, int y) {
    const bool subject = x > 20 && x < 44 && y > 10 && y < 40;
    return subject ? app::test::Bgra{30, 30, red, 255} : app::test::Bgra{40, 200, 30, 255};
  });
  return app::test::encode(image, format);
}

// Answers questions from the script, and runs `hook` inside the first
// question while its box would be open (its own event loop running).
class HookedPrompter : public ScriptedPrompter {
public:
  std::function<void()> hook;
  int choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const QStringList& buttons, int defaultIndex, int escapeIndex) override {
    if (hook) std::exchange(hook, nullptr)();
    return ScriptedPrompter::choose(parent, icon, title, text, buttons, defaultIndex, escapeIndex);
  }
};

// Installs a HookedPrompter for the guard's lifetime.
class ScopedHookedPrompter {
public:
  ScopedHookedPrompter() {
    auto owned = std::make_unique<HookedPrompter>();
    m_prompter = owned.get();
    m_previous = setPrompter(std::move(owned));
  }
  ~ScopedHookedPrompter() { setPrompter(std::move(m_previous)); }
  ScopedHookedPrompter(const ScopedHookedPrompter&) = delete;
  ScopedHookedPrompter& operator=(const ScopedHookedPrompter&) = delete;
  HookedPrompter* operator->() { return m_prompter; }

private:
  HookedPrompter* m_prompter = nullptr;
  std::unique_ptr<Prompter> m_previous;
};

class HotFolderExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    showPages();
    startHotFolder();
    startAutoExport();
  }
  void TearDown() override {
    exports.SlotCancelBatchExport();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !exports.runningThread(); }, 60000));
  }

  // The Import and Batch Export pages, registered as their hosts register
  // them.
  void showPages() {
    hot = fixture.path("hot");
    out = fixture.path("out");
    ASSERT_TRUE(QDir().mkpath(hot) && QDir().mkpath(out));
    fixture.project->exportSettings().setFormat(3);  // PNG: the pixels compare exactly
    fixture.project->exportSettings().setPrefix(L"Ev_");
    imports.setModel(fixture.model, {DataTypeForegroundLayer, DataTypeApplication});
    exports.setModel(fixture.model, {DataTypeApplication, DataTypeForegroundLayer});
    for (QWidget* page : {static_cast<QWidget*>(&imports), static_cast<QWidget*>(&exports)}) {
      page->resize(330, 800);
      page->show();
    }
  }
  // The hot folder switched on and chosen on the Import page.
  void startHotFolder() {
    const QUuid documentId = fixture.model->document()->id();
    list()->setUsingHotFolder(true);
    fixture.model->notify(Notification(DataTypeForegroundLayer, documentId, DataFieldHotFolderEnabled, true, 1));
    list()->setHotFolderDirectory(hot);
    fixture.model->notify(Notification(DataTypeForegroundLayer, documentId, DataFieldHotFolderDirectory, hot, 1));
  }
  // Auto Export into the folder `out`; every report is kept, and the files
  // written for each photo counted.
  void startAutoExport() {
    prompts->files.push_back(out);
    exports.SlotStartAutoExport();
    ASSERT_TRUE(exports.runningThread());
    QObject::connect(exports.runningThread().get(), &ExportThread::SignalExportCallback, &exports,
                     [this](const QVariant& v) {
                       const auto report = v.value<ExportThread::CallbackData>();
                       reports.push_back(report);
                       if (report.type == ExportThread::TargetWrittenJobDone) ++written[report.id];
                     });
  }

  std::shared_ptr<app::ForegroundImageLayerList> list() const {
    return fixture.project->layerManager()->foregroundLayerList();
  }
  QUuid idOf(const QString& name) const {
    for (const auto& layer : list()->layers())
      if (QFileInfo(layer->path()).fileName() == name) return layer->id();
    return QUuid();
  }
  // Puts a photo into the hot folder whole, as a tether program does.
  void drop(const QString& name, const QByteArray& bytes) {
    const QString staged = fixture.path(name);
    EXPECT_TRUE(app::test::writeFile(staged, bytes));
    EXPECT_TRUE(QFile::rename(staged, QDir(hot).filePath(name)));
  }
  // Drops a photo into the hot folder and waits for its export.
  QUuid dropAndExport(const QString& name, const QByteArray& bytes) {
    drop(name, bytes);
    EXPECT_TRUE(QTest::qWaitFor([&] { return written.value(idOf(name)) == 1; }, 30000)) << name.toStdString();
    return idOf(name);
  }
  QImage exported(const QString& base) const { return QImage(QDir(out).filePath("Ev_" + base + ".png")); }
  // The reports of these types for the photo.
  int reportsFor(const QUuid& id, std::initializer_list<int> types) const {
    int count = 0;
    for (const auto& report : reports) {
      if (report.id == id && std::find(types.begin(), types.end(), report.type) != types.end()) ++count;
    }
    return count;
  }

  ExportFixture fixture{64, 48};
  ScopedHookedPrompter prompts;
  QString hot, out;
  MultipleImport imports{fixture.model, DataTypeForegroundLayer, nullptr};
  MultipleExport exports{fixture.model, nullptr};
  QHash<QUuid, int> written;
  std::vector<ExportThread::CallbackData> reports;
};

}  // namespace mtr::ui::common::test
