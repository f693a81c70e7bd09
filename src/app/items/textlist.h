#pragma once

#include "app/items/selectionlist.h"
#include "app/items/textitem.h"

namespace mtr::app {

// A text item with that id is already in the list.
constexpr int kMtDuplicateTextItem = 53;
// No text item with that id.
constexpr int kMtNoTextItem = 54;

struct TextListTraits {
  using Item = TextItem;
  static constexpr int kDuplicateId = kMtDuplicateTextItem;
  static constexpr int kNotFound = kMtNoTextItem;
};

// The text items of one foreground's settings in drawing order, the selected
// item and the counter for default names ("Text #%1").
class TextList : public SelectionList<TextListTraits> {
public:
  TextList() = default;
  // Copies hold new item objects with the same ids and values, and the same
  // selection and name counter.
  TextList(const TextList& other) = default;
  TextList& operator=(const TextList& other) = default;
  ~TextList() override = default;

  // Reads the first "textList" child of `parent` (none: 0, list unchanged),
  // appending its items. 0, or 5 for a missing or unreadable
  // "currentSelectedTextIndex" or "nameSuffix" or an item that fails to load.
  int load(const QDomElement& parent) override;
  // Writes "textList"; 0, or 18 when the writer or an item's save failed.
  int save(QXmlStreamWriter& writer) override;

  int textItem(const QUuid& id, TextItemPtr& out) const { return find(id, out); }
  // The name other parts of the program know add by.
  int addTextItem(TextItemPtr item) { return add(std::move(item)); }

  const QUuid& currentSelectedTextIndex() const { return selection(); }
  void setCurrentSelectedTextIndex(const QUuid& id) { setSelection(id); }
};

}  // namespace mtr::app
