/*
 * Drives the panel of export options against a real project and checks both directions: a change
 * in a control must reach the project's settings and be posted to other views, and settings
 * changed elsewhere must show in the controls once the project is announced as opened. Each test
 * builds its own Panel, acts on a control, slot or notification, then reads the settings, the
 * recorded field numbers and the controls' state. The records pile up for the life of a Panel, so
 * the expected field lists cover all that was posted since it was built.
 */
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QValidator>

#include <gtest/gtest.h>

#include "app/project/exportsettings.h"
#include "app/project/project.h"
#include "ui/model/metatypes.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/multipleexportsettingswidget.h"
#include "ui/widgets/cachetype.h"
#include "ui/widgets/spinslider.h"
#include "../model/modeltestsupport.h"
#include "../shell/shelltestsupport.h"

using namespace mtr::ui::common;

namespace {

struct Panel {
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  std::shared_ptr<mtr::app::Project> project;
  std::shared_ptr<MattoraModel> model;
  MultipleExportSettingsWidget widget;
  // Stands in for another view on the same model; it sees what the widget posts, in order.
  test::Recorder<> records{"views", nullptr};

  Panel() {
    registerNotificationMetaTypes();
    int result = -1;
    project = std::make_shared<mtr::app::Project>(&result);
    document->setProject(project);
    model = std::make_shared<MattoraModel>(document);
    widget.setModel(model, {DataTypeApplication, DataTypeForegroundLayer});
    // The recorder joins after the widget has its model, so the lists the tests compare begin with
    // what the test itself sets off.
    records.setModel(model, {DataTypeForegroundLayer});
  }
  // Writes made through this reference go round the widget: nothing is posted and no control
  // changes until a reset or a project notification.
  mtr::app::ExportSettings& settings() { return project->exportSettings(); }
  // Finds a control by object name at any depth. A miss is a non-fatal failure that names the
  // control, and the result is then null.
  template <class T>
  T* child(const char* name) {
    T* found = widget.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QString shownRows() {
    QStringList rows;
    for (const char* row : {"qualityRow", "pngRow", "tiffRow"}) {
      // The panel is never shown, so isVisible() would be false for each row; isHidden() tells
      // only whether the row itself was hidden.
      if (!child<QWidget>(row)->isHidden()) rows << row;
    }
    return rows.join(",");
  }
  QAction* action(const char* button, const QString& text) {
    for (QAction* a : child<QToolButton>(button)->menu()->actions()) {
      if (a->text() == text) return a;
    }
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
  }
  std::vector<int> fields() const {
    std::vector<int> out;
    for (const auto& n : records.records) {
      if (n.type == DataTypeForegroundLayer) out.push_back(n.field);
    }
    return out;
  }
};

// Order matters here. The tests tie 1514 to the format, 1515 to quality, 1531 to the PNG level and
// 1532 to the TIFF compression.
const std::vector<int> kEightFields = {1514, 1515, 1531, 1532, 1516, 1517, 1533, 1534};

}  // namespace

TEST(MultipleExportSettingsWidget, ResetWritesTheDefaultsAndTheControlsFollow) {
  Panel p;
  // The values differ from the defaults, so that the reset has something to undo: format 4 goes
  // back to 3, quality 40 to 100.
  p.settings().setFormat(4);
  p.settings().setQuality(40);
  p.settings().setPngCompressionLevel(7);
  p.settings().setTiffCompressionType(1);
  p.settings().setPrefix(L"pre");
  p.settings().setSuffix(L"post");
  p.settings().setEmbedColorProfile(false);
  p.settings().setPreserveExifData(false);
  p.widget.SlotResetExportSettings();

  EXPECT_EQ(p.fields(), kEightFields);
  // The value must travel as the enum type itself, not as a plain int.
  EXPECT_EQ(p.records.records[0].value.typeName(), QByteArray("mtr::app::ExportFormat"));
  EXPECT_EQ(p.records.records[3].value.typeName(), QByteArray("mtr::app::TiffCompressionType"));
  EXPECT_EQ(p.settings().format(), 3);
  EXPECT_EQ(p.settings().quality(), 100);
  EXPECT_EQ(p.settings().pngCompressionLevel(), 0);
  EXPECT_EQ(p.settings().tiffCompressionType(), 0);
  EXPECT_TRUE(p.settings().prefix().empty());
  EXPECT_TRUE(p.settings().suffix().empty());
  EXPECT_TRUE(p.settings().embedColorProfile());
  EXPECT_TRUE(p.settings().preserveExifData());
  EXPECT_EQ(p.child<QToolButton>("format")->text(), "PNG");
  EXPECT_EQ(p.shownRows(), "pngRow");
  EXPECT_EQ(p.child<SpinSlider>("quality")->value(), 100);
  EXPECT_TRUE(p.child<QCheckBox>("embedProfile")->isChecked());
  EXPECT_TRUE(p.child<QCheckBox>("preserveExif")->isChecked());
  EXPECT_EQ(p.child<QLineEdit>("namePreview")->text(), "<filename>");
}

TEST(MultipleExportSettingsWidget, OnlyTheRowOfTheChosenFormatShows) {
  Panel p;
  struct Case {
    const char* name;
    int format;
    const char* rows;
  };
  const Case cases[] = {{"JPG", 4, "qualityRow"}, {"TIFF", 2, "tiffRow"}, {"PNG", 3, "pngRow"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emits the menu's signal directly, as a pick would, without opening the popup.
    p.child<QToolButton>("format")->menu()->triggered(p.action("format", c.name));
    EXPECT_EQ(p.settings().format(), c.format);
    EXPECT_EQ(p.shownRows(), c.rows);
    EXPECT_EQ(p.child<QToolButton>("format")->text(), c.name);
  }
  // The loop ended on PNG, so the tiffRow is hidden now; the choice is still written.
  p.child<QToolButton>("tiffCompression")->menu()->triggered(p.action("tiffCompression", "LZW"));
  EXPECT_EQ(p.settings().tiffCompressionType(), 1);
  EXPECT_EQ(p.child<QToolButton>("tiffCompression")->text(), "LZW");
}

TEST(MultipleExportSettingsWidget, EverySliderUpdateIsWrittenInterimOnesIncluded) {
  Panel p;
  SpinSlider* quality = p.child<SpinSlider>("quality");
  // The two quality updates carry different cache types, yet both are posted (1515 twice) and the
  // later value, 55, stays.
  emit quality->SignalSliderUpdate(60, CacheType(1001));
  emit quality->SignalSliderUpdate(55, CacheType(1000));
  EXPECT_EQ(p.settings().quality(), 55);
  emit p.child<SpinSlider>("pngLevel")->SignalSliderUpdate(9, CacheType(1001));
  EXPECT_EQ(p.settings().pngCompressionLevel(), 9);
  EXPECT_EQ(p.fields(), (std::vector<int>{1515, 1515, 1531}));
}

TEST(MultipleExportSettingsWidget, PrefixAndSuffixTakeOnlyPlainNameCharacters) {
  Panel p;
  QLineEdit* prefix = p.child<QLineEdit>("prefix");
  const struct {
    QString text;
    bool accepted;
  } cases[] = {{"Smith_2024 (v1).final & co-op", true}, {QString::fromUtf8("Müller Ærø"), true},
               {"a/b", false}, {"c:", false}, {"..\\x", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // validate() takes its arguments by non-const reference, hence the copy. An Intermediate
    // result counts as refused.
    QString text = c.text;
    int position = 0;
    EXPECT_EQ(prefix->validator()->validate(text, position) == QValidator::Acceptable, c.accepted);
  }
  // setText() bypasses the validator and emits textChanged but not editingFinished, so the
  // settings must follow each change of text.
  prefix->setText("A_");
  p.child<QLineEdit>("suffix")->setText("-web");
  EXPECT_EQ(p.settings().prefix(), L"A_");
  EXPECT_EQ(p.settings().suffix(), L"-web");
  EXPECT_EQ(p.child<QLineEdit>("namePreview")->text(), "A_<filename>-web");
}

TEST(MultipleExportSettingsWidget, ASetUpProjectHasItsValuesPostedAndShown) {
  Panel p;
  p.settings().setFormat(2);
  p.settings().setTiffCompressionType(1);
  p.settings().setPrefix(L"x");
  p.settings().setEmbedColorProfile(false);
  // The settings were changed behind the panel's back; this notification makes it read them and
  // post all eight.
  p.model->notify(Notification(DataTypeApplication, p.document->id(), DataFieldProjectOpened));
  EXPECT_EQ(p.fields(), kEightFields);
  EXPECT_EQ(p.shownRows(), "tiffRow");
  EXPECT_EQ(p.child<QToolButton>("tiffCompression")->text(), "LZW");
  EXPECT_EQ(p.child<QLineEdit>("prefix")->text(), "x");
  EXPECT_FALSE(p.child<QCheckBox>("embedProfile")->isChecked());
  EXPECT_EQ(p.settings().format(), 2);  // re-posting writes nothing

  // A project with a format that is no longer written: no row, no choice.
  p.settings().setFormat(0);
  p.model->notify(Notification(DataTypeApplication, p.document->id(), DataFieldProjectOpened));
  // The tiffRow was showing after the first notification, so it has to be taken away again.
  EXPECT_EQ(p.shownRows(), "");
  for (QAction* a : p.child<QToolButton>("format")->menu()->actions()) EXPECT_FALSE(a->isChecked());
}
