#pragma once

#include <QDomElement>
#include <QString>
#include <QUuid>
#include <QXmlStreamWriter>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "app/items/abstractprojectitem.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

// No element at that 1-based position, or no element with that id, in a mask
// or text list.
constexpr int kMtNoListPosition = 59;

// What the mask list and the text list share: an ordered vector of shared
// pointers to objects with unique ids, the id of the selected object (null for
// none), the counter for default names, and the parts of their XML that read
// and write the selection and the members. Traits give Item (copy-assignable,
// default-constructible, with id(), load and save), kDuplicateId (the code of
// add for an id already present) and kNotFound (no member with that id).
template <class Traits>
class SelectionList : public AbstractProjectItem {
public:
  using Item = typename Traits::Item;
  using ItemPtr = std::shared_ptr<Item>;
  using Storage = std::vector<ItemPtr>;
  using iterator = typename Storage::iterator;
  using const_iterator = typename Storage::const_iterator;

  // Appends at the end; kDuplicateId and nothing added when a member has the
  // same id. A null pointer is not added.
  int add(ItemPtr item) {
    if (!item) return kMtSuccess;
    if (findId(item->id()) != m_items.end()) return Traits::kDuplicateId;
    m_items.push_back(std::move(item));
    return kMtSuccess;
  }

  // Erases the first member with that id; the selection is left as it is.
  int remove(const QUuid& id) {
    const auto found = findId(id);
    if (found == m_items.end()) return Traits::kNotFound;
    m_items.erase(found);
    return kMtSuccess;
  }

  // Swap with the neighbour before (up) or after (down); a member already at
  // that end stays. 0 whenever the id was found.
  int moveUp(const QUuid& id) { return move(id, -1); }
  int moveDown(const QUuid& id) { return move(id, +1); }

  // 0 and the 1-based position of the first member with that id; 59 and
  // `position` untouched when there is none.
  int indexOf(const QUuid& id, int& position) const {
    const auto found = findId(id);
    if (found == m_items.end()) return kMtNoListPosition;
    position = int(found - m_items.begin()) + 1;
    return kMtSuccess;
  }

  // 0 and the id of the member at the 1-based position; 59 when the position
  // is not 1..count.
  int idAt(int position, QUuid& id) const {
    if (position < 1 || position > count()) return kMtNoListPosition;
    id = m_items[std::size_t(position - 1)]->id();
    return kMtSuccess;
  }

  iterator begin() { return m_items.begin(); }
  iterator end() { return m_items.end(); }
  const_iterator begin() const { return m_items.begin(); }
  const_iterator end() const { return m_items.end(); }
  int count() const { return int(m_items.size()); }
  std::size_t size() const { return m_items.size(); }

  int nameSuffix() const { return m_nameSuffix; }
  void setNameSuffix(int nameSuffix) { m_nameSuffix = nameSuffix; }
  // The counter comes from a user-editable file: it stops at the largest int
  // instead of overflowing.
  void incrementNameSuffix() {
    if (m_nameSuffix < INT_MAX) ++m_nameSuffix;
  }

protected:
  SelectionList() = default;
  SelectionList(const SelectionList& other) : AbstractProjectItem(other) { copyFrom(other); }
  SelectionList& operator=(const SelectionList& other) {
    copyFrom(other);
    return *this;
  }
  ~SelectionList() override = default;

  // 0 and the first member with that id; kNotFound and `out` untouched.
  int find(const QUuid& id, ItemPtr& out) const {
    const auto found = findId(id);
    if (found == m_items.end()) return Traits::kNotFound;
    out = *found;
    return kMtSuccess;
  }

  const QUuid& selection() const { return m_selection; }
  void setSelection(const QUuid& id) { m_selection = id; }

  // The selection as the file stores it: the selected member's 1-based
  // position, 0 when nothing or no member of the list is selected.
  int selectedPosition() const {
    int position = 0;
    if (m_selection.isNull() || indexOf(m_selection, position) != kMtSuccess) return 0;
    return position;
  }

  // Selects the member at a stored 1-based position. A stored 0 is what a save
  // writes for a list without a selection, and a position beyond the list can
  // only come from editing the file; both mean nothing is selected, so that
  // the program always reopens what it wrote. With no members the stored
  // position is ignored.
  void restoreSelection(int position) {
    if (m_items.empty()) return;
    QUuid id;
    if (idAt(position, id) != kMtSuccess) id = QUuid();
    m_selection = id;
  }

  // Reads the first `tag` child of `list` and every element after it,
  // whatever its tag, appending a fresh member for each; a member that fails
  // to load fails the read with 5 and `failMessage`.
  void readItems(const QDomElement& list, const QString& tag, const char* failMessage, int limit,
                 const char* tooManyMessage) {
    for (QDomElement child = list.firstChildElement(tag); !child.isNull(); child = child.nextSiblingElement()) {
      checkListSize(m_items.size() + 1, limit, tooManyMessage);
      auto item = std::make_shared<Item>();
      if (item->load(child) != kMtSuccess) throw XmlException(kMtInvalidData, failMessage);
      m_items.push_back(std::move(item));
    }
  }

  // Saves every member in list order. A member whose element could not be
  // finished leaves the output unusable: the first such failure ends the save
  // with 18 instead of passing a broken file off as saved.
  void saveItems(QXmlStreamWriter& writer, const QString& listName) const {
    for (const ItemPtr& item : m_items) {
      if (item->save(writer) != kMtSuccess) throwUnwritten(listName);
    }
  }

  [[noreturn]] static void throwUnwritten(const QString& name) {
    throw XmlException(kMtWriteFailed, (name + QStringLiteral(" tag cannot be written.")).toStdString());
  }

private:
  typename Storage::const_iterator findId(const QUuid& id) const {
    return std::find_if(m_items.begin(), m_items.end(), [&id](const ItemPtr& item) { return item->id() == id; });
  }
  typename Storage::iterator findId(const QUuid& id) {
    return std::find_if(m_items.begin(), m_items.end(), [&id](const ItemPtr& item) { return item->id() == id; });
  }

  int move(const QUuid& id, int step) {
    const auto found = findId(id);
    if (found == m_items.end()) return Traits::kNotFound;
    const std::ptrdiff_t index = found - m_items.begin();
    const std::ptrdiff_t target = index + step;
    if (target >= 0 && target < std::ptrdiff_t(m_items.size())) std::swap(m_items[index], m_items[target]);
    return kMtSuccess;
  }

  // New member objects assigned from the other list's (same ids and values),
  // its selection and its name counter. Built aside first, so that running
  // out of memory leaves this list whole.
  void copyFrom(const SelectionList& other) {
    if (this == &other) return;
    Storage copy;
    copy.reserve(other.m_items.size());
    for (const ItemPtr& item : other.m_items) {
      auto member = std::make_shared<Item>();
      *member = *item;
      copy.push_back(std::move(member));
    }
    m_items.swap(copy);
    m_selection = other.m_selection;
    m_nameSuffix = other.m_nameSuffix;
  }

  Storage m_items;
  QUuid m_selection;
  int m_nameSuffix = 1;
};

}  // namespace mtr::app
