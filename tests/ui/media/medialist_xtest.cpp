// The photo lists on screen: a few photos in the icon and the list view, one
// current, one selected, one whose file is missing, written as pictures to
// the build folder for a look.

#include <QDir>
#include <QLabel>

#include "ui/widgets/textentry.h"
#include "medialisttestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

using MediaListOnScreen = test::MediaListTest;

TEST_F(MediaListOnScreen, IconAndListViews) {
  const auto anna = addForeground("anna_green_01", portrait("anna_green_01.jpg", {1200, 800}, {40, 190, 70}, {200, 150, 120}));
  const auto bert = addForeground("bert_blue_02", portrait("bert_blue_02.png", {600, 900}, {40, 90, 210}, {90, 60, 40}));
  const auto cleo = addForeground("cleo_green_03", portrait("cleo_green_03.bmp", {800, 800}, {60, 200, 90}, {230, 220, 210}));
  const auto lost = addForeground("lost_photo", folder.filePath("lost_photo.jpg"));
  bert->setBatched(true);
  cleo->setUnique(true);
  foregrounds->resize(340, 330);
  foregrounds->show();
  settle();
  ASSERT_EQ(layers->currentForegroundId(), anna->id());
  model->notify(Notification(DataTypeForegroundLayer, bert->id(), DataFieldBatched, true, 1));
  model->notify(Notification(DataTypeForegroundLayer, cleo->id(), DataFieldUniqueSettings, true, 1));
  foregrounds->selectItem(bert->id());
  QCoreApplication::processEvents();

  const QString icons = QDir::current().filePath(QStringLiteral("medialist_icons.png"));
  EXPECT_TRUE(foregrounds->grab().save(icons));
  // The rows sit where their items are and the picture shows the size.
  auto* row = foregrounds->rowForId(anna->id());
  EXPECT_EQ(row->geometry().top(), foregrounds->visualItemRect(foregrounds->itemForId(anna->id())).top());
  EXPECT_EQ(static_cast<QLabel*>(row->sizeLabel())->text(), "1200 x 800 pixels");
  EXPECT_EQ(static_cast<QLabel*>(foregrounds->rowForId(lost->id())->sizeLabel())->text(), "Error: File not found");

  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldListViewType,
                             QVariant::fromValue(app::kListView), 1));
  QCoreApplication::processEvents();
  const QString list = QDir::current().filePath(QStringLiteral("medialist_list.png"));
  EXPECT_TRUE(foregrounds->grab().save(list));
  EXPECT_EQ(row->height(), 22);

  // A name being edited, in the icon view.
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldListViewType,
                             QVariant::fromValue(app::kIconView), 1));
  auto* cleoRow = foregrounds->rowForId(cleo->id());
  foregrounds->activateWindow();
  cleoRow->startEdit();
  QCoreApplication::processEvents();
  const QImage editing = foregrounds->grab().toImage();
  EXPECT_TRUE(editing.save(QDir::current().filePath(QStringLiteral("medialist_editing.png"))));

  // The parts' colours, read from the picture: the editor's grey field, the
  // white name and the caption's white at half strength over the row's grey.
  const auto brightest = [](const QImage& picture, const QRect& area) {
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) most = std::max(most, qRed(picture.pixel(x, y)));
    return most;
  };
  const auto inList = [this](QWidget* part) {
    return QRect(part->mapTo(foregrounds.get(), QPoint(0, 0)), part->size());
  };
  InLineEdit* editor = cleoRow->nameEditor();
  const QRect field = inList(editor);
  EXPECT_EQ(QColor(editing.pixel(field.right() - 3, field.center().y())), QColor(64, 64, 64));
  cleoRow->cancelEdit();
  QCoreApplication::processEvents();
  const QImage read = foregrounds->grab().toImage();
  EXPECT_EQ(QColor(read.pixel(field.right() - 3, field.center().y())), QColor(26, 26, 26));
  EXPECT_EQ(brightest(read, inList(row->nameEditor())), 255);
  const int caption = brightest(read, inList(cleoRow->sizeLabel()));
  EXPECT_GE(caption, 135);
  EXPECT_LE(caption, 145);
}

}  // namespace
