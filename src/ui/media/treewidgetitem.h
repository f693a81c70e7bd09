#pragma once

#include <QDateTime>
#include <QTreeWidgetItem>
#include <QUuid>

#include <memory>

namespace mtr::app {
class ImageLayer;
}

namespace mtr::ui::common {

// The invisible carrier of one photo list row: the row's sort and search
// data, one value per column under Qt::UserRole. The visible cell is covered
// by the row widget. Ordered by the ArrangedBySorting key of the list that
// holds it.
class TreeWidgetItem : public QTreeWidgetItem {
public:
  enum Column : int {
    ColumnName = 0,
    ColumnId = 1,
    ColumnFullPath = 2,
    ColumnDataType = 3,
    ColumnSuffix = 4,
    ColumnDateModified = 5,
    ColumnUnique = 6,
    ColumnBatched = 7,
    ColumnExported = 8,
    ColumnOffline = 9,
  };
  static constexpr int kColumnCount = 10;

  // The Qt item type is 1000 + dataType.
  TreeWidgetItem(const QString& name, int dataType);

  QString name() const;
  void setName(const QString& name);
  QUuid id() const;
  void setId(const QUuid& id);
  QString fullPath() const;
  void setFullPath(const QString& path);
  int dataType() const;
  QString suffix() const;
  void setSuffix(const QString& suffix);
  void setDateModified(const QDateTime& time);
  bool isUnique() const;
  void setUnique(bool unique);
  bool isBatched() const;
  void setBatched(bool batched);
  bool isExported() const;
  void setExported(bool exported);
  bool isOffline() const;
  void setOffline(bool offline);

  bool operator<(const QTreeWidgetItem& other) const override;
  // The same order under the given arrangement (an app::ArrangedBySorting),
  // for an item not yet in a list.
  bool lessThan(const QTreeWidgetItem& other, int arrangedBy) const;

private:
  bool flag(int column) const;

  // The name and the full path in lower case, kept for sorting: a list of a
  // thousand photos compares them some ten thousand times a sort.
  QString m_nameKey;
  QString m_pathKey;
};

// The list item of a layer with every column filled from the layer and its
// file; null for a layer of a kind no photo list shows.
TreeWidgetItem* createMediaTreeItem(const std::shared_ptr<app::ImageLayer>& layer);

// Whether the item's name or full path holds `text`, ignoring case.
bool matchesSearchText(const QString& text, const QTreeWidgetItem* item);

}  // namespace mtr::ui::common
