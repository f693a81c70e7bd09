#pragma once

// What the hot-folder benchmarks share: a prompter that answers without
// showing anything, the GUI thread's heartbeat, the thumbnails the lists
// heard of, and the small photos that arrive.

#include <QBuffer>
#include <QColorDialog>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <algorithm>

#include "ui/base/prompter.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/shell/webviewwidget.h"

namespace orv::bench::hotfolder {

using mtr::ui::common::MattoraModel;
using mtr::ui::common::ModelObserverAdaptor;
using mtr::ui::common::Notification;
using mtr::ui::common::Prompter;

// Answers every folder chooser with one folder and every question with its
// first button; nothing is shown.
class FolderPrompter : public Prompter {
public:
  explicit FolderPrompter(QString folder) : m_folder(std::move(folder)) {}
  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                                      QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
    messages << text;
    return QMessageBox::Ok;
  }
  int choose(QWidget*, QMessageBox::Icon, const QString&, const QString& text, const QStringList&, int,
             int) override {
    messages << text;
    return 0;
  }
  QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString saveFileName(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
    return {};
  }
  QString existingDirectory(QWidget*, const QString&, const QString&) override { return m_folder; }
  QColor color(QWidget*, const QColor&, const QString&, QColorDialog::ColorDialogOptions) override { return {}; }
  int exec(QDialog*) override { return 0; }
  QAction* popupMenu(QMenu*, const QPoint&) override { return nullptr; }

  QStringList messages;

private:
  QString m_folder;
};

// The longest time the GUI thread went without serving its timers.
class Heartbeat {
public:
  Heartbeat() {
    m_timer.setInterval(5);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      m_longest = std::max(m_longest, m_clock.restart());
    });
    m_clock.start();
    m_timer.start();
  }
  qint64 longestMs() const { return std::max(m_longest, m_clock.elapsed()); }

private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_longest = 0;
};

// Photos whose thumbnails arrived, as the lists hear them.
class ThumbnailRecords : public ModelObserverAdaptor<MattoraModel> {
public:
  void notified(const Notification& n) override {
    using namespace mtr::ui::common;
    if (n.type == DataTypeForegroundLayer && n.field == DataFieldThumbnailLoaded) ids.insert(n.id);
  }
  QSet<QUuid> ids;
};

inline QByteArray smallJpeg(int index) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(20 + index % 50, 200, 40));
  QPainter painter(&image);
  painter.fillRect(QRect(20, 10, 24, 30), QColor(200, 30 + index % 100, 30));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Serves the event loop until `done` holds or `limitMs` passes, asleep
// between events as the window's own loop is: processEvents with a time
// limit returns at once when nothing is pending, and looping on it would
// take a processor from the work waited for (on one core, all of it). The
// wake-up every 20 ms looks again at a condition that changes without an
// event (a worker's flag) and at the limit.
template <class Condition>
bool serveUntil(Condition done, qint64 limitMs) {
  QElapsedTimer clock;
  clock.start();
  QTimer wakeUp;
  wakeUp.setInterval(20);
  wakeUp.start();
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Serves the event loop until the shown web pages of `window` have loaded
// (the Home screen as the user first sees it), a minute at most.
inline bool serveUntilPagesLoaded(const QWidget& window) {
  using mtr::ui::common::WebViewWidget;
  return serveUntil(
      [&] {
        const auto views = window.findChildren<WebViewWidget*>();
        return !views.isEmpty() && std::all_of(views.begin(), views.end(), [](WebViewWidget* view) {
          return !view->isVisible() || view->isLoadFinished();
        });
      },
      60000);
}

}  // namespace orv::bench::hotfolder
