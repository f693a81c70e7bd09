#pragma once

#include <QDomElement>
#include <QXmlStreamWriter>

#include <string>

#include "app/items/abstractprojectitem.h"

namespace mtr::app {

// How pictures are written to files: format and its quality or compression,
// the batch export's folder, file-name prefix and suffix, colour profile and
// metadata, batched backgrounds, and two collapsed flags of the export panel.
// Setters take any value; only reading a file checks ranges.
class ExportSettings : public AbstractProjectItem {
public:
  // 0 TGA, 1 BMP, 2 TIFF, 3 PNG, 4 JPEG.
  enum Format : int { Tga = 0, Bmp = 1, Tiff = 2, Png = 3, Jpeg = 4 };

  ExportSettings() = default;

  int format() const { return m_format; }
  void setFormat(int value) { m_format = value; }
  // The suffix of exported files of a format ("tga", "bmp", "tiff", "png",
  // "jpg"); empty for a number that is no format.
  static QString fileSuffix(int format);

  int quality() const { return m_quality; }
  void setQuality(int value) { m_quality = value; }
  int pngCompressionLevel() const { return m_pngCompressionLevel; }
  void setPngCompressionLevel(int value) { m_pngCompressionLevel = value; }
  int tiffCompressionType() const { return m_tiffCompressionType; }
  void setTiffCompressionType(int value) { m_tiffCompressionType = value; }

  const std::wstring& path() const { return m_path; }
  void setPath(const std::wstring& value) { m_path = value; }
  const std::wstring& prefix() const { return m_prefix; }
  void setPrefix(const std::wstring& value) { m_prefix = value; }
  const std::wstring& suffix() const { return m_suffix; }
  void setSuffix(const std::wstring& value) { m_suffix = value; }

  bool embedColorProfile() const { return m_embedColorProfile; }
  void setEmbedColorProfile(bool value) { m_embedColorProfile = value; }
  bool preserveExifData() const { return m_preserveExifData; }
  void setPreserveExifData(bool value) { m_preserveExifData = value; }
  bool useBatchedBackgrounds() const { return m_useBatchedBackgrounds; }
  void setUseBatchedBackgrounds(bool value) { m_useBatchedBackgrounds = value; }
  bool codecCollapsed() const { return m_codecCollapsed; }
  void setCodecCollapsed(bool value) { m_codecCollapsed = value; }
  bool selectionCollapsed() const { return m_selectionCollapsed; }
  void setSelectionCollapsed(bool value) { m_selectionCollapsed = value; }

  // Reads the "exportSettings" child of the project element; 0 or 5.
  int load(const QDomElement& projectElement) override;
  int save(QXmlStreamWriter& writer) override;

private:
  int m_format = Png;
  int m_quality = 100;
  int m_pngCompressionLevel = 0;
  int m_tiffCompressionType = 0;
  std::wstring m_path;
  std::wstring m_prefix;
  std::wstring m_suffix;
  bool m_embedColorProfile = true;
  bool m_preserveExifData = true;
  bool m_useBatchedBackgrounds = false;
  bool m_codecCollapsed = false;
  bool m_selectionCollapsed = false;
};

}  // namespace mtr::app
