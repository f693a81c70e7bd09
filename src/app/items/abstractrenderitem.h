#pragma once

#include <QDomElement>
#include <QString>
#include <QUuid>
#include <QXmlStreamWriter>

#include <memory>
#include <vector>

#include "app/items/abstractprojectitem.h"

namespace mtr::app {

// What every render item shares: its identity within the running program and
// the flags enabled, collapsed and renderable. The id is never saved, so every
// load gives new ids; copies keep it. renderable is runtime state set by the
// effect panels (a neutral parameter set makes it false) and is neither saved
// nor read.
class AbstractRenderItem : public AbstractProjectItem {
public:
  ~AbstractRenderItem() override = default;

  virtual const QUuid& id() const { return m_id; }
  virtual bool isEnabled() const { return m_enabled; }
  virtual bool isCollapsed() const { return m_collapsed; }
  virtual bool isRenderable() const { return m_renderable; }
  virtual void setEnabled(bool enabled) { m_enabled = enabled; }
  virtual void setCollapsed(bool collapsed) { m_collapsed = collapsed; }
  virtual void setRenderable(bool renderable) { m_renderable = renderable; }

  // The class's constant type number within its family.
  virtual int itemType() const = 0;

protected:
  // A new id; renderable.
  explicit AbstractRenderItem(bool enabled = true, bool collapsed = false);
  // Copies keep the id: cloneInto makes the same item in another list.
  AbstractRenderItem(const AbstractRenderItem&) = default;
  AbstractRenderItem& operator=(const AbstractRenderItem&) = default;

  // Reads the required attributes "enabled" and then "collapsed", storing each
  // as soon as it is read. Throws XmlException.
  void readFlags(const QDomElement& element);
  // Starts the element `tag` and writes "collapsed" then "enabled", the
  // attributes every item element carries before its children.
  void writeStartAndFlags(QXmlStreamWriter& writer, const QString& tag) const;
  // Ends the item's element; throws XmlException(18) when the writer failed.
  static void writeEnd(QXmlStreamWriter& writer, const QString& tag);

private:
  QUuid m_id;
  bool m_enabled;
  bool m_collapsed;
  bool m_renderable = true;
};

// Appends a copy of `item` (same class, id, flags and parameters) to `items`:
// the body of every cloneInto.
template <class Item, class Base>
void appendCopy(const Item& item, std::vector<std::shared_ptr<Base>>& items) {
  items.push_back(std::make_shared<Item>(item));
}

// The first item from `first` whose type is `type` and, with activeOnly, that
// is also renderable and enabled; `last` when there is none.
template <class Iterator>
Iterator findItemByType(Iterator first, Iterator last, int type, bool activeOnly) {
  for (; first != last; ++first) {
    const auto& item = *first;
    if (!item || item->itemType() != type) continue;
    if (activeOnly && !(item->isRenderable() && item->isEnabled())) continue;
    return first;
  }
  return last;
}

// A length in pixels for the image library from a value read from a project
// file: `length` x `sizeScale` truncated toward zero, limited to
// 0..2^29. A file may hold a negative, huge or non-finite blur; converting it
// directly (or taking it as unsigned) would hand the library a radius of
// billions or be undefined.
int scaledPixelLength(double length, double sizeScale);

}  // namespace mtr::app
