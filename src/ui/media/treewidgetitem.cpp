/*
 * Builds the rows of the photo lists and decides their order and their search matches. Each value
 * sits in its own column under Qt::UserRole, and lower-case copies of the name and path are kept
 * beside them as sort keys, so the setters must keep both in step. Sorting enters through
 * operator<, which asks the list for its arrangement and leaves the comparison to lessThan.
 */
#include "ui/media/treewidgetitem.h"

#include <QFileInfo>

#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "app/project/layerlistview.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/mediavocabulary.h"
#include "ui/model/notificationvocabulary.h"

namespace mtr::ui::common {

namespace {

// Qt keeps item types below 1000 (QTreeWidgetItem::UserType) for itself, so the data type is added
// on top.
constexpr int kItemTypeBase = 1000;

}  // namespace

// Starts the unique, batched and exported flags at false; the offline column stays unset, which
// flag() also reads as false.
TreeWidgetItem::TreeWidgetItem(const QString& name, int dataType) : QTreeWidgetItem(kItemTypeBase + dataType) {
  setText(0, name);
  setData(ColumnName, Qt::UserRole, name);
  m_nameKey = name.toLower();
  setData(ColumnDataType, Qt::UserRole, dataType);
  setData(ColumnUnique, Qt::UserRole, false);
  setData(ColumnBatched, Qt::UserRole, false);
  setData(ColumnExported, Qt::UserRole, false);
}

QString TreeWidgetItem::name() const { return data(ColumnName, Qt::UserRole).toString(); }
void TreeWidgetItem::setName(const QString& name) {
  setText(0, name);
  setData(ColumnName, Qt::UserRole, name);
  m_nameKey = name.toLower();
}
QUuid TreeWidgetItem::id() const { return data(ColumnId, Qt::UserRole).value<QUuid>(); }
void TreeWidgetItem::setId(const QUuid& id) { setData(ColumnId, Qt::UserRole, QVariant::fromValue(id)); }
QString TreeWidgetItem::fullPath() const { return data(ColumnFullPath, Qt::UserRole).toString(); }
// Writes the column and its sort key together. A path put in with setData alone would leave
// m_pathKey old, and the row would sort by its earlier path.
void TreeWidgetItem::setFullPath(const QString& path) {
  setData(ColumnFullPath, Qt::UserRole, path);
  m_pathKey = path.toLower();
}
int TreeWidgetItem::dataType() const { return data(ColumnDataType, Qt::UserRole).toInt(); }
QString TreeWidgetItem::suffix() const { return data(ColumnSuffix, Qt::UserRole).toString(); }
void TreeWidgetItem::setSuffix(const QString& suffix) { setData(ColumnSuffix, Qt::UserRole, suffix); }
void TreeWidgetItem::setDateModified(const QDateTime& time) { setData(ColumnDateModified, Qt::UserRole, time); }
bool TreeWidgetItem::isUnique() const { return flag(ColumnUnique); }
void TreeWidgetItem::setUnique(bool unique) { setData(ColumnUnique, Qt::UserRole, unique); }
bool TreeWidgetItem::isBatched() const { return flag(ColumnBatched); }
void TreeWidgetItem::setBatched(bool batched) { setData(ColumnBatched, Qt::UserRole, batched); }
bool TreeWidgetItem::isExported() const { return flag(ColumnExported); }
void TreeWidgetItem::setExported(bool exported) { setData(ColumnExported, Qt::UserRole, exported); }
bool TreeWidgetItem::isOffline() const { return flag(ColumnOffline); }
void TreeWidgetItem::setOffline(bool offline) { setData(ColumnOffline, Qt::UserRole, offline); }

// An unset column gives an invalid QVariant, which cannot convert to bool, so it counts as false.
bool TreeWidgetItem::flag(int column) const {
  const QVariant value = data(column, Qt::UserRole);
  return value.canConvert<bool>() && value.toBool();
}

// Qt calls this while it sorts. An item in no tree, or in a tree that is not a MediaTreeWidget, is
// ordered by name.
bool TreeWidgetItem::operator<(const QTreeWidgetItem& other) const {
  const auto* list = dynamic_cast<const MediaTreeWidget*>(treeWidget());
  return lessThan(other, list ? list->arrangedBy() : app::kArrangedByName);
}

// Path and date answer at once; a flag key compares the flags and goes on to the name when they
// are equal. With the unique key, a unique row b comes before a plain row a, while two unique rows
// come out as a, b.
bool TreeWidgetItem::lessThan(const QTreeWidgetItem& other, int key) const {
  // Null when the other item is of another class and so has no cached keys; both sides are then
  // read from their columns.
  const auto* media = dynamic_cast<const TreeWidgetItem*>(&other);
  auto lowerName = [](const QTreeWidgetItem& item) {
    return item.data(ColumnName, Qt::UserRole).toString().toLower();
  };
  auto flagOf = [](const QTreeWidgetItem& item, int column) {
    const QVariant value = item.data(column, Qt::UserRole);
    return value.canConvert<bool>() && value.toBool();
  };
  int flagColumn = -1;
  switch (key) {
  case app::kArrangedByUnique: flagColumn = ColumnUnique; break;
  case app::kArrangedByBatched: flagColumn = ColumnBatched; break;
  case app::kArrangedByExported: flagColumn = ColumnExported; break;
  case app::kArrangedByOffline: flagColumn = ColumnOffline; break;
  case app::kArrangedByFullPath:
    if (media) return m_pathKey < media->m_pathKey;
    return data(ColumnFullPath, Qt::UserRole).toString().toLower() <
           other.data(ColumnFullPath, Qt::UserRole).toString().toLower();
  case app::kArrangedByDateModified:
    return data(ColumnDateModified, Qt::UserRole).toDateTime() <
           other.data(ColumnDateModified, Qt::UserRole).toDateTime();
  default: break;
  }
  if (flagColumn >= 0) {
    const bool mine = flagOf(*this, flagColumn);
    const bool theirs = flagOf(other, flagColumn);
    // Flagged rows first in ascending order.
    if (mine != theirs) return mine;
  }
  // Code units, not the locale: the order must not change with the user's
  // language settings.
  if (media) return m_nameKey < media->m_nameKey;
  return lowerName(*this) < lowerName(other);
}

// The caller owns the returned item until a tree takes it.
TreeWidgetItem* createMediaTreeItem(const std::shared_ptr<app::ImageLayer>& layer) {
  if (!layer) return nullptr;
  const int dataType = dataTypeForLayerType(layer->type());
  if (dataType != DataTypeForegroundLayer && dataType != DataTypeBackgroundLayer) return nullptr;
  auto* item = new TreeWidgetItem(layer->name(), dataType);
  const QFileInfo file(layer->path());
  item->setId(layer->id());
  item->setSuffix(file.suffix());
  item->setFullPath(file.absoluteFilePath());
  item->setDateModified(file.lastModified());
  // Offline is a file that is not there: the header, read by the thumbnail
  // worker, has nothing to say about it.
  item->setOffline(!layer->path().isEmpty() && !file.exists());
  if (const auto foreground = std::dynamic_pointer_cast<app::ForegroundImageLayer>(layer)) {
    item->setUnique(foreground->isUnique());
    item->setBatched(foreground->isBatched());
    item->setExported(foreground->isExported());
  } else {
    // A layer that is not a foreground sets only the batched flag; unique and exported keep the
    // constructor's false.
    item->setBatched(layer->isBackgroundBatched());
  }
  return item;
}

// An empty text is contained in every string, so it matches every item. The path counts with its
// folders: a search for a folder's name finds the photos in it.
bool matchesSearchText(const QString& text, const QTreeWidgetItem* item) {
  if (!item) return false;
  return item->data(TreeWidgetItem::ColumnName, Qt::UserRole).toString().contains(text, Qt::CaseInsensitive) ||
         item->data(TreeWidgetItem::ColumnFullPath, Qt::UserRole).toString().contains(text, Qt::CaseInsensitive);
}

}  // namespace mtr::ui::common
