#pragma once

// The photo lists' fixture: the records a list posts when a photo becomes
// current or is decoded, read back.

#include <QVariant>

#include <iterator>
#include <vector>

#include "app/files/thumbnailcreatingdata.h"
#include "medialisttestsupport.h"

namespace mtr::ui::common::test {

inline constexpr int kBecameCurrent = DataFieldCurrentLayer;           // 1523
inline constexpr int kNoLongerCurrent = DataFieldForegroundBackground;  // 1524
inline constexpr int kDecoded = DataFieldLoadLayerImage;                // 1315
inline constexpr int kNeighbours = 1527;
inline constexpr int kSwitchFields[] = {kBecameCurrent, kNoLongerCurrent, kDecoded, 1529};

class MediaTree : public MediaListTest {
protected:
  // The records of the last 1315 record.
  std::vector<app::BatchImageData> decoded() const {
    std::vector<app::BatchImageData> records;
    for (const QVariant& value : last(kDecoded).value.toList()) records.push_back(value.value<app::BatchImageData>());
    return records;
  }

  CanvasNavigationData neighbours() const { return last(kNeighbours).value.value<CanvasNavigationData>(); }

  QStringList switches() const { return heardRecords(QList<int>(std::begin(kSwitchFields), std::end(kSwitchFields))); }

  void sendToList(const MediaTreeWidget& tree, int field, const QVariant& value) {
    model->notify(Notification(tree.dataType(), document->id(), DataField(field), value, 1));
  }
};

}  // namespace mtr::ui::common::test
