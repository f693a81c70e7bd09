#pragma once

#include <QByteArray>
#include <QColor>
#include <QDomElement>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <QXmlStreamWriter>

#include <memory>

#include "app/items/abstractprojectitem.h"

namespace mtr::app {

// A line of text painted over the finished picture. The id is not saved; a
// loaded item gets a new one, while assignment copies it.
class TextItem : public AbstractProjectItem {
public:
  // Which string is shown.
  static constexpr int kUseOwnText = 0;
  static constexpr int kUseFileName = 1;
  static constexpr int kUseFullPath = 2;
  // Alignment about the anchor point.
  static constexpr int kAlignLeft = 0;
  static constexpr int kAlignCenter = 1;
  static constexpr int kAlignRight = 2;

  TextItem();
  TextItem(const TextItem&) = default;
  TextItem& operator=(const TextItem&) = default;
  ~TextItem() override = default;

  // Every element is required; 0 or 5.
  int load(const QDomElement& element) override;
  // 0, or 18 when a value or the element cannot be written.
  int save(QXmlStreamWriter& writer) override;

  const QUuid& id() const { return m_id; }
  bool isEnabled() const { return m_isEnabled; }
  void setEnabled(bool isEnabled) { m_isEnabled = isEnabled; }
  double zoom() const { return m_zoom; }
  void setZoom(double zoom) { m_zoom = zoom; }
  const QString& textItemName() const { return m_textItemName; }
  void setTextItemName(const QString& name) { m_textItemName = name; }
  int useOption() const { return m_useOption; }
  void setUseOption(int useOption) { m_useOption = useOption; }
  // The item's own text as the Base64 form of its UTF-8 bytes.
  const QByteArray& textString() const { return m_textString; }
  void setTextString(const QByteArray& textString) { m_textString = textString; }
  const QString& fontName() const { return m_fontName; }
  void setFontName(const QString& fontName) { m_fontName = fontName; }
  bool isBold() const { return m_isBold; }
  void setBold(bool isBold) { m_isBold = isBold; }
  bool isItalic() const { return m_isItalic; }
  void setItalic(bool isItalic) { m_isItalic = isItalic; }
  bool isUnderlined() const { return m_isUnderlined; }
  void setUnderlined(bool isUnderlined) { m_isUnderlined = isUnderlined; }
  int alignment() const { return m_alignment; }
  void setAlignment(int alignment) { m_alignment = alignment; }
  const QColor& color() const { return m_color; }
  void setColor(const QColor& color) { m_color = color; }
  int fontSize() const { return m_fontSize; }
  void setFontSize(int fontSize) { m_fontSize = fontSize; }
  double opacity() const { return m_opacity; }
  void setOpacity(double opacity) { m_opacity = opacity; }
  // The anchor's offset from the canvas centre in half canvas widths and heights.
  const QPointF& position() const { return m_position; }
  void setPosition(const QPointF& position) { m_position = position; }
  // Degrees about the anchor point.
  double angle() const { return m_angle; }
  void setAngle(double angle) { m_angle = angle; }

private:
  QUuid m_id;
  bool m_isEnabled = true;
  double m_zoom = 1.0;
  QString m_textItemName;
  int m_useOption = kUseOwnText;
  QByteArray m_textString;
  QString m_fontName = QStringLiteral("Arial");
  bool m_isBold = false;
  bool m_isItalic = false;
  bool m_isUnderlined = false;
  int m_alignment = kAlignLeft;
  QColor m_color = QColor(255, 255, 255, 255);
  int m_fontSize = 72;
  double m_opacity = 1.0;
  QPointF m_position;
  double m_angle = 0.0;
};

using TextItemPtr = std::shared_ptr<TextItem>;

}  // namespace mtr::app
