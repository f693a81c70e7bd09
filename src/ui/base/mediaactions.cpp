#include "ui/base/mediaactions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include "app/files/storedpaths.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/model/projectmetatypes.h"

namespace mtr::ui::common {

namespace {

std::shared_ptr<app::LayerManager> layerManagerOf(const std::shared_ptr<MattoraModel>& model) {
  if (!model) return {};
  const auto project = model->project();
  return project ? project->layerManager() : nullptr;
}

void postRemoved(const std::shared_ptr<MattoraModel>& model, int dataType, const QUuid& id) {
  model->notifyRemoved(Notification(DataType(dataType), id, DataFieldObject, QVariant(), NotificationModel::kFinal));
}

void postInserted(const std::shared_ptr<MattoraModel>& model, int dataType, const QUuid& id, QVariant layer) {
  model->notifyInserted(
      Notification(DataType(dataType), id, DataFieldObject, std::move(layer), NotificationModel::kFinal));
}

// Reports whether the layer went in; a name the project cannot store is
// handed back to the caller, anything else only logged.
bool added(int result, const QString& path, QStringList* refused) {
  if (result == 0) return true;
  if (result == app::kMtUnstorableFileName) {
    if (refused) refused->append(path);
  } else {
    qDebug() << "Importing" << path << "failed with" << result;
  }
  return false;
}

// Calls `visit` with the name of each entry of a folder (bytes, no "." or
// ".."); false when the folder cannot be read. `visit` returns false to stop.
template <class Visit>
bool forEachEntryName(const QByteArray& folder, Visit visit) {
  DIR* stream = ::opendir(folder.constData());
  if (!stream) return false;
  bool whole = true;
  for (;;) {
    // A read that fails part way (a network share that stops answering)
    // ends the walk as the end of the folder does; only errno tells.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (!entry) {
      whole = errno == 0;
      break;
    }
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!visit(name)) break;
  }
  ::closedir(stream);
  return whole;
}

// QDir leaves out the entries whose names are not UTF-8 text, so a folder's
// listing alone would lose them without a word: its pictures and
// sub-folders of that kind are appended to `refused`.
void refuseNonUtf8Entries(const QString& folder, QStringList& refused) {
  const QByteArray base = QFile::encodeName(QDir(folder).absolutePath());
  forEachEntryName(base, [&](const QByteArray& name) {
    if (isUtf8FileName(name)) return true;
    const QByteArray full = base + '/' + name;
    struct stat status {};
    if (::lstat(full.constData(), &status) != 0) return true;
    if (S_ISDIR(status.st_mode) || (S_ISREG(status.st_mode) && isImageFile(QString::fromLatin1(name))))
      refused.append(QDir::toNativeSeparators(QFile::decodeName(full)));
    return true;
  });
}

// `together`, when given, takes the new layers' ids in place of their
// insertion records, for the caller to announce as one group.
QUuid importPath(const std::shared_ptr<MattoraModel>& model, app::LayerManager& layers, bool foreground,
                 const QString& path, QStringList* refused, QList<QUuid>* together) {
  // Checked first: such a path names no file, and would become a photo
  // whose file is missing.
  if (findNonUtf8Name(path)) {
    if (refused) refused->append(path);
    return {};
  }
  const QFileInfo info(path);
  if (info.isDir()) {
    QUuid first;
    const QFileInfoList entries = QDir(path).entryInfoList(
        {QStringLiteral("*")}, QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
        QDir::Name | QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
      // Only the pictures of a folder: a camera folder also holds sidecar
      // and raw files, which would only become rows that cannot be shown.
      if (!entry.isDir() && !isImageFile(entry.fileName())) continue;
      const QUuid id = importPath(model, layers, foreground, entry.absoluteFilePath(), refused, together);
      if (first.isNull()) first = id;
    }
    if (refused) refuseNonUtf8Entries(path, *refused);
    return first;
  }
  const QString native = QDir::toNativeSeparators(info.absoluteFilePath());
  if (foreground) {
    // The hot folder keeps one row per file it has seen; otherwise the same
    // photo may be imported again, for a second treatment of one shot.
    const auto list = layers.foregroundLayerList();
    if (list->isUsingHotFolder() && list->containsPath(native)) return {};
    auto layer = std::make_shared<app::ForegroundImageLayer>(info.completeBaseName(), native);
    if (!added(layers.addForegroundLayer(layer), native, refused)) return {};
    if (together) {
      together->append(layer->id());
    } else {
      postInserted(model, DataTypeForegroundLayer, layer->id(),
                   QVariant::fromValue(app::ForegroundImageLayerPtr(layer)));
    }
    return layer->id();
  }
  auto layer = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, info.completeBaseName(), native);
  if (!added(layers.addImageLayer(layer), native, refused)) return {};
  if (together) {
    together->append(layer->id());
  } else {
    postInserted(model, DataTypeBackgroundLayer, layer->id(), QVariant::fromValue(app::ImageLayerPtr(layer)));
  }
  return layer->id();
}

}  // namespace

