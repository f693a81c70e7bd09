/*
 * Carries the export options between the object's fields and the "exportSettings" child of the
 * project element, and maps a format number to its file extension. Reading and writing both run
 * inside xmlGuard, which turns a thrown XmlException into the returned status code. Elements are
 * looked up by name, so their order in the file does not matter to reading, but the names must
 * stay the same on both sides.
 */
#include "app/project/exportsettings.h"

#include "app/project/readoptional.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {

const QString kExportSettings = QStringLiteral("exportSettings");

}  // namespace

// Gives the extension without a dot; a number that matches no case gives an empty string.
QString ExportSettings::fileSuffix(int format) {
  switch (format) {
    case Tga: return QStringLiteral("tga");
    case Bmp: return QStringLiteral("bmp");
    case Tiff: return QStringLiteral("tiff");
    case Png: return QStringLiteral("png");
    case Jpeg: return QStringLiteral("jpg");
    default: return QString();
  }
}

// Fields are assigned as they are read, so a load that fails midway leaves the earlier ones
// overwritten.
int ExportSettings::load(const QDomElement& projectElement) {
  return xmlGuard([&] {
    const QDomElement element =
        requireChildElement(projectElement, kExportSettings, "exportSettings Tag is missing");

    m_format = readIntElement(element, QStringLiteral("format"));
    // The range test relies on Tga and Jpeg being the lowest and highest format numbers.
    if (m_format < Tga || m_format > Jpeg) throw XmlException(kMtInvalidData, "Format data is invalid");

    m_quality = readIntElement(element, QStringLiteral("quality"));

    readOptional([&] { m_pngCompressionLevel = readIntElement(element, QStringLiteral("pngCompressionLevel")); },
                 [&] { m_pngCompressionLevel = 0; });
    readOptional(
        [&] {
          // Checked in a local, inside the fallback: a stored 2 throws here and ends as 0, whereas
          // a format out of range fails the whole load.
          const int type = readIntElement(element, QStringLiteral("tiffCompressionType"));
          if (type != 0 && type != 1) throw XmlException(kMtInvalidData, "tiffCompressionType");
          m_tiffCompressionType = type;
        },
        [&] { m_tiffCompressionType = 0; });

    m_path = readTextElement(element, QStringLiteral("path"));
    m_prefix = readTextElement(element, QStringLiteral("prefix"));
    m_suffix = readTextElement(element, QStringLiteral("suffix"));

    // The two came into the file together; a file lacking either predates
    // them and gets both defaults, whatever the other one said.
    readOptional(
        [&] {
          // Writing straight to the fields is fine: if the first reads as false and the second is
          // missing, the fallback overwrites both with true.
          m_embedColorProfile = readBoolElement(element, QStringLiteral("embedColorProfile"));
          m_preserveExifData = readBoolElement(element, QStringLiteral("preserveExifData"));
        },
        [&] {
          m_embedColorProfile = true;
          m_preserveExifData = true;
        });

    readOptional([&] { m_useBatchedBackgrounds = readBoolElement(element, QStringLiteral("useBatchedBackgrounds")); },
                 [&] { m_useBatchedBackgrounds = false; });

    // These two have no fallback, so a file lacking either is refused.
    m_codecCollapsed = readBoolElement(element, QStringLiteral("codecCollapsed"));
    m_selectionCollapsed = readBoolElement(element, QStringLiteral("selectionCollapsed"));
  });
}

int ExportSettings::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writer.writeStartElement(kExportSettings);
    writeIntElement(writer, m_format, QStringLiteral("format"));
    writeIntElement(writer, m_quality, QStringLiteral("quality"));
    writeIntElement(writer, m_pngCompressionLevel, QStringLiteral("pngCompressionLevel"));
    writeIntElement(writer, m_tiffCompressionType, QStringLiteral("tiffCompressionType"));
    writeTextElement(writer, m_path, QStringLiteral("path"), true);
    writeTextElement(writer, m_prefix, QStringLiteral("prefix"), true);
    writeTextElement(writer, m_suffix, QStringLiteral("suffix"), true);
    writeBoolElement(writer, m_embedColorProfile, QStringLiteral("embedColorProfile"));
    writeBoolElement(writer, m_preserveExifData, QStringLiteral("preserveExifData"));
    writeBoolElement(writer, m_useBatchedBackgrounds, QStringLiteral("useBatchedBackgrounds"));
    writeBoolElement(writer, m_codecCollapsed, QStringLiteral("codecCollapsed"));
    writeBoolElement(writer, m_selectionCollapsed, QStringLiteral("selectionCollapsed"));
    writer.writeEndElement();
    // The writer keeps its error state, so one check at the end covers every write above.
    if (writer.hasError()) throw XmlException(kMtWriteFailed, "exportSettings tag cannot be written.");
  });
}

}  // namespace mtr::app
