#include "app/project/imagelayersettings.h"

#include <QDebug>

#include "app/xml/projectxml.h"

namespace mtr::app {

struct ImageLayerSettings::ImageLayerSettingsImpl {
  QUuid parentId;
  FilterList filterList;
  TransformList transformList;
};

ImageLayerSettings::ImageLayerSettings() : d(std::make_unique<ImageLayerSettingsImpl>()) {}

ImageLayerSettings::ImageLayerSettings(const QUuid& parentId, const QDomElement& defaults)
    : d(std::make_unique<ImageLayerSettingsImpl>()) {
  d->parentId = parentId;
  // The results are not acted on: a kind without filters has no "filterList"
  // (which reads as empty anyway), and a damaged default document still
  // gives the layer whatever items could be read.
  if (const int result = d->filterList.load(defaults); result != kMtSuccess) {
    qDebug() << "Default filters of layer" << parentId << "read with result" << result;
  }
  if (const int result = d->transformList.load(defaults); result != kMtSuccess) {
    qDebug() << "Default transforms of layer" << parentId << "read with result" << result;
  }
}

ImageLayerSettings::ImageLayerSettings(const ImageLayerSettings& other)
    : AbstractProjectItem(other), d(std::make_unique<ImageLayerSettingsImpl>()) {
  *this = other;
}

ImageLayerSettings& ImageLayerSettings::operator=(const ImageLayerSettings& other) {
  if (this != &other) {
    d->parentId = other.d->parentId;
    d->filterList = other.d->filterList;
    d->transformList = other.d->transformList;
  }
  return *this;
}

ImageLayerSettings::~ImageLayerSettings() = default;

const QUuid& ImageLayerSettings::parentId() const { return d->parentId; }
FilterList& ImageLayerSettings::filterList() { return d->filterList; }
const FilterList& ImageLayerSettings::filterList() const { return d->filterList; }
TransformList& ImageLayerSettings::transformList() { return d->transformList; }
const TransformList& ImageLayerSettings::transformList() const { return d->transformList; }

int ImageLayerSettings::load(const QDomElement& element) {
  // The missing "parentId" is reported as a result like every other failure
  // rather than thrown through to the caller: no exception leaves a load.
  const int parentResult = xmlGuard([&] {
    d->parentId = QUuid::fromString(QString::fromStdWString(readTextElement(element, QStringLiteral("parentId"))));
  });
  if (parentResult != kMtSuccess) return parentResult;
  if (const int result = d->filterList.load(element); result != kMtSuccess) return result;
  return d->transformList.load(element);
}

int ImageLayerSettings::save(QXmlStreamWriter& writer) {
  const QString name = QStringLiteral("layerSetting");
  const int parentResult = xmlGuard([&] {
    writer.writeStartElement(name);
    writeTextElement(writer, d->parentId.toString().toStdWString(), QStringLiteral("parentId"), true);
  });
  if (parentResult != kMtSuccess) return parentResult;
  if (const int result = d->filterList.save(writer); result != kMtSuccess) return result;
  if (const int result = d->transformList.save(writer); result != kMtSuccess) return result;
  writer.writeEndElement();
  return writer.hasError() ? kMtWriteFailed : kMtSuccess;
}

}  // namespace mtr::app
