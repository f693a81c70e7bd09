#include "ui/widgets/slider.h"

#include <QApplication>
#include <QPointer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>

#include "ui/widgets/kitpainting.h"
#include "ui/widgets/signalblocker.h"

namespace mtr::ui::common {

namespace {

constexpr int kHandleSize = 16;

// The sliders draw themselves; the style only has to agree with that
// drawing on where the handle is, and must let the left button set the
// value directly (the press jumps the handle under the pointer).
class KitSliderStyle : public QProxyStyle {
public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    if (hint == SH_Slider_PageSetButtons) return Qt::NoButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_SliderLength || metric == PM_SliderControlThickness) return kHandleSize;
    if (metric == PM_SliderThickness) return 20;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
    if (control == CC_Slider) {
      const auto* slider = static_cast<const QStyleOptionSlider*>(option);
      const QRect r = slider->rect;
      if (sub == SC_SliderGroove) return r;
      if (sub == SC_SliderHandle) {
        const int x = sliderPositionFromValue(slider->minimum, slider->maximum, slider->sliderPosition,
                                              r.width() - kHandleSize, slider->upsideDown);
        return QRect(r.left() + x, r.top() + 2, kHandleSize, kHandleSize);
      }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
  }
};

QStyle* kitSliderStyle() {
  static QPointer<QStyle> style;
  if (!style) {
    style = new KitSliderStyle;
    style->setParent(qApp);
  }
  return style;
}

}  // namespace

SliderBase::SliderBase(int defaultValue, QWidget* parent)
    : QSlider(Qt::Horizontal, parent),
      m_defaultValue(defaultValue),
      m_handle(kitPixmap(":/Images/SliderHandle.png")),
      m_handleOver(kitPixmap(":/Images/SliderHandleOver.png")),
      m_handleDisabled(kitPixmap(":/Images/SliderHandleDisabled.png")) {
  setStyle(kitSliderStyle());
  // The value follows the handle only on release; the drag itself reports
  // through sliderMoved.
  setTracking(false);
  setAttribute(Qt::WA_Hover);
}

void SliderBase::setValueQuietly(int value) {
  SignalBlocker blocker(this);
  setValue(value);
}

void SliderBase::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    setValue(m_defaultValue);
    emit SignalRightClicked(true);
    event->accept();
    return;
  }
  QSlider::mousePressEvent(event);
}

void SliderBase::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      // Stepping is the spin box's job; the slider only reports the key and
      // keeps it from scrolling the panel.
      emit SignalKeyPressed(event);
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void SliderBase::wheelEvent(QWheelEvent* event) {
  // Values never change under the wheel: the panel underneath scrolls.
  event->ignore();
}

void SliderBase::drawHandle(QPainter& painter) {
  const int span = maximum() - minimum();
  int x = 0;
  if (span > 0)
    x = int(qint64(width() - kHandleSize) * qAbs(qint64(sliderPosition()) - minimum()) / span);
  const QPixmap& picture =
      !isEnabled() ? m_handleDisabled : (testAttribute(Qt::WA_UnderMouse) ? m_handleOver : m_handle);
  painter.drawPixmap(x, 2, picture);
  // The keyboard's place: the handle's rim turns blue. The arrow keys it
  // brings move this handle (through the spin box beside it).
  if (showsKeyboardFocus(this)) drawFocusRing(painter, QRectF(x, 2, kHandleSize, kHandleSize));
}

struct Slider::SliderImpl {
  QPixmap left, right, centre;
  QPixmap leftDisabled, rightDisabled, centreDisabled;
};

Slider::Slider(int value, int minimum, int maximum, QWidget* parent)
    : SliderBase(value, parent), d(new SliderImpl) {
  d->left = kitPixmap(":/Images/SliderLeft.png");
  d->right = kitPixmap(":/Images/SliderRight.png");
  d->centre = kitPixmap(":/Images/SliderCenter.png");
  d->leftDisabled = kitPixmap(":/Images/SliderLeftDisabled.png");
  d->rightDisabled = kitPixmap(":/Images/SliderRightDisabled.png");
  d->centreDisabled = kitPixmap(":/Images/SliderCenterDisabled.png");
  setRange(minimum, maximum);
  setValue(value);
}

Slider::~Slider() { delete d; }

void Slider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool enabled = isEnabled();
  const int w = width();
  painter.drawPixmap(2, 6, enabled ? d->left : d->leftDisabled);
  painter.drawTiledPixmap(QRect(QPoint(6, 6), QPoint(w - 7, 13)), enabled ? d->centre : d->centreDisabled);
  painter.drawPixmap(w - 6, 6, enabled ? d->right : d->rightDisabled);
  drawHandle(painter);
}

}  // namespace mtr::ui::common
