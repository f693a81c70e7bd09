#pragma once

#include <QDomElement>
#include <QXmlStreamWriter>

namespace mtr::app {

// Every persistent object of the document reads its part of the project file
// from the DOM tree and writes it through the stream writer. Both return 0 or
// a result code (MTerr); no exception leaves them.
class AbstractProjectItem {
public:
  virtual ~AbstractProjectItem() = default;
  virtual int load(const QDomElement& element) = 0;
  virtual int save(QXmlStreamWriter& writer) = 0;

protected:
  AbstractProjectItem() = default;
  AbstractProjectItem(const AbstractProjectItem&) = default;
  AbstractProjectItem& operator=(const AbstractProjectItem&) = default;
};

}  // namespace mtr::app
