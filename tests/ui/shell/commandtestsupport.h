#pragma once

// The main window's command tests' fixture: a document with shortcuts, its
// panel factory, and one log of what the window posts to either model.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/settings.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/startup.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

namespace mtr::ui::common::test {


// On 1204 the Canvas panel re-applies the document's canvas: its orientation
// and its preset each set the size, and the overlay follows each time. After
// the canvas settings the canvas scene fits the new canvas into the view and
// asks for a full render.
inline const char* const kReplacementOrder =
    "1200/1107 1200/1101 1100/1205 1100/1207 1100/1204 1109/1305 1109/1308 1109/1305 1109/1308 1200/1103 1109/1300 "
    "1109/1311 1109/1306 1109/1309 1109/1316";

inline void writeCommandPicture(const QString& path, Qt::GlobalColor colour) {
  QImage picture(QSize(40, 30), QImage::Format_RGB32);
  picture.fill(colour);
  ASSERT_TRUE(picture.save(path, "PNG"));
}

// Writes a project file with one photo in it, made apart from the window's
// document.
inline void writeProject(const QString& path, const QString& photoName = "portrait") {
  MtrDocument other;
  ASSERT_EQ(createStartupProject(other, app::kOpenProjectFile, QString()), 0);
  other.project()->layerManager()->addForegroundLayer(
      std::make_shared<app::ForegroundImageLayer>(photoName, "/photos/" + photoName + ".jpg"));
  ASSERT_EQ(other.project()->save(path, "6.0.0024", false, "6.0"), 0);
}

inline QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A document with shortcuts, its panel factory, and one log of what the
// window posts to either model, in the order it posts it.
class CommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    document = std::make_shared<MtrDocument>();
    document->setShortcutsController(std::make_shared<ShortcutsController>());
    dashboard = std::make_shared<MtrDashboard>(document);
    applicationRecords.setModel(dashboard->model(), {DataTypeApplication, DataTypeDocument});
    applicationRecords.onNotified = [this](const Notification& n) { log(n); };
    windowRecords.onNotified = [this](const Notification& n) { log(n); };
    Settings::setStringListValue("MRU", "Project", {});
  }
  void TearDown() override {
    MtrApplication::makeFileMenu(nullptr, nullptr);
    MainAppWindow::setExportToImageEditor(nullptr);
    MainAppWindow::setOptionsDialogFactory(nullptr);
    MainAppWindow::setScreenAnnouncer(nullptr);
  }

  std::unique_ptr<MainAppWindow> makeWindow(int mode, const QString& path, const QString& startPath) {
    EXPECT_EQ(createStartupProject(*document, mode, path), 0);
    auto window = std::make_unique<MainAppWindow>(document, dashboard, startPath);
    windowRecords.setModel(window->windowSystemModel(), {DataTypeWindowSystem});
    order.clear();
    return window;
  }

  void log(const Notification& n) {
    order << QString::number(n.type) + "/" + QString::number(n.field);
    if (onRecord) onRecord(n);
  }

  void changeProject() {
    document->project()->layerManager()->addForegroundLayer(
        std::make_shared<app::ForegroundImageLayer>("bride", "/photos/bride.jpg"));
  }

  QTemporaryDir folder;
  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MtrDashboard> dashboard;
  Recorder<> applicationRecords{"application", nullptr};
  Recorder<> windowRecords{"window", nullptr};
  QStringList order;
  std::function<void(const Notification&)> onRecord;
  ScopedPrompter prompts;
};

}  // namespace mtr::ui::common::test
