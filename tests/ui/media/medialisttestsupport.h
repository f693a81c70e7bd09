#pragma once

// A document with its model and the two Import lists registered as their
// hosts register them, small photos made on disk, and a recorder of every
// record the lists post.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/resourcebundles.h"
#include "ui/base/theme.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

namespace mtr::ui::common::test {

// How long thumbnails and decoded photos may take to arrive before a test
// gives them up as never coming: far beyond what a loaded machine takes.
inline constexpr int kArrivalWaitMs = 60000;

class MediaListTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath("config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath("cache")));
    // The settings file stays where the process first found it, whatever
    // the folders say now: each test starts from no settings at all, not
    // from the recent folders an earlier test's imports left there.
    QSettings store(QSettings::IniFormat, QSettings::UserScope, organizationName(), settingsApplicationName());
    store.clear();
    store.sync();
    app::initDocumentResources();
    registerResourceBundles();
    auto owned = std::make_unique<ScriptedPrompter>();
    prompts = owned.get();
    previousPrompter = setPrompter(std::move(owned));
    int result = -1;
    document->setProject(std::make_shared<app::Project>(&result));
    ASSERT_EQ(result, 0);
    project = document->project();
    layers = project->layerManager();
    model = std::make_shared<MattoraModel>(document);
    foregrounds = std::make_unique<MediaTreeWidget>(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetImport);
    backgrounds = std::make_unique<MediaTreeWidget>(model, DataTypeBackgroundLayer, MediaTreeWidget::kToolsetImport);
    foregrounds->setModel(model, {DataTypeForegroundLayer});
    backgrounds->setModel(model, {DataTypeBackgroundLayer});
    foregrounds->resize(320, 400);
    backgrounds->resize(320, 400);
    heard.setModel(model, {DataTypeApplication, DataTypeForegroundLayer, DataTypeBackgroundLayer, DataTypeDocument});
  }

  void TearDown() override {
    foregrounds.reset();
    backgrounds.reset();
    setPrompter(std::move(previousPrompter));
  }

  // A PNG of the given size and colour in the temporary folder.
  QString photo(const QString& name, QSize size = QSize(64, 48), QColor color = QColor(40, 180, 60)) {
    const QString path = folder.filePath(name);
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }

  // A photo with a light backdrop and a darker subject, so that thumbnails
  // can be told apart on screen.
  QString portrait(const QString& name, QSize size, QColor backdrop, QColor subject) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(backdrop);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(subject);
    painter.drawEllipse(QRectF(size.width() * 0.35, size.height() * 0.15, size.width() * 0.3, size.height() * 0.3));
    painter.drawRoundedRect(QRectF(size.width() * 0.25, size.height() * 0.5, size.width() * 0.5, size.height() * 0.5),
                            20, 20);
    painter.end();
    const QString path = folder.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
  }

  // Adds a photo to the document and announces it as the import does.
  app::ForegroundImageLayerPtr addForeground(const QString& name, const QString& path = QString()) {
    auto layer = std::make_shared<app::ForegroundImageLayer>(name, path.isEmpty() ? photo(name + ".png") : path);
    EXPECT_EQ(layers->addForegroundLayer(layer), 0);
    names.insert(layer->id(), name);
    model->notifyInserted(
        Notification(DataTypeForegroundLayer, layer->id(), DataFieldObject, QVariant::fromValue(layer), 1));
    return layer;
  }

  app::ImageLayerPtr addBackground(const QString& name, const QString& path = QString()) {
    auto layer =
        std::make_shared<app::ImageLayer>(app::kBackgroundLayer, name, path.isEmpty() ? photo(name + ".png") : path);
    EXPECT_EQ(layers->addImageLayer(layer), 0);
    names.insert(layer->id(), name);
    model->notifyInserted(
        Notification(DataTypeBackgroundLayer, layer->id(), DataFieldObject, QVariant::fromValue(layer), 1));
    return layer;
  }

  // Lets every requested thumbnail and decoded image arrive.
  void settle() const {
    QElapsedTimer timer;
    timer.start();
    while (busy() && timer.elapsed() < kArrivalWaitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(busy()) << "thumbnails or images still missing";
  }

  bool busy() const {
    std::vector<const MediaTreeWidget*> trees = watched;
    if (foregrounds) trees.push_back(foregrounds.get());
    if (backgrounds) trees.push_back(backgrounds.get());
    for (const MediaTreeWidget* tree : trees) {
      if (loading(*tree) || tree->isDecoding()) return true;
    }
    return false;
  }

  static bool loading(const MediaTreeWidget& tree) {
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
      const auto* row = tree.rowForId(static_cast<TreeWidgetItem*>(tree.topLevelItem(i))->id());
      if (row && row->isLoading()) return true;
    }
    return false;
  }

  // The records heard, as "type:field" with the layer's name (or "doc")
  // standing for the id; only the fields in `fields` when it is not empty.
  // Waits for the lists' work first unless `now` is set.
  QStringList heardRecords(const QList<int>& fields = {}, bool now = false) const {
    if (!now) settle();
    QStringList result;
    for (const Notification& n : heard.records) {
      if (!fields.isEmpty() && !fields.contains(int(n.field))) continue;
      result << QStringLiteral("%1:%2:%3").arg(int(n.type)).arg(int(n.field)).arg(nameOf(n.id));
    }
    return result;
  }

  QString nameOf(const QUuid& id) const {
    if (id == document->id()) return QStringLiteral("doc");
    if (const auto fg = layers->foregroundLayer(id)) return fg->name();
    if (const auto bg = layers->imageLayer(id)) return bg->name();
    if (names.contains(id)) return names.value(id);  // removed meanwhile
    return id.isNull() ? QStringLiteral("null") : QStringLiteral("?");
  }

  // The last record of a field.
  Notification last(int field) const {
    settle();
    for (auto it = heard.records.rbegin(); it != heard.records.rend(); ++it) {
      if (int(it->field) == field) return *it;
    }
    return Notification();
  }

  // The rows' names from top to bottom.
  static QStringList order(const MediaTreeWidget& tree) {
    QStringList names;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
      names << static_cast<TreeWidgetItem*>(tree.topLevelItem(i))->name();
    }
    return names;
  }

  QTemporaryDir folder;
  ScriptedPrompter* prompts = nullptr;
  std::unique_ptr<Prompter> previousPrompter;
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  std::shared_ptr<app::Project> project;
  std::shared_ptr<app::LayerManager> layers;
  std::shared_ptr<MattoraModel> model;
  std::unique_ptr<MediaTreeWidget> foregrounds;
  std::unique_ptr<MediaTreeWidget> backgrounds;
  QHash<QUuid, QString> names;
  // Lists besides the two above whose work settle() waits for.
  std::vector<const MediaTreeWidget*> watched;
  Recorder<> heard{QStringLiteral("heard"), nullptr};
};

}  // namespace mtr::ui::common::test