void removeImageLayer(const std::shared_ptr<MattoraModel>& model, const QUuid& id, int dataType) {
  const auto layers = layerManagerOf(model);
  if (!layers) return;
  switch (dataType) {
    case DataTypeForegroundLayer:
      postRemoved(model, dataType, id);
      layers->removeForegroundLayer(id);
      break;
    case DataTypeBackgroundLayer:
    case DataTypeOverlayLayer:
    case DataTypeImageLayer:
      postRemoved(model, dataType, id);
      layers->removeImageLayer(id);
      break;
    default:
      break;
  }
}

void clearLayerImage(const std::shared_ptr<MattoraModel>& model, const QUuid& id) {
  const auto layers = layerManagerOf(model);
  if (!layers) return;
  const auto layer = layers->imageLayer(id);
  if (!layer) return;
  postRemoved(model, DataTypeImageLayer, id);
  layer->clearImage();
}

QUuid importImageFiles(const std::shared_ptr<MattoraModel>& model, int dataType, const QStringList& paths,
                       QStringList* refused) {
  const auto layers = layerManagerOf(model);
  if (!layers) return {};
  QUuid first;
  for (const QString& path : paths) {
    const QUuid id = importPath(model, *layers, dataType == DataTypeForegroundLayer, QDir::toNativeSeparators(path),
                                refused, nullptr);
    if (first.isNull()) first = id;
  }
  return first;
}

QList<QUuid> importImageFilesTogether(const std::shared_ptr<MattoraModel>& model, int dataType,
                                      const QStringList& paths, QStringList* refused) {
  const auto layers = layerManagerOf(model);
  if (!layers) return {};
  const bool foreground = dataType == DataTypeForegroundLayer;
  QList<QUuid> ids;
  for (const QString& path : paths) {
    importPath(model, *layers, foreground, QDir::toNativeSeparators(path), refused, &ids);
  }
  if (ids.isEmpty()) return ids;
  NotificationGroup group;
  group.type = foreground ? DataTypeForegroundLayer : DataTypeBackgroundLayer;
  group.id = model->document() ? model->document()->id() : QUuid();
  group.ids.insert(GroupInserted, ids);
  model->notifyGroup(std::move(group));
  return ids;
}

void removeAllImageLayers(const std::shared_ptr<MattoraModel>& model, int dataType) {
  const auto layers = layerManagerOf(model);
  if (!layers) return;
  QList<QUuid> ids;
  QUuid last;
  if (dataType == DataTypeForegroundLayer) {
    for (const auto& entry : *layers->foregroundLayerList()) ids.append(entry.first);
    last = layers->currentForegroundId();
  } else {
    for (const app::ImageLayerPtr& layer : layers->imageLayerList()->layers())
      if (dataTypeForLayerType(layer->type()) == dataType) ids.append(layer->id());
    const auto inEffect = layers->currentBackgroundLayer();
    if (dataType == DataTypeBackgroundLayer && inEffect) last = inEffect->id();
  }
  if (!last.isNull() && ids.removeAll(last) > 0) ids.append(last);
  for (const QUuid& id : ids) removeImageLayer(model, id, dataType);
}

