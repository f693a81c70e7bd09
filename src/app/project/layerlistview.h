#pragma once

#include <QMetaType>

namespace mtr::app {

// How the import and batch export screens show a photo or background list.
// Stored with the foreground and image layer lists; the lists keep the plain
// int and only the screens interpret it.
enum TreeViewType : int {
  kListView = 0,  // rows without thumbnails
  kIconView = 1,  // rows with thumbnails
};

// The sort key of a photo or background list.
enum ArrangedBySorting : int {
  kArrangedByUnique = 0,
  kArrangedByBatched = 1,
  kArrangedByName = 2,
  kArrangedByExported = 3,
  kArrangedByOffline = 4,
  kArrangedByFullPath = 5,
  kArrangedByDateModified = 6,
};

}  // namespace mtr::app

// Notifications carry these by these exact names ("mtr::app::TreeViewType",
// "mtr::app::ArrangedBySorting"), so the names must be declared fully
// qualified.
Q_DECLARE_METATYPE(mtr::app::TreeViewType)
Q_DECLARE_METATYPE(mtr::app::ArrangedBySorting)
