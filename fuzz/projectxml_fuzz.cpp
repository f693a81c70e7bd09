// Arbitrary bytes through QDomDocument into the item list readers, which must
// return a code and never crash, whatever a hand-edited project file holds.
// A list read without failure must also save, and its saved text must read
// back and save again to the very same text. Each item family is reached
// through its list; a list added to the document model gets a line in
// LLVMFuzzerTestOneInput.

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QXmlStreamWriter>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/items/compositelist.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/items/masklist.h"
#include "app/items/textlist.h"
#include "app/items/transformlist.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/canvas.h"
#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayersettings.h"
#include "app/xml/projectxml.h"

namespace {

using namespace mtr::app;

void check(bool condition) {
  if (!condition) std::abort();
}

template <class List>
QByteArray savedText(List& list, int& result) {
  QByteArray bytes;
  QXmlStreamWriter writer(&bytes);
  result = list.save(writer);
  return bytes;
}

template <class List>
void fuzzList(const QDomElement& parent) {
  List list;
  const int loaded = list.load(parent);
  check(loaded == kMtSuccess || loaded == kMtInvalidData || loaded == kMtOutOfMemory);

  int saved = -1;
  const QByteArray first = savedText(list, saved);
  // Half-read lists are discarded by their callers; only a whole read must
  // survive a save.
  if (loaded != kMtSuccess) return;
  check(saved == kMtSuccess);

  QDomDocument document;
  check(document.setContent(QByteArray("<s>") + first + QByteArray("</s>")));
  List again;
  check(again.load(document.documentElement()) == kMtSuccess);
  check(again.size() == list.size());
  int savedAgain = -1;
  check(savedText(again, savedAgain) == first && savedAgain == kMtSuccess);

  List copy;
  copy = list;
  check(copy.size() == list.size());
}

// Document objects that read one element: `own` when they receive their own
// element (an image layer, a "layerSetting"), otherwise the element holding
// it. They return one of their codes, and a whole read survives a save and
// reads back to the same text.
template <class Make>
void fuzzObject(const QDomElement& element, bool own, Make make) {
  auto object = make();
  const int loaded = object->load(element);
  check(loaded == kMtSuccess || loaded == kMtInvalidData || loaded == kMtOutOfMemory ||
        loaded == kMtNoForegroundLayerSettings || loaded == kMtInvalidOption || loaded == kMtInvalidLayerType);
  int saved = -1;
  const QByteArray first = savedText(*object, saved);
  if (loaded != kMtSuccess) return;
  check(saved == kMtSuccess);

  QDomDocument document;
  check(document.setContent(own ? first : QByteArray("<s>") + first + QByteArray("</s>")));
  auto again = make();
  check(again->load(document.documentElement()) == kMtSuccess);
  int savedAgain = -1;
  check(savedText(*again, savedAgain) == first && savedAgain == kMtSuccess);
}

// The layer lists read their own element. A whole read must save, and its
// saved text must read back and save again to the very same text.
template <class List>
void fuzzLayerList(const QDomElement& element) {
  List list;
  const int loaded = list.load(element);
  check(loaded == kMtSuccess || loaded == kMtInvalidData || loaded == kMtOutOfMemory);

  int saved = -1;
  const QByteArray first = savedText(list, saved);
  if (loaded != kMtSuccess) return;
  check(saved == kMtSuccess);

  QDomDocument document;
  check(document.setContent(first));
  List again;
  check(again.load(document.documentElement()) == kMtSuccess);
  int savedAgain = -1;
  check(savedText(again, savedAgain) == first && savedAgain == kMtSuccess);
}

// Text forms: whatever the number readers take, the writers give back a text
// that reads to the same value.
void fuzzTextForms(const QString& text) {
  double d = 0;
  if (textToDouble(text, d)) {
    double back = 0;
    check(textToDouble(doubleToText(d), back));
    check(std::isnan(d) ? std::isnan(back) : std::memcmp(&d, &back, sizeof d) == 0);
  }
  float f = 0;
  if (textToFloat(text, f)) {
    float back = 0;
    check(textToFloat(floatToText(f), back));
    check(std::isnan(f) ? std::isnan(back) : std::memcmp(&f, &back, sizeof f) == 0);
  }
  int i = 0;
  if (textToInt(text, i)) {
    int back = 1;
    check(textToInt(intToText(i), back) && back == i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  fuzzTextForms(QString::fromUtf8(bytes));

  QDomDocument document;
  if (!document.setContent(bytes)) return 0;
  const QDomElement root = document.documentElement();
  // The lists sit inside a settings element: try the root and its children.
  for (QDomElement parent = root; !parent.isNull();
       parent = parent == root ? root.firstChildElement() : parent.nextSiblingElement()) {
    fuzzList<KeyList>(parent);
    fuzzList<FilterList>(parent);
    fuzzList<CompositeList>(parent);
    fuzzList<TransformList>(parent);
    fuzzList<MaskList>(parent);
    fuzzList<TextList>(parent);
    fuzzObject(parent, false, [] { return std::make_unique<Canvas>(); });
    fuzzObject(parent, false, [] { return std::make_unique<ExportSettings>(); });
    fuzzObject(parent, false, [] { return std::make_unique<ForegroundImageLayerSettings>(); });
    fuzzObject(parent, true, [] { return std::make_unique<ImageLayerSettings>(); });
    fuzzObject(parent, true, [] { return std::make_unique<ImageLayer>(kPlainImageLayer, QString(), QString()); });
  }
  return 0;
}
