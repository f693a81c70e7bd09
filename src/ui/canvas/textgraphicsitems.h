#pragma once

#include <QByteArray>
#include <QColor>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QUuid>

#include "ui/canvas/layergraphicsitems.h"

namespace mtr::ui::common {

class TextScaleGraphicsItem;

// What a text and its frame share: the text box about the anchor (the item's
// origin), measured as the output measures it, so both have the same box.
class TextBoxGraphicsItem : public QGraphicsSimpleTextItem {
public:
  Qt::Alignment textAlignment() const { return m_alignment; }
  void setTextAlignment(Qt::Alignment alignment);
  // Base64 of UTF-8, as the text notifications carry it.
  void setEncodedText(const QByteArray& encodedText);
  void setPlainText(const QString& text);
  void setItemFont(const QFont& font);
  const QRectF& textBox() const { return m_box; }

  QRectF boundingRect() const override;
  QPainterPath shape() const override;

protected:
  TextBoxGraphicsItem(const QUuid& textId, const QString& text, const QFont& font, Qt::Alignment alignment);
  const QUuid& boxTextId() const { return m_textId; }

private:
  void measure();

  QUuid m_textId;
  Qt::Alignment m_alignment;
  QRectF m_box;
};

// One text item of the current photo, drawn over the rendered picture.
class TextLayerGraphicsItem : public TextBoxGraphicsItem {
public:
  TextLayerGraphicsItem(const QUuid& textId, const QString& text, const QFont& font, int stackIndex);

  const QUuid& textId() const { return boxTextId(); }
  bool isCurrent() const { return m_current; }
  void setCurrent(bool current) { m_current = current; }
  int stackIndex() const { return m_stackIndex; }
  void setStackIndex(int index);
  const QColor& textColor() const { return m_color; }
  void setTextColor(const QColor& color);
  double textOpacity() const { return m_opacity; }
  void setTextOpacity(double opacity);

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  int type() const override;

private:
  bool m_current = true;
  int m_stackIndex = 0;
  QColor m_color = Qt::white;
  double m_opacity = 1.0;
};

// The selected text's dashed frame; its scale handle sits on the anchor.
class TextQuadGraphicsItem : public TextBoxGraphicsItem {
public:
  TextQuadGraphicsItem(const QUuid& textId, const QString& text, const QFont& font, Qt::Alignment alignment);
  ~TextQuadGraphicsItem() override;

  const QUuid& textId() const { return boxTextId(); }
  void setTextFont(const QFont& font) { setItemFont(font); }
  double handleRotation() const { return m_handleRotation; }
  // The scale handle ignores the frame's transformations, so it is turned on
  // its own to stay square with the frame.
  void setHandleRotation(double degrees);
  void setScaleHandleSelected(bool selected);
  QPointF sceneAnchor() const { return mapToScene(QPointF(0, 0)); }
  TextScaleGraphicsItem* scaleHandle() const { return m_scaleHandle; }

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  int type() const override;

private:
  double m_handleRotation = 0.0;
  QPen m_pen;
  TextScaleGraphicsItem* m_scaleHandle;
};

// The text's handles look and behave as the layer frame's do.
class TextScaleGraphicsItem : public LayerScaleGraphicsItem {
public:
  explicit TextScaleGraphicsItem(QGraphicsItem* parent);
  int type() const override;
};

class TextRotateGraphicsItem : public LayerRotateGraphicsItem {
public:
  TextRotateGraphicsItem();
  int type() const override;
};

}  // namespace mtr::ui::common
