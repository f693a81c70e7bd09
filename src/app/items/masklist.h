#pragma once

#include "app/items/mask.h"
#include "app/items/selectionlist.h"

namespace mtr::app {

// A mask with that id is already in the list.
constexpr int kMtDuplicateMask = 51;
// No mask with that id.
constexpr int kMtNoMask = 52;

struct MaskListTraits {
  using Item = Mask;
  static constexpr int kDuplicateId = kMtDuplicateMask;
  static constexpr int kNotFound = kMtNoMask;
};

// The masks of one foreground's settings in drawing order, the selected mask,
// the counter for default names ("Mask #%1") and the Masks panel's mode
// (0 create, 1 select).
class MaskList : public SelectionList<MaskListTraits> {
public:
  MaskList() = default;
  // Copies hold new mask objects with the same ids, handles and values, and
  // the same selection and name counter; the panel mode stays the target's
  // own (0 for a new list).
  MaskList(const MaskList& other) : SelectionList(other) {}
  MaskList& operator=(const MaskList& other) {
    SelectionList::operator=(other);
    return *this;
  }
  ~MaskList() override = default;

  // Reads the first "maskList" child of `parent` (none: 0, list unchanged),
  // appending its masks. 0, or 5 for a missing or unreadable
  // "currentSelectedMaskIndex" or "nameSuffix" or a mask that fails to load.
  int load(const QDomElement& parent) override;
  // Writes "maskList"; 0, or 18 when the writer or a mask's save failed.
  int save(QXmlStreamWriter& writer) override;

  int mask(const QUuid& id, MaskPtr& out) const { return find(id, out); }
  // The name other parts of the program know add by.
  int addMask(MaskPtr mask) { return add(std::move(mask)); }

  const QUuid& currentSelectedMaskIndex() const { return selection(); }
  void setCurrentSelectedMaskIndex(const QUuid& id) { setSelection(id); }
  int currentMaskMode() const { return m_currentMaskMode; }
  void setCurrentMaskMode(int mode) { m_currentMaskMode = mode; }

private:
  int m_currentMaskMode = 0;
};

}  // namespace mtr::app
