/*
 * Removes, clears, imports and lists image layers, checking both what an observer of the model is
 * told and what the project holds afterwards. Fixture ties a blank project, a model over its
 * document and that project's layer manager together, so a change made through the model can be
 * read back from the manager. The witnesses are attached with setModel before the action under
 * test and collect the notifications, which are then compared with the layers by id. The folder
 * listing tests need no model and work on real files in a temporary directory.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "../model/modeltestsupport.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "basetestsupport.h"
#include "ui/base/mediaactions.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;
using mtr::app::ImageLayer;

namespace {

// Notes, at each announced removal, whether the layer was still in the
// document and still had its file.
class RemovalWitness : public Recorder<> {
public:
  // The tag is what puts "w:" before each entry in the log. The log is only pointed to, so the
  // tests declare it before the witness and it is destroyed after it.
  RemovalWitness(QStringList* log, std::shared_ptr<mtr::app::LayerManager> layers)
      : Recorder<>(QStringLiteral("w"), log), m_layers(std::move(layers)) {}
  // The lookup has to happen inside the notification: once the removal has gone through, the
  // document can no longer tell whether the layer was there when it was announced.
  void aboutToRemove(const Notification& n) override {
    Recorder<>::aboutToRemove(n);
    removals.push_back(n);
    const auto image = m_layers->imageLayer(n.id);
    const bool present = image || m_layers->foregroundLayer(n.id);
    // A foreground layer leaves image null, so being found is enough for it; an image layer must
    // also still have a path, which catches a clearing that empties the path before announcing it.
    stillThere.push_back(present && (!image || !image->path().isEmpty()));
  }
  std::vector<Notification> removals;
  std::vector<bool> stillThere;

private:
  std::shared_ptr<mtr::app::LayerManager> m_layers;
};

struct Fixture {
  Fixture() {
    // The project must be in the document before the model is built on it and before the layer
    // manager is fetched, since the manager is the one belonging to this project. The document
    // itself already exists here, because its member initializer runs before the constructor body.
    document->project() = blankProject();
    model = std::make_shared<MattoraModel>(document);
    layers = document->project()->layerManager();
  }
  // Puts the layer straight into the layer manager instead of going through the model, and takes a
  // result of 0 as success. The returned pointer is the same object the manager is given, so tests
  // can compare pointers and read later changes through it.
  std::shared_ptr<ImageLayer> addPlain(const QString& path) {
    auto layer = std::make_shared<ImageLayer>(mtr::app::kPlainImageLayer, QStringLiteral("Layer #1"), path);
    EXPECT_EQ(layers->addImageLayer(layer), 0);
    return layer;
  }
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  std::shared_ptr<MattoraModel> model;
  std::shared_ptr<mtr::app::LayerManager> layers;
};

}  // namespace

TEST(MediaActions, RemovalIsAnnouncedWhileTheLayerStillExists) {
  Fixture f;
  auto photo = addForeground(*f.document->project(), QStringLiteral("/shoot/a.png"));
  auto backdrop = addBackground(*f.document->project(), QStringLiteral("/shoot/bg.png"));
  auto plain = f.addPlain(QStringLiteral("/shoot/logo.png"));
  QStringList log;
  RemovalWitness witness(&log, f.layers);
  witness.setModel(f.model);

  // One layer of each removable kind, paired with the data type that the caller has to name along
  // with the id.
  const struct {
    QUuid id;
    int dataType;
  } cases[] = {{photo->id(), DataTypeForegroundLayer},
               {backdrop->id(), DataTypeBackgroundLayer},
               {plain->id(), DataTypeImageLayer}};
  for (const auto& c : cases) removeImageLayer(f.model, c.id, c.dataType);

  // Stops the test here on a wrong count, as the loop below indexes both vectors up to 2.
  ASSERT_EQ(witness.removals.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(int(witness.removals[i].type), cases[i].dataType);
    EXPECT_EQ(witness.removals[i].id, cases[i].id);
    EXPECT_EQ(int(witness.removals[i].field), int(DataFieldObject));
    EXPECT_FALSE(witness.removals[i].value.isValid());
    EXPECT_EQ(witness.removals[i].state, NotificationModel::kFinal);
    EXPECT_TRUE(witness.stillThere[i]) << i;
  }
  // Each removal runs through its three steps before the next one starts: the fourth entry is
  // already the announcement for the second layer.
  EXPECT_EQ(log.mid(0, 4), (QStringList{QStringLiteral("w:aboutToRemove"), QStringLiteral("w:removed"),
                                        QStringLiteral("w:removeFinished"), QStringLiteral("w:aboutToRemove")}));
  EXPECT_FALSE(f.layers->foregroundLayer(photo->id()));
  EXPECT_FALSE(f.layers->imageLayer(backdrop->id()));
  EXPECT_FALSE(f.layers->imageLayer(plain->id()));
}

// A data type that is not an image layer, an id the project does not know and a null model must
// all be ignored. The empty log shows that no removal was even announced, and the pointer and path
// checks that the layer is untouched.
TEST(MediaActions, OtherDataTypesAndUnknownIdsChangeNothing) {
  Fixture f;
  auto plain = f.addPlain(QStringLiteral("/shoot/logo.png"));
  QStringList log;
  RemovalWitness witness(&log, f.layers);
  witness.setModel(f.model);

  removeImageLayer(f.model, plain->id(), DataTypeMask);
  removeImageLayer(f.model, plain->id(), DataTypeNone);
  clearLayerImage(f.model, QUuid::createUuid());
  removeImageLayer(nullptr, plain->id(), DataTypeImageLayer);
  clearLayerImage(nullptr, plain->id());
  EXPECT_TRUE(log.isEmpty());
  EXPECT_EQ(f.layers->imageLayer(plain->id()), plain);
  EXPECT_EQ(plain->path(), QStringLiteral("/shoot/logo.png"));
}

TEST(MediaActions, ClearingKeepsThePlainLayerWithoutItsImage) {
  Fixture f;
  auto plain = f.addPlain(QStringLiteral("/shoot/logo.png"));
  QStringList log;
  RemovalWitness witness(&log, f.layers);
  witness.setModel(f.model);

  // Clearing is announced as a removal of the layer's id even though the layer itself stays; only
  // its path is emptied, and its name is kept.
  clearLayerImage(f.model, plain->id());
  ASSERT_EQ(witness.removals.size(), 1u);
  EXPECT_EQ(int(witness.removals[0].type), int(DataTypeImageLayer));
  EXPECT_EQ(witness.removals[0].id, plain->id());
  EXPECT_TRUE(witness.stillThere[0]);  // the image was still there when announced
  EXPECT_EQ(f.layers->imageLayer(plain->id()), plain);
  EXPECT_TRUE(plain->path().isEmpty());
  EXPECT_EQ(plain->name(), QStringLiteral("Layer #1"));
}

namespace {

// Keeps every announced insertion with the layer's name as the document
// held it at that moment.
class InsertWitness : public Recorder<> {
public:
  // There is no log for this recorder; tests read the insertions vector instead.
  InsertWitness() : Recorder<>(QStringLiteral("i"), nullptr) {}
  // Copies the notification without calling the base class. Its value carries the layer pointer,
  // which tests unpack with the pointer type that fits the data type.
  void inserted(const Notification& n) override { insertions.push_back(n); }
  std::vector<Notification> insertions;
};

// Writes a one-byte file, making missing folders on the way, and returns the absolute path with
// native separators, the form in which layers and listings hold it. The content is no real
// picture, so the tests that use it rely on names and file types, not on decoding.
QString touchFile(const QString& path) {
  writeFile(path, "x");
  return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

}  // namespace

// Follows one list through several imports, so the counts build on each other: four photos from
// the first call, a fifth from the repeat, a sixth from the new file under the hot folder.
TEST(MediaActions, ImportsFilesAndFoldersAsOftenAsAskedUnlessTheHotFolderFillsTheList) {
  Fixture f;
  QTemporaryDir dir;
  const QString shoot = dir.filePath(QStringLiteral("shoot"));
  const QString b = touchFile(shoot + QStringLiteral("/b.jpg"));
  const QString a = touchFile(shoot + QStringLiteral("/a.tar.png"));
  const QString inner = touchFile(shoot + QStringLiteral("/zz/c.TIF"));
  touchFile(shoot + QStringLiteral("/a.xmp"));  // a folder's other files stay out
  const QString single = touchFile(dir.filePath(QStringLiteral("single.bmp")));
  InsertWitness witness;
  witness.setModel(f.model);

  // The folder is searched with its sub-folders, and the upper-case ".TIF" counts as a picture.
  // The folder's three pictures and the single file give four insertions.
  const QUuid first = importImageFiles(f.model, DataTypeForegroundLayer, {shoot, single});
  // Sub-folders first, then by name; the named file after the folder.
  const QStringList expected{inner, a, b, single};
  ASSERT_EQ(witness.insertions.size(), size_t(expected.size()));
  for (int i = 0; i < expected.size(); ++i) {
    const Notification& n = witness.insertions[size_t(i)];
    EXPECT_EQ(int(n.type), int(DataTypeForegroundLayer));
    const auto layer = n.value.value<mtr::app::ForegroundImageLayerPtr>();
    ASSERT_TRUE(layer);
    EXPECT_EQ(n.id, layer->id());
    // The announced layer and the one in the manager are the same object, so an observer can look
    // the id up as well as use the value.
    EXPECT_EQ(f.layers->foregroundLayer(n.id), layer);
    EXPECT_EQ(layer->path(), expected[i]);
  }
  // The call returns the id of the first layer it inserted, here the one for the file in the
  // sub-folder.
  EXPECT_EQ(first, witness.insertions[0].id);
  // Only the last suffix is dropped for the layer's name: "a.tar.png" becomes "a.tar". Index 1 is
  // that file in the expected order.
  EXPECT_EQ(f.layers->foregroundLayer(witness.insertions[1].id)->name(), QStringLiteral("a.tar"));

  // A photo already in the list comes again as another row (a second look
  // at the same shot)...
  witness.insertions.clear();
  const QUuid again = importImageFiles(f.model, DataTypeForegroundLayer, {single});
  ASSERT_EQ(witness.insertions.size(), 1u);
  EXPECT_EQ(again, witness.insertions[0].id);
  EXPECT_EQ(f.layers->foregroundLayer(again)->path(), single);
  EXPECT_EQ(f.layers->layerCount(mtr::app::kForegroundLayer), 5);
  // ...except while the hot folder fills the list, which holds each file once.
  f.layers->foregroundLayerList()->setUsingHotFolder(true);
  witness.insertions.clear();
  // All four files are already listed, so nothing is inserted and there is no first id to return:
  // the result is the null id.
  EXPECT_TRUE(importImageFiles(f.model, DataTypeForegroundLayer, {single, shoot}).isNull());
  EXPECT_TRUE(witness.insertions.empty());
  EXPECT_EQ(f.layers->layerCount(mtr::app::kForegroundLayer), 5);
  const QString fresh = touchFile(dir.filePath(QStringLiteral("fresh.png")));
  // The known file is skipped without stopping the call; the new one after it is taken, which
  // brings the count from 5 to 6 and gives a valid id.
  EXPECT_FALSE(importImageFiles(f.model, DataTypeForegroundLayer, {single, fresh}).isNull());
  EXPECT_EQ(f.layers->layerCount(mtr::app::kForegroundLayer), 6);
  // Switched off again so that the background imports below run under the ordinary rules.
  f.layers->foregroundLayerList()->setUsingHotFolder(false);
  witness.insertions.clear();

  // A background may come twice.
  const QUuid one = importImageFiles(f.model, DataTypeBackgroundLayer, {single});
  const QUuid two = importImageFiles(f.model, DataTypeBackgroundLayer, {single});
  ASSERT_EQ(witness.insertions.size(), 2u);
  EXPECT_NE(one, two);
  EXPECT_EQ(int(witness.insertions[1].type), int(DataTypeBackgroundLayer));
  // Backgrounds travel as ImageLayerPtr, unlike the photos above, which are unpacked as
  // ForegroundImageLayerPtr.
  EXPECT_EQ(witness.insertions[1].value.value<mtr::app::ImageLayerPtr>(), f.layers->imageLayer(two));
  EXPECT_EQ(f.layers->imageLayer(two)->type(), int(mtr::app::kBackgroundLayer));
}

TEST(MediaActions, NamesAProjectCannotStoreAreHandedBackNotAnnounced) {
  Fixture f;
  QTemporaryDir dir;
  // The control character 0x01 is legal in a file name on disk, so the file can be made and
  // offered like any other.
  const QString bad = touchFile(dir.filePath(QStringLiteral("bad\x01name.jpg")));
  const QString good = touchFile(dir.filePath(QStringLiteral("good.jpg")));
  InsertWitness witness;
  witness.setModel(f.model);
  QStringList refused;
  // The refused file comes first on purpose of the check: the returned id must belong to the first
  // file accepted, not to the first one asked for.
  const QUuid first = importImageFiles(f.model, DataTypeForegroundLayer, {bad, good}, &refused);
  EXPECT_EQ(refused, QStringList{bad});
  ASSERT_EQ(witness.insertions.size(), 1u);
  EXPECT_EQ(first, witness.insertions[0].id);
  EXPECT_EQ(f.layers->layerCount(mtr::app::kForegroundLayer), 1);
}

// Makes the first layer of each kind the one in effect, so plain list order would remove it first
// and the check on the last removal would fail.
TEST(MediaActions, RemovingAllTakesTheLayerInEffectLast) {
  Fixture f;
  auto& project = *f.document->project();
  for (const char* name : {"/shoot/1.png", "/shoot/2.png", "/shoot/3.png"}) addForeground(project, QLatin1String(name));
  for (const char* name : {"/shoot/b1.png", "/shoot/b2.png"}) addBackground(project, QLatin1String(name));
  auto plain = f.addPlain(QStringLiteral("/shoot/logo.png"));
  QStringList log;
  RemovalWitness witness(&log, f.layers);
  witness.setModel(f.model);

  // The first of each kind in list order is in effect: removed in order, it
  // would go first.
  const QUuid photoInEffect = f.layers->foregroundLayerList()->begin()->first;
  QUuid backgroundInEffect;
  // The image layer list holds backgrounds and plain layers together, so the first background has
  // to be picked out by type.
  for (const auto& layer : f.layers->imageLayerList()->layers())
    if (layer->type() == mtr::app::kBackgroundLayer && backgroundInEffect.isNull()) backgroundInEffect = layer->id();
  f.layers->setCurrentForegroundId(photoInEffect);
  f.layers->imageLayerList()->setGlobalBackgroundId(backgroundInEffect);

  removeAllImageLayers(f.model, DataTypeForegroundLayer);
  ASSERT_EQ(witness.removals.size(), 3u);
  EXPECT_EQ(witness.removals.back().id, photoInEffect);
  EXPECT_EQ(f.layers->layerCount(mtr::app::kForegroundLayer), 0);

  witness.removals.clear();
  removeAllImageLayers(f.model, DataTypeBackgroundLayer);
  ASSERT_EQ(witness.removals.size(), 2u);
  EXPECT_EQ(witness.removals.back().id, backgroundInEffect);
  EXPECT_EQ(int(witness.removals.back().type), int(DataTypeBackgroundLayer));
  EXPECT_EQ(f.layers->layerCount(mtr::app::kBackgroundLayer), 0);
  // The plain layer shares its list with the backgrounds and must survive their removal.
  EXPECT_EQ(f.layers->imageLayer(plain->id()), plain);
}

// A name that is not valid UTF-8 (a Latin-1 "café.jpg") cannot be opened
// through a QString, and one holding a newline cannot be stored in a project:
// each is named with its reason, never left out silently.
TEST(MediaActions, ReportsTheHotFolderFilesItCannotTake) {
  QTemporaryDir dir;
  const QString good = touchFile(dir.filePath(QStringLiteral("good.jpg")));
  // Built as bytes from the start: 0xE9 followed by "." is no valid UTF-8 sequence, and a detour
  // through QString would not keep it.
  const QByteArray latin1 = QFile::encodeName(dir.path()) + QByteArray("/caf\xE9.jpg");
  {
    // The system call takes the bytes as they are, so the file gets exactly this name.
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  touchFile(dir.filePath(QStringLiteral("two\nlines.png")));

  QStringList files;
  QStringList leftOut;
  // Usable files go to the first list, and a line for each file that cannot be taken goes to the
  // second.
  listSupportedImageFiles(dir.path(), files, &leftOut);
  EXPECT_EQ(files, QStringList{good});
  ASSERT_EQ(leftOut.size(), 2) << leftOut.join(QLatin1Char('|')).toStdString();
  // The order of the directory listing is not relied on; sorted, "caf..." comes before "two...",
  // which fixes the two indexes below.
  leftOut.sort();
  EXPECT_TRUE(leftOut[0].startsWith(QStringLiteral("caf"))) << leftOut[0].toStdString();
  EXPECT_TRUE(leftOut[0].contains(QStringLiteral("UTF-8"))) << leftOut[0].toStdString();
  EXPECT_TRUE(leftOut[1].startsWith(QStringLiteral("two"))) << leftOut[1].toStdString();
  EXPECT_TRUE(leftOut[1].contains(QStringLiteral("project file"))) << leftOut[1].toStdString();
  // QTemporaryDir cannot remove what it cannot name.
  ::unlink(latin1.constData());
}

TEST(MediaActions, ListsTheHotFolderImagesOnly) {
  QTemporaryDir dir;
  const QString a = touchFile(dir.filePath(QStringLiteral("a.JPG")));
  const QString t = touchFile(dir.filePath(QStringLiteral("scan.tga")));
  touchFile(dir.filePath(QStringLiteral("notes.txt")));
  // Makes "inner.png" a directory. Neither it nor the picture inside may be listed: unlike the
  // import above, this listing stays in the one folder.
  touchFile(dir.filePath(QStringLiteral("inner.png/deep.png")));  // a folder named like a picture
  // The link has a picture's name and points to a real one, yet it is missing from the expected
  // list.
  ASSERT_TRUE(QFile::link(a, dir.filePath(QStringLiteral("link.png"))));

  // The entry already there must survive, since the listing adds to the list it is given. After
  // sorting it comes last, because the absolute paths start with "/".
  QStringList files{QStringLiteral("kept")};
  listSupportedImageFiles(dir.path(), files);
  files.sort();
  EXPECT_EQ(files, (QStringList{a, t, QStringLiteral("kept")}));

  QStringList none;
  // An empty path and a folder that does not exist both leave the list as it was.
  listSupportedImageFiles(QString(), none);
  listSupportedImageFiles(dir.filePath(QStringLiteral("missing")), none);
  EXPECT_TRUE(none.isEmpty());
}
