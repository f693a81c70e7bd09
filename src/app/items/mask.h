#pragma once

#include <QDomElement>
#include <QString>
#include <QUuid>
#include <QXmlStreamWriter>

#include <memory>
#include <vector>

#include "app/items/abstractmaskhandle.h"
#include "app/items/abstractprojectitem.h"

namespace mtr::app {

// A drawn outline on a foreground photo that removes (or keeps) alpha inside
// it, or outside it when inverted: an ordered chain of handles. The id, the
// handle ids, scale and zoom are not saved; a loaded mask has new ids and
// scale and zoom 1.0.
class Mask : public AbstractProjectItem {
public:
  using HandleList = std::vector<MaskHandlePtr>;
  using iterator = HandleList::iterator;
  using const_iterator = HandleList::const_iterator;

  Mask();
  Mask(const QString& maskName, bool isRemove, bool isInverted, bool isClosed, bool isEnabled, int feather);
  // Deep copies keep the mask's id and the handles' ids. scale belongs to the
  // layer the mask sits on, not to the outline: assignment leaves the
  // target's own, and a copy-constructed mask starts at 1.0 like any other.
  Mask(const Mask& other);
  Mask& operator=(const Mask& other);
  ~Mask() override = default;

  // Same handles (kind and coordinates within 1e-12 each, so an outline that
  // came back through a transform still counts as unchanged), same id, name,
  // flags and feather, and exactly the same zoom. scale is not compared.
  bool operator==(const Mask& other) const;
  bool operator!=(const Mask& other) const { return !(*this == other); }

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;

  const QUuid& id() const { return m_id; }
  const QString& maskName() const { return m_maskName; }
  void setMaskName(const QString& maskName) { m_maskName = maskName; }
  bool isRemove() const { return m_isRemove; }
  void setRemove(bool isRemove) { m_isRemove = isRemove; }
  bool isInverted() const { return m_isInverted; }
  void setInverted(bool isInverted) { m_isInverted = isInverted; }
  bool isClosed() const { return m_isClosed; }
  void setClosed(bool isClosed) { m_isClosed = isClosed; }
  bool isEnabled() const { return m_isEnabled; }
  void setEnabled(bool isEnabled) { m_isEnabled = isEnabled; }
  int feather() const { return m_feather; }
  void setFeather(int feather) { m_feather = feather; }
  float scale() const { return m_scale; }
  void setScale(float scale) { m_scale = scale; }
  float zoom() const { return m_zoom; }
  void setZoom(float zoom) { m_zoom = zoom; }

  // Appends at the end of the outline; 0. A null handle is not added.
  int addHandle(MaskHandlePtr handle);
  void clearHandles() { m_handles.clear(); }
  iterator begin() { return m_handles.begin(); }
  iterator end() { return m_handles.end(); }
  const_iterator begin() const { return m_handles.begin(); }
  const_iterator end() const { return m_handles.end(); }
  std::size_t handleCount() const { return m_handles.size(); }

private:
  QUuid m_id;
  QString m_maskName;
  bool m_isRemove = true;
  bool m_isInverted = false;
  bool m_isClosed = false;
  bool m_isEnabled = true;
  int m_feather = 0;
  float m_scale = 1.0f;
  float m_zoom = 1.0f;
  HandleList m_handles;
};

using MaskPtr = std::shared_ptr<Mask>;

}  // namespace mtr::app
