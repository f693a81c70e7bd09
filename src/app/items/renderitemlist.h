#pragma once

#include <QDomElement>
#include <QString>
#include <QUuid>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "app/items/abstractprojectitem.h"
#include "app/items/abstractrenderitem.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

// What the four item lists share: an ordered vector of shared item pointers
// (the order of the file, the panels and the image chains), the factory read,
// the save, deep copies, lookups and reordering. Traits give the family:
// Item, kElementName, kInvalidTagMessage ("%1 is not a valid ..."), kNotFound
// (the code of a missing type or id) and create(tag).
template <class Traits>
class RenderItemList : public AbstractProjectItem {
public:
  using Item = typename Traits::Item;
  using ItemPtr = std::shared_ptr<Item>;
  using Storage = std::vector<ItemPtr>;
  using iterator = typename Storage::iterator;
  using const_iterator = typename Storage::const_iterator;

  RenderItemList() = default;
  // Copies hold new item objects with the same ids, flags and parameters.
  RenderItemList(const RenderItemList& other) : AbstractProjectItem(other), m_items(cloneItems(other.m_items)) {}
  RenderItemList& operator=(const RenderItemList& other) {
    if (this != &other) {
      // Built aside first, so that running out of memory leaves this list whole.
      Storage copy = cloneItems(other.m_items);
      m_items.swap(copy);
    }
    return *this;
  }
  RenderItemList(RenderItemList&&) noexcept = default;
  RenderItemList& operator=(RenderItemList&&) noexcept = default;
  ~RenderItemList() override = default;

  // Appends the items of the first list element in `parent`; a missing list
  // element reads as an empty list. 0, 5 (unknown tag or an item that failed
  // to load) or 7 (out of memory). Items read before a failure stay.
  int load(const QDomElement& parent) override {
    return xmlGuard([&] {
      const QDomElement list = parent.firstChildElement(QLatin1String(Traits::kElementName));
      for (QDomElement child = list.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (m_items.size() >= std::size_t(kMaxListItems)) {
          throw XmlException(kMtInvalidData, std::string(Traits::kElementName) + " holds more than 64 items");
        }
        const QString tag = child.tagName();
        ItemPtr item;
        try {
          item = Traits::create(tag);
        } catch (const std::bad_alloc&) {
          throwOutOfMemory();
        }
        if (!item) {
          throw XmlException(kMtInvalidData, QString::fromLatin1(Traits::kInvalidTagMessage).arg(tag).toStdString());
        }
        // The item's own code is not passed on: the list reports which child failed.
        if (item->load(child) != kMtSuccess) {
          throw XmlException(kMtInvalidData, QStringLiteral("%1 failed to load").arg(tag).toStdString());
        }
        try {
          m_items.push_back(std::move(item));
        } catch (const std::bad_alloc&) {
          throwOutOfMemory();
        }
      }
    });
  }

  // Writes the list element with every item in list order; an empty list is
  // an empty element. An item whose element could not be finished leaves the
  // output unusable, so the first such failure ends the save with 18 rather
  // than letting a broken file pass for a saved one.
  int save(QXmlStreamWriter& writer) override {
    return xmlGuard([&] {
      const QString name = QString::fromLatin1(Traits::kElementName);
      writer.writeStartElement(name);
      for (const ItemPtr& item : m_items) {
        if (item->save(writer) != kMtSuccess) {
          throw XmlException(kMtWriteFailed, (name + QStringLiteral(" tag cannot be written.")).toStdString());
        }
      }
      writer.writeEndElement();
      if (writer.hasError()) {
        throw XmlException(kMtWriteFailed, (name + QStringLiteral(" tag cannot be written.")).toStdString());
      }
    });
  }

  iterator begin() { return m_items.begin(); }
  iterator end() { return m_items.end(); }
  const_iterator begin() const { return m_items.begin(); }
  const_iterator end() const { return m_items.end(); }
  std::size_t size() const { return m_items.size(); }
  bool isEmpty() const { return m_items.empty(); }

  // Adds an item at the end (a null pointer is not added).
  void append(ItemPtr item) {
    if (item) m_items.push_back(std::move(item));
  }
  void clear() { m_items.clear(); }

  // true and the position of the first element pointing to that very object.
  bool indexOf(const ItemPtr& item, std::size_t& index) const {
    const auto found = std::find(m_items.begin(), m_items.end(), item);
    if (found == m_items.end() || !item) return false;
    index = std::size_t(found - m_items.begin());
    return true;
  }

protected:
  // 0 and the first item of that type, enabled or not; otherwise kNotFound
  // and `out` untouched.
  int item(int type, ItemPtr& out) const {
    const auto found = findItemByType(m_items.begin(), m_items.end(), type, false);
    if (found == m_items.end()) return Traits::kNotFound;
    out = *found;
    return kMtSuccess;
  }

  // Swap the first item with that id with its neighbour; an item already at
  // the end it moves toward stays. 0 whenever the id was found.
  int moveUp(const QUuid& id) { return move(id, -1); }
  int moveDown(const QUuid& id) { return move(id, +1); }

  // Stable: items whose type occurs in `order` come first, by the first
  // position of their type there; the others follow in their previous order.
  void sortByTypeOrder(const std::vector<int>& order) {
    const auto rank = [&order](const ItemPtr& item) {
      const auto found = std::find(order.begin(), order.end(), item->itemType());
      return std::size_t(found - order.begin());  // order.size() when absent
    };
    std::stable_sort(m_items.begin(), m_items.end(),
                     [&rank](const ItemPtr& a, const ItemPtr& b) { return rank(a) < rank(b); });
  }

private:
  [[noreturn]] static void throwOutOfMemory() {
    throw XmlException(kMtOutOfMemory, "There was not enough memory to allocate to the project");
  }

  static Storage cloneItems(const Storage& items) {
    Storage copy;
    copy.reserve(items.size());
    for (const ItemPtr& item : items) item->cloneInto(copy);
    return copy;
  }

  int move(const QUuid& id, int step) {
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [&id](const ItemPtr& item) { return item->id() == id; });
    if (found == m_items.end()) return Traits::kNotFound;
    const std::ptrdiff_t index = found - m_items.begin();
    const std::ptrdiff_t target = index + step;
    if (target >= 0 && target < std::ptrdiff_t(m_items.size())) std::swap(m_items[index], m_items[target]);
    return kMtSuccess;
  }

  Storage m_items;
};

}  // namespace mtr::app
