#include "ui/widgets/animatedthumbnail.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QTimer>

#include <cmath>

namespace mtr::ui::common {

namespace {
constexpr double kHalfTurn = 3.14159265;
constexpr int kFrameMs = 50;

// The clear picture a thumbnail shows until its own arrives, one per size
// and shared: a list of a thousand loading photos would otherwise hold a
// thousand of them.
QPixmap emptyPicture(const QSize& size) {
  const QString key = QStringLiteral("mattora-empty-thumbnail-%1x%2").arg(size.width()).arg(size.height());
  QPixmap empty;
  if (QPixmapCache::find(key, &empty)) return empty;
  empty = QPixmap(size);
  empty.fill(Qt::transparent);
  QPixmapCache::insert(key, empty);
  return empty;
}
// One beat for every thumbnail still loading: a list of thousands of photos
// waiting for their thumbnails would otherwise run a timer per row, twenty
// beats a second each, on screen or not. Made on first use on the GUI
// thread and never destroyed, like the pictures above.
class LoadingBeat : public QObject {
public:
  static LoadingBeat& instance() {
    static auto* const beat = new LoadingBeat;
    return *beat;
  }
  void add(AnimatedThumbnail* thumbnail) {
    m_loading.insert(thumbnail);
    if (!m_timer.isActive()) m_timer.start(kFrameMs);
  }
  void remove(AnimatedThumbnail* thumbnail) {
    m_loading.remove(thumbnail);
    if (m_loading.isEmpty()) m_timer.stop();
  }

private:
  LoadingBeat() {
    connect(&m_timer, &QTimer::timeout, this, [this] {
      // A copy: a repaint may end a row's loading.
      const QSet<AnimatedThumbnail*> loading = m_loading;
      for (AnimatedThumbnail* thumbnail : loading) thumbnail->SlotUpdateAnimation();
    });
  }
  QTimer m_timer;
  QSet<AnimatedThumbnail*> m_loading;
};

}  // namespace

AnimatedThumbnail::AnimatedThumbnail(const QSize& size, QWidget* parent) : QLabel(parent) {
  setFixedSize(size);
  setAutoFillBackground(true);
  setPalette(QPalette(Qt::transparent));
  setAlignment(Qt::AlignCenter);
  setPixmap(emptyPicture(size));
  setLoading(true);
}

AnimatedThumbnail::~AnimatedThumbnail() { setLoading(false); }

bool AnimatedThumbnail::isLoading() const { return m_loading; }

void AnimatedThumbnail::setLoading(bool loading) {
  if (loading == m_loading) return;
  m_loading = loading;
  if (loading) {
    LoadingBeat::instance().add(this);
  } else {
    LoadingBeat::instance().remove(this);
  }
}

QPixmap AnimatedThumbnail::fitted(const QPixmap& pixmap, const QSize& size, qreal ratio) {
  if (pixmap.isNull() || pixmap.deviceIndependentSize().toSize() == size) return pixmap;
  const int w = size.width(), h = size.height();
  // The same picture fitted to the same size a moment ago (the other photo
  // list's row of the same photo): its pixels are shared, not made again.
  struct Fitted {
    qint64 source = 0;
    QSize size;
    qreal ratio = 1.0;
    QPixmap pixmap;
  };
  static auto* const last = new Fitted;  // never destroyed, like the pictures above
  if (last->source == pixmap.cacheKey() && last->size == size && last->ratio == ratio) return last->pixmap;
  // Drawn on an image that goes once copied into the pixmap: a picture
  // painted on keeps its paint engine for as long as it lives. It has as
  // many device pixels as the screen, or a dense screen shows it blurred.
  QImage canvas(size * ratio, QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(ratio);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QRect target;
  if (pixmap.width() > pixmap.height()) {
    const int scaledWidth = int(double(h) / pixmap.height() * pixmap.width());
    target = QRect(int(w * 0.5 - scaledWidth * 0.5), 0, scaledWidth, h);
  } else {
    const int scaledHeight = int(double(w) / pixmap.width() * pixmap.height());
    target = QRect(0, int(h * 0.5 - scaledHeight * 0.5), w, scaledHeight);
  }
  painter.drawPixmap(target, pixmap);
  painter.end();
  *last = Fitted{pixmap.cacheKey(), size, ratio, QPixmap::fromImage(canvas)};
  return last->pixmap;
}

void AnimatedThumbnail::setThumbnail(const QPixmap& pixmap) {
  if (pixmap.isNull()) {
    setLoading(true);
    setPixmap(QPixmap());
    return;
  }
  setPixmap(fitted(pixmap, size(), devicePixelRatio()));
  setLoading(false);
  update();
}

void AnimatedThumbnail::SlotUpdateAnimation() {
  m_phase += 0.1;
  if (m_phase > kHalfTurn) m_phase = 0;
  // A row off screen is hidden: its next frame is drawn when it shows.
  if (isVisible()) update();
}

bool AnimatedThumbnail::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) m_pressed = true;
      break;
    case QEvent::MouseButtonDblClick:
      m_doubleClicked = true;
      break;
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (m_pressed && !m_doubleClicked && rect().contains(mouse->position().toPoint())) emit SignalClicked();
      m_pressed = false;
      m_doubleClicked = false;
      break;
    }
    default:
      break;
  }
  return QLabel::event(event);
}

void AnimatedThumbnail::paintEvent(QPaintEvent* event) {
  if (m_loading) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.translate(width() / 2, height() / 2);
    // Twelve dots whose size and opacity run round the circle.
    for (int n = 11; n >= 0; --n) {
      double a = n / 12.0 * kHalfTurn + m_phase;
      if (a > kHalfTurn) a -= kHalfTurn;
      const double s = std::sin(2 * a - kHalfTurn / 2);
      painter.setOpacity(qMax(0.0, s));
      const double r = 2 * s + 0.5;
      if (s > 0) painter.drawEllipse(QRectF(14 - r, 14 - r, 2 * r, 2 * r));
      painter.rotate(30);
    }
  }
  QLabel::paintEvent(event);
}

}  // namespace mtr::ui::common
