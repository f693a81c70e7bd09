// The Export command's save dialog over the real main window on an X server,
// under the application's style sheet: its "Files of type" list must read as
// text on its background, not open as a solid bar. The picture of the open
// list stays in the build folder for a look by eye.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/project/project.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/exportcommands.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/startup.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::MainAppWindow;

namespace {

struct TypeListShot {
  QImage picture;
  QRect firstItem;  // in the picture's pixels
  QString firstText;
  bool seen = false;
};

double typeListShotLuminance(const QColor& colour) {
  return 0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
}

// Opens the type list of the save dialog being shown, takes what the X
// server shows of it, then closes the list and cancels the dialog.
void shootTypeListWhenShown(TypeListShot& shot, const QString& file) {
  QTimer::singleShot(0, [&shot, file] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      shootTypeListWhenShown(shot, file);
      return;
    }
    if (!QTest::qWaitForWindowExposed(dialog)) return;
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (!types) {
      dialog->reject();
      return;
    }
    types->showPopup();
    QAbstractItemView* list = types->view();
    QWidget* popup = list->window();
    if (QTest::qWaitForWindowExposed(popup)) {
      QCoreApplication::processEvents();
      shot.seen = true;
      // What the X server shows, not what the widget would paint into a
      // picture of its own.
      const QRect global(popup->mapToGlobal(QPoint(0, 0)), popup->size());
      shot.picture =
          popup->screen()->grabWindow(0, global.x(), global.y(), global.width(), global.height()).toImage();
      shot.picture.save(QDir(QStringLiteral(MATTORA_BUILD_DIR)).filePath(file), "PNG");
      const QModelIndex first = list->model()->index(0, types->modelColumn());
      shot.firstText = first.data().toString();
      const QRect item = list->visualRect(first);
      const qreal ratio = shot.picture.devicePixelRatio();
      const QPoint at = list->viewport()->mapTo(popup, item.topLeft()) * ratio;
      shot.firstItem = QRect(at, item.size() * ratio) & shot.picture.rect();
    }
    types->hidePopup();
    dialog->reject();
  });
}

}  // namespace

TEST(ExportDialogOnScreen, TheFilesOfTypeListShowsItsTextOnItsBackground) {
  qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
  std::unique_ptr<Prompter> previous = setPrompter(nullptr);
  auto document = std::make_shared<MtrDocument>();
  document->setShortcutsController(std::make_shared<ShortcutsController>());
  auto dashboard = std::make_shared<MtrDashboard>(document);
  // A new project exports in the format last chosen, which the list offers
  // first: PNG, as for a new user, whatever an earlier test chose.
  Settings::setExportFormat(3);
  ASSERT_EQ(createStartupProject(*document, app::kOpenProjectFile, QString()), 0);
  auto window = std::make_unique<MainAppWindow>(document, dashboard, QString());
  document->setMainWindow(window.get());
  MtrApplication::makeFileMenu(document, window.get());
  ui::connectFileMenu(window.get());
  window->resize(1280, 800);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  MainAppWindow::setExportCanvas(&exportCanvas);

  TypeListShot shot;
  shootTypeListWhenShown(shot, QStringLiteral("exportdialog-types.png"));
  window->SlotExportCanvas();

  window->close();
  MtrApplication::makeFileMenu(nullptr, nullptr);
  MainAppWindow::setExportCanvas(nullptr);
  setPrompter(std::move(previous));
  qApp->setStyleSheet(QString());

  ASSERT_TRUE(shot.seen);
  EXPECT_EQ(shot.firstText, QStringLiteral("*.png"));
  ASSERT_FALSE(shot.firstItem.isEmpty());
  // The item's background is its commonest colour; its text the pixel that
  // differs most from it.
  QHash<QRgb, int> counts;
  for (int y = shot.firstItem.top(); y <= shot.firstItem.bottom(); ++y) {
    for (int x = shot.firstItem.left(); x <= shot.firstItem.right(); ++x) ++counts[shot.picture.pixel(x, y)];
  }
  QRgb background = 0;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  }
  double strongest = 0.0;
  QColor stroke(background);
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    const double difference =
        qAbs(typeListShotLuminance(QColor(it.key())) - typeListShotLuminance(QColor(background)));
    if (difference > strongest) {
      strongest = difference;
      stroke = QColor(it.key());
    }
  }
  EXPECT_GT(strongest, 0.45) << stroke.name().toStdString() << " on " << QColor(background).name().toStdString();
}
