#pragma once

#include <QString>

namespace mtr::app {

// The built-in documents of the document model (Qt resources).
// The blank project of this edition.
inline const QString kDefaultProjectResource = QStringLiteral(":/Files/DefaultXml_RIDed.xml");
// The blank project of plug-in mode.
inline const QString kDefaultPluginProjectResource = QStringLiteral(":/Files/DefaultXml_VOZizuve.xml");
// The settings a new background, overlay or plain image layer starts with.
inline const QString kDefaultLayersResource = QStringLiteral(":/Files/DefaultLayers_RIDed.xml");

// Registers the resource bundle of the built-in documents. The bundle lives in
// a static library, whose automatic registration the linker may drop, so
// every reader of a built-in document calls this first; repeated calls cost
// nothing.
void initDocumentResources();

}  // namespace mtr::app
