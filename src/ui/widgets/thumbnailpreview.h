#pragma once

#include <QFrame>
#include <QImage>
#include <QRect>
#include <QSize>

class QLabel;
class QMimeData;
class QTimer;

namespace mtr::app {
class ColorProfileManager;
}

namespace mtr::ui::common {

// The picture as the screen should show it: converted from the default
// profile to the monitor's when colour management is on, else unchanged.
QImage displayCopy(const app::ColorProfileManager& manager, const QImage& image);

// The picture slot of a single-image panel: one image with its pixel size,
// a drop placeholder while it is empty, a placeholder inviting a click while
// its file is offline, and a spinning indicator while an image loads. It
// reports drops and clicks; its owner decides what they mean.
class ThumbnailPreview : public QFrame {
  Q_OBJECT
public:
  enum State : int { ImageState = 0, EmptyState = 1, OfflineState = 2 };

  explicit ThumbnailPreview(QWidget* parent = nullptr);
  ~ThumbnailPreview() override;

  // State 2 shows the relink placeholder; a null image the drop placeholder;
  // anything else the image, captioned "width x height" when `size` is not
  // empty. Ends the loading animation.
  void setImage(int state, const QImage& image, const QSize& size);
  // True hides the caption and starts the animation; false stops it.
  void setLoading(bool loading);
  // Re-derives the shown image from the loaded one, converted for the
  // monitor when colour management is on.
  void applyColorManagement(const app::ColorProfileManager& manager);

  int state() const;
  bool isLoading() const;
  QString caption() const;
  bool isCaptionShown() const;
  double animationPhase() const;

  // Whether the preview would take this drag: exactly one URL, a local file
  // that is not a folder.
  static bool acceptsDragData(const QMimeData* data);

signals:
  void SignalDragDropDataAdded(const QMimeData* data = nullptr);
  void SignalMousePressDetected();

public slots:
  void SlotUpdateAnimation();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  const QImage& currentPicture() const;
  void updateTargetRect();

  struct ThumbnailPreviewImpl;
  ThumbnailPreviewImpl* d;
};

}  // namespace mtr::ui::common
