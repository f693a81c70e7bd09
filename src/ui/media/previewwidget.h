#pragma once

#include <QImage>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <memory>

namespace mtr::app {
class ColorProfileManager;
}

namespace mtr::ui::common {

class MattoraModel;

// The preview of an import page and of the batch export page: the selected
// photos of its list, one large with its pixel size or up to four in a grid
// with the number selected. Files dropped on it are imported, and a swipe
// with the mouse steps to the next (left, up) or the previous (right, down)
// photo.
class PreviewWidget : public QWidget {
  Q_OBJECT
public:
  // Swipe directions as the mouse moved.
  enum Swipe : int { NoSwipe = 0, SwipeLeft = 1, SwipeRight = 2, SwipeUp = 3, SwipeDown = 4 };

  // `dataType` is the list's: 1102 foreground photos, 1103 backgrounds.
  PreviewWidget(std::shared_ptr<MattoraModel> model, int dataType, bool acceptDrops, QWidget* parent = nullptr);
  ~PreviewWidget() override;

  // A new picture (a thumbnail the worker made) for a photo that is shown.
  void setImage(const app::ColorProfileManager& manager, const QUuid& id, const QImage& image);
  // The photo's file makes no picture now (its thumbnail failed): neither
  // the picture it held before nor its size is drawn.
  void showNoPicture(const QUuid& id);
  // Whether a new picture for the photo would be used: only photos of the
  // selection keep one. The pages ask before they convert a thumbnail.
  bool holdsImage(const QUuid& id) const;
  // Forgets the photo; the number of entries removed.
  int removeImage(const QUuid& id);
  // Shows a new selection: the first four photos, and the count of all.
  void showImages(const app::ColorProfileManager& manager, const QList<QUuid>& ids);
  // Converts every shown picture afresh (the monitor or the settings changed).
  void applyColorManagement(const app::ColorProfileManager& manager);

  const QList<QUuid>& shownIds() const;
  int requestedCount() const;
  int swipeDirection() const;

signals:
  void SignalMouseDoubleClicked();
  // The header worker's answer for a photo's file, handed to this thread.
  void SignalFileChecked(const QUuid& id, const QString& path, int result);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  struct PreviewWidgetImpl;
  std::unique_ptr<PreviewWidgetImpl> d;
};

}  // namespace mtr::ui::common