bool listSupportedImageFiles(const QString& folder, QStringList& files, QStringList* leftOut) {
  if (folder.isEmpty()) return true;
  // The directory is read as bytes: QDir hands out names decoded as UTF-8,
  // and a name that is not (a Latin-1 "café.jpg" from an old camera or a
  // network share) comes back with replacement characters, names no file
  // and would vanish from the list without a word.
  const QByteArray base = QFile::encodeName(QDir(QDir(folder).absolutePath()).path());
  {
    // Missing only when the system says so; a folder it cannot look at
    // (a parent that may not be searched, a share that does not answer) is
    // not missing.
    struct stat status {};
    if (::stat(base.constData(), &status) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (!S_ISDIR(status.st_mode)) return true;
  }
  const qsizetype listedBefore = files.size();
  bool whole = true;
  const bool read = forEachEntryName(base, [&](const QByteArray& name) {
    const QByteArray full = base + '/' + name;
    struct stat status {};
    if (::lstat(full.constData(), &status) != 0) {
      // Gone since it was listed, or not to be looked at (a folder that
      // may be read but not searched): the listing is not the folder's.
      if (errno != ENOENT) whole = false;
      return whole;
    }
    // No folders, no links, no devices or pipes.
    if (!S_ISREG(status.st_mode)) return true;
    const int dot = name.lastIndexOf('.');
    if (dot < 0 || !isHotFolderImageSuffix(QString::fromLatin1(name.mid(dot + 1)).toLower())) return true;
    if (!isUtf8FileName(full)) {
      if (leftOut) leftOut->append(nonUtf8NameLine(name));
      return true;
    }
    const QString decoded = QFile::decodeName(full);
    if (!app::isStorableText(decoded)) {
      if (leftOut)
        leftOut->append(
            QCoreApplication::translate("mtr::ui::common",
                                        "%1: its name holds a character that a project file cannot store")
                .arg(app::storableText(QFile::decodeName(name))));
      return true;
    }
    files.append(QDir::toNativeSeparators(decoded));
    return true;
  });
  if (read && whole) return true;
  while (files.size() > listedBefore) files.removeLast();
  // A folder deleted while it was read lists as a missing one.
  struct stat status {};
  return ::stat(base.constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool isUtf8FileName(const QByteArray& encoded) { return QFile::encodeName(QFile::decodeName(encoded)) == encoded; }

bool findNonUtf8Name(const QString& path, QByteArray* name) {
  // Only a replacement character can stand for bytes that were not UTF-8.
  if (!path.contains(QChar::ReplacementCharacter)) return false;
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // Down from the root: the first part that names nothing is looked for
  // among its folder's entries as they are.
  QByteArray folder;
  for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    const QByteArray next = folder + '/' + QFile::encodeName(part);
    struct stat status {};
    if (::lstat(next.constData(), &status) == 0) {
      folder = next;
      continue;
    }
    if (!part.contains(QChar::ReplacementCharacter)) return false;
    bool found = false;
    forEachEntryName(folder.isEmpty() ? QByteArray("/") : folder, [&](const QByteArray& entry) {
      if (isUtf8FileName(entry) || QFile::decodeName(entry) != part) return true;
      if (name) *name = entry;
      found = true;
      return false;
    });
    return found;
  }
  // The whole path names something: its replacement characters are its own.
  return false;
}

QString nonUtf8NameLine(const QByteArray& name) {
  return QCoreApplication::translate("mtr::ui::common", "%1: its name is not valid UTF-8 text")
      .arg(QString::fromLatin1(name));
}

QString refusedPhotoMessage(const QString& path) {
  QByteArray name;
  if (!findNonUtf8Name(path, &name)) return app::unstorableFileNameMessage(path);
  return QCoreApplication::translate("mtr::ui::common",
                                     "This photo cannot be added:\n\n%1\n\nRename the file and add it again.")
      .arg(nonUtf8NameLine(name));
}

QUuid duplicateForegroundLayer(const std::shared_ptr<MattoraModel>& model, const QUuid& id) {
  const auto layers = layerManagerOf(model);
  const auto original = layers ? layers->foregroundLayer(id) : nullptr;
  if (!original) return {};
  const app::ForegroundImageLayerPtr copy = original->duplicate();
  copy->setName(layers->foregroundLayerList()->uniqueName(original->name()));
  if (const int result = layers->addForegroundLayer(copy); result != 0) {
    qDebug() << "Duplicating" << original->name() << "failed with" << result;
    return {};
  }
  postInserted(model, DataTypeForegroundLayer, copy->id(), QVariant::fromValue(copy));
  return copy->id();
}

void setForegroundLayersUnique(const std::shared_ptr<MattoraModel>& model,
                               const QHash<QUuid, std::shared_ptr<app::ImageLayer>>& layers, bool unique) {
  if (!model) return;
  for (auto it = layers.constBegin(); it != layers.constEnd(); ++it) {
    const auto foreground = std::dynamic_pointer_cast<app::ForegroundImageLayer>(it.value());
    if (!foreground || foreground->isUnique() == unique) continue;
    foreground->setUnique(unique);
    model->notify(Notification(DataTypeForegroundLayer, it.key(), DataFieldUniqueSettings, unique,
                               NotificationModel::kFinal));
  }
}

void setLayersBatched(const std::shared_ptr<MattoraModel>& model,
                      const QHash<QUuid, std::shared_ptr<app::ImageLayer>>& layers, bool batched) {
  if (!model) return;
  for (auto it = layers.constBegin(); it != layers.constEnd(); ++it) {
    const auto& layer = it.value();
    if (!layer) continue;
    if (const auto foreground = std::dynamic_pointer_cast<app::ForegroundImageLayer>(layer)) {
      foreground->setBatched(batched);
      model->notify(
          Notification(DataTypeForegroundLayer, it.key(), DataFieldBatched, batched, NotificationModel::kFinal));
    } else if (layer->type() == app::kBackgroundLayer) {
      layer->setBackgroundBatched(batched);
      model->notify(Notification(DataTypeBackgroundLayer, it.key(), DataFieldBackgroundBatched, batched,
                                 NotificationModel::kFinal));
    }
  }
}

}  // namespace mtr::ui::common
