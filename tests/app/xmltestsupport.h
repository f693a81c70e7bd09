#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QXmlStreamWriter>

#include <functional>

namespace mtr::app::test {

// The document element of `xml`; a null element when it does not parse.
inline QDomElement parseRoot(const QString& xml, QDomDocument& document) {
  document = QDomDocument();
  if (!document.setContent(xml)) return QDomElement();
  return document.documentElement();
}

// What `write` produces through a fresh writer (no indentation, like a save).
inline QString writtenBy(const std::function<void(QXmlStreamWriter&)>& write) {
  QByteArray bytes;
  QXmlStreamWriter writer(&bytes);
  write(writer);
  return QString::fromUtf8(bytes);
}

}  // namespace mtr::app::test
