// The file dialog of an import page's "+ Import" on screen: its file names
// must read against the dialog's own background, whatever style the page
// around the button carries.

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QStyle>
#include <QTimer>

#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/media/multipleimport.h"
#include "ui/widgets/buttonpopupmenu.h"
#include "medialisttestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

double importDialogLuminance(const QColor& colour) {
  return 0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
}

// What the dialog showed: its picture, and of its file view the background
// and the text pixel farthest from it within the first name.
struct ImportDialogLook {
  bool seen = false;
  QImage dialog;
  QColor background;
  QColor text;
};

// Waits (on the event loop the dialog runs) until the file view lists the
// folder, measures it and closes the dialog.
void measureImportDialogWhenShown(ImportDialogLook& look, const QString& folder) {
  auto* poll = new QTimer(qApp);
  auto* elapsed = new QElapsedTimer;
  elapsed->start();
  QObject::connect(poll, &QTimer::timeout, poll, [=, &look]() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    const bool late = elapsed->elapsed() > 20000;
    if (!dialog && !late) return;
    if (dialog) {
      QAbstractItemView* view = nullptr;
      for (const char* name : {"listView", "treeView"}) {
        auto* candidate = dialog->findChild<QAbstractItemView*>(QLatin1String(name));
        if (candidate && candidate->isVisible()) view = candidate;
      }
      const QModelIndex first = view && view->model() ? view->model()->index(0, 0, view->rootIndex()) : QModelIndex();
      // Listed and laid out: the first row has its name and a place on screen.
      const bool listed = first.isValid() && QDir(dialog->directory()) == QDir(folder) &&
                          !first.data().toString().isEmpty() && view->visualRect(first).isValid();
      if (!listed && !late) return;
      if (listed) {
        QCoreApplication::processEvents();
        const QImage picture = view->viewport()->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        const QColor background = picture.pixelColor(picture.width() - 3, picture.height() - 3);
        // The row is painted once its icon or name stands out anywhere; until
        // then (a loaded machine) look again.
        const QRect row = QRect(view->visualRect(first).topLeft() * ratio, view->visualRect(first).size() * ratio) &
                          picture.rect();
        bool painted = false;
        for (int y = row.top(); y <= row.bottom() && !painted; ++y) {
          for (int x = row.left(); x <= row.right() && !painted; ++x) {
            painted = picture.pixelColor(x, y) != background;
          }
        }
        if (!painted && !late) return;
        look.seen = true;
        look.dialog = dialog->grab().toImage();
        look.background = background;
        QRect name = view->visualRect(first);
        // The name only: past the file's icon and its margins.
        const int icon = view->iconSize().isValid() ? view->iconSize().width()
                                                    : view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
        name.setLeft(name.left() + icon + 12);
        name = QRect(name.topLeft() * ratio, name.size() * ratio) & picture.rect();
        look.text = look.background;
        for (int y = name.top(); y <= name.bottom(); ++y) {
          for (int x = name.left(); x <= name.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(importDialogLuminance(c) - importDialogLuminance(look.background)) >
                std::abs(importDialogLuminance(look.text) - importDialogLuminance(look.background))) {
              look.text = c;
            }
          }
        }
      }
      dialog->reject();
    }
    poll->stop();
    poll->deleteLater();
    delete elapsed;
  });
  poll->start(50);
}

class ImportDialogOnScreen : public test::MediaListTest {
protected:
  void SetUp() override {
    MediaListTest::SetUp();
    foregrounds.reset();
    backgrounds.reset();
    qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
    scripted = setPrompter(std::make_unique<WidgetPrompter>());
  }
  void TearDown() override {
    setPrompter(std::move(scripted));
    qApp->setStyleSheet(QString());
    MediaListTest::TearDown();
  }

  std::unique_ptr<Prompter> scripted;
};

TEST_F(ImportDialogOnScreen, FileNamesReadOnBothImportPages) {
  QDir(folder.path()).mkdir("photos");
  const QString photos = folder.filePath("photos");
  portrait("photos/anna_green_01.png", {300, 200}, {40, 190, 70}, {200, 150, 120});
  portrait("photos/bert_green_02.png", {200, 300}, {50, 200, 80}, {90, 60, 40});
  for (const DataType type : {DataTypeForegroundLayer, DataTypeBackgroundLayer}) {
    SCOPED_TRACE(int(type));
    MultipleImport page(model, type, nullptr);
    page.setModel(model, {type, DataTypeApplication});
    page.resize(340, 760);
    page.show();
    ImportDialogLook look;
    measureImportDialogWhenShown(look, photos);
    // As the button's menu does: the chosen start folder.
    emit page.importButton()->SignalPopupMenuItemChosen(photos);
    ASSERT_TRUE(look.seen);
    look.dialog.save(QDir::current().filePath(
        QStringLiteral("importdialog_%1.png").arg(type == DataTypeForegroundLayer ? "foreground" : "background")));
    EXPECT_GT(std::abs(importDialogLuminance(look.text) - importDialogLuminance(look.background)), 0.45)
        << look.text.name().toStdString() << " on " << look.background.name().toStdString();
    page.setModel(nullptr);
  }
}

}  // namespace
