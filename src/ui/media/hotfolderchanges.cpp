/*
 * Keeps the foreground photos in step with a folder's listing. A listing is compared with the
 * photos by path, and by stamp when stamps are given. Photos whose files are missing are removed
 * at once or put in the caller's waiting line, and files that are new or changed are returned. The
 * waiting line keeps its ids twice, as a list for the order and as a set for quick lookup, so
 * every change of membership must touch both.
 */
#include "ui/media/hotfolderchanges.h"

#include <QDir>
#include <QSet>

#include <algorithm>

#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/mediaactions.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/notificationvocabulary.h"

namespace mtr::ui::common {

void HotFolderLeaving::append(const QList<QUuid>& ids) {
  for (const QUuid& id : ids) {
    // The set grows inside the loop, so an id repeated within `ids` is also taken once.
    if (m_ids.contains(id)) continue;
    m_ids.insert(id);
    m_order.append(id);
  }
}

QUuid HotFolderLeaving::takeFirst() {
  // An empty line gives a null id.
  if (m_order.isEmpty()) return {};
  const QUuid id = m_order.takeFirst();
  m_ids.remove(id);
  return id;
}

void HotFolderLeaving::moveToFront(const QUuid& id) {
  // Without this check an id not waiting would enter the order but not the set.
  if (!m_ids.contains(id)) return;
  m_order.removeOne(id);
  m_order.prepend(id);
}

void HotFolderLeaving::moveToBack(const QSet<QUuid>& ids) {
  if (ids.isEmpty()) return;
  // Stable on both sides: a, b, c, d with a and c named becomes b, d, a, c. Membership stays the
  // same, so the set is left alone.
  std::stable_partition(m_order.begin(), m_order.end(), [&](const QUuid& id) { return !ids.contains(id); });
}

void HotFolderLeaving::remove(const QUuid& id) {
  if (m_ids.remove(id)) m_order.removeOne(id);
}

void HotFolderLeaving::clear() {
  m_order.clear();
  m_ids.clear();
}

HotFolderChanges HotFolderChanges::compare(const app::ForegroundImageLayerList& photos, const QStringList& files,
                                           Stamps* stamps, const HotFolderLeaving* leaving) {
  HotFolderChanges changes;
  // Sets on both sides: a folder of a few thousand photos is compared on
  // every change of its listing.
  const QSet<QString> listed(files.begin(), files.end());
  QSet<QString> held;
  for (const auto& [id, photo] : photos) {
    // Skipped before its path is held, so a file that comes back under that path ends up in
    // `added`.
    if (leaving && leaving->contains(id)) continue;
    const QString path = QDir::toNativeSeparators(photo->path());
    held.insert(path);
    if (!listed.contains(path)) {
      changes.gone.append(id);
      if (stamps) stamps->remove(path);
      continue;
    }
    if (!stamps) continue;
    // A file replaced in one rename, or rewritten, changes no name: only
    // its stamp tells, and where only its status-change time moved, its
    // bytes.
    const app::FileVersion now{app::FileStamp::of(path), std::nullopt};
    const auto known = stamps->constFind(path);
    if (known == stamps->constEnd()) {
      stamps->insert(path, now);
      changes.toRead.append(path);
      continue;
    }
    switch (known.value().compare(now)) {
    case app::FileVersion::Sameness::Same: break;
    case app::FileVersion::Sameness::Unknown: changes.toRead.append(path); break;
    // The old stamp stays, so later comparisons name the file again until the caller stores a new
    // one.
    case app::FileVersion::Sameness::Other: changes.changed.append(path); break;
    }
  }
  for (const QString& file : files) {
    if (!held.contains(file)) changes.added.append(file);
  }
  return changes;
}

HotFolderChanges::Listing HotFolderChanges::list(const QString& folder) {
  Listing listing;
  listing.read = listSupportedImageFiles(folder, listing.files, &listing.leftOut);
  return listing;
}

QStringList HotFolderChanges::apply(const std::shared_ptr<MattoraModel>& model, const QString& folder,
                                    QStringList* leftOut, Stamps* stamps, bool* unreadable, QStringList* toRead,
                                    HotFolderLeaving* leaving) {
  if (unreadable) *unreadable = false;
  if (toRead) toRead->clear();
  // Checked before listing, to spare the disk when there is no project.
  if (!model || !model->project()) return {};
  return apply(model, list(folder), leftOut, stamps, unreadable, toRead, leaving);
}

QStringList HotFolderChanges::apply(const std::shared_ptr<MattoraModel>& model, const Listing& listing,
                                    QStringList* leftOut, Stamps* stamps, bool* unreadable, QStringList* toRead,
                                    HotFolderLeaving* leaving) {
  if (unreadable) *unreadable = false;
  if (toRead) toRead->clear();
  const auto project = model ? model->project() : nullptr;
  if (!project) return {};
  if (leftOut) leftOut->append(listing.leftOut);
  if (!listing.read) {
    if (unreadable) *unreadable = true;
    return {};
  }
  const HotFolderChanges changes =
      compare(*project->layerManager()->foregroundLayerList(), listing.files, stamps, leaving);
  if (leaving) {
    leaving->append(changes.gone);
  } else {
    // The ids were gathered beforehand, so no photo is removed while `compare` walks the list.
    for (const QUuid& id : changes.gone) removeImageLayer(model, id, DataTypeForegroundLayer);
  }
  if (toRead) *toRead = changes.toRead;
  // New files come before changed ones; without `stamps` there are only new ones.
  return changes.added + changes.changed;
}

}  // namespace mtr::ui::common
