#include "ui/base/sslhelper.h"

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace mtr::ui::common {

namespace {

// CA reloads still reading the system store. The application's end waits
// for them: a reload left running while the process tears down Qt's globals
// reads freed memory, so a user who quits right after a probe would see the
// program crash on its way out.
struct RunningReloads {
  std::mutex mutex;
  std::condition_variable ended;
  int count = 0;
};

RunningReloads& runningReloads() {
  static auto* reloads = new RunningReloads;  // outlives every static destructor
  return *reloads;
}

void waitForRunningReloads() {
  RunningReloads& reloads = runningReloads();
  std::unique_lock<std::mutex> lock(reloads.mutex);
  reloads.ended.wait(lock, [&] { return reloads.count == 0; });
}

}  // namespace

SSLHelper::SSLHelper(const QString& host, int port)
    : m_host(host), m_port(port), m_socket(new QSslSocket(this)), m_timer(new QTimer(this)) {
  m_timer->setSingleShot(true);
  connect(m_socket, &QSslSocket::encrypted, this, &SSLHelper::ready);
  connect(m_socket, qOverload<const QList<QSslError>&>(&QSslSocket::sslErrors), this, &SSLHelper::sslErrors);
  // A refused connection, an unknown host or a dropped line ends the probe
  // at once: nothing more can come of it, and start-up is waiting.
  connect(m_socket, &QAbstractSocket::errorOccurred, this, &SSLHelper::ready);
  connect(m_socket, &QAbstractSocket::disconnected, this, &SSLHelper::ready);
  connect(m_timer, &QTimer::timeout, this, [this] {
    m_timedOut = true;
    ready();
  });
}

SSLHelper::~SSLHelper() {
  m_socket->blockSignals(true);
  m_socket->abort();
}

void SSLHelper::start() {
  if (m_started) return;
  m_started = true;
  m_socket->connectToHostEncrypted(m_host, quint16(m_port), QIODevice::ReadWrite);
  if (!m_finished && !m_reloading) m_timer->start(kTimeoutMs);
}

void SSLHelper::probe() {
  start();
  if (!m_finished) m_loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void SSLHelper::ready() {
  // While the CA list is reloaded, the end of the connection means nothing.
  if (m_finished || m_reloading) return;
  finish();
}

void SSLHelper::finish() {
  m_timer->stop();
  m_socket->blockSignals(true);
  m_socket->abort();
  m_socket->blockSignals(false);
  m_finished = true;
  m_loop.exit(0);
  // Never from inside start(), whose caller may not be ready for it (a
  // connection can fail before connectToHostEncrypted returns).
  QTimer::singleShot(0, this, &SSLHelper::SignalFinished);
}

void SSLHelper::sslErrors(const QList<QSslError>&) {
  if (m_finished || m_reloading) return;
  m_reloading = true;
  m_timer->stop();
  m_socket->blockSignals(true);
  m_socket->abort();
  m_socket->blockSignals(false);
  // OpenSSL reads the system store itself; reloading the list into the
  // default configuration makes every later socket of the process trust a
  // root that was added to the store after the first TLS use. Reading the
  // store takes long (seconds, on a large one), so it runs on a thread of
  // its own; the default configuration is guarded by Qt for that. The
  // thread does its work even when this probe is gone by then.
  static const bool waitsAtExit = [] {
    qAddPostRoutine(waitForRunningReloads);
    return true;
  }();
  Q_UNUSED(waitsAtExit);
  {
    const std::lock_guard<std::mutex> lock(runningReloads().mutex);
    ++runningReloads().count;
  }
  QThread* reload = QThread::create([] {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(configuration);
    RunningReloads& reloads = runningReloads();
    const std::lock_guard<std::mutex> lock(reloads.mutex);
    --reloads.count;
    reloads.ended.notify_all();
  });
  connect(reload, &QThread::finished, reload, &QObject::deleteLater);
  connect(reload, &QThread::finished, this, [this] {
    m_reloading = false;
    m_reloaded = true;
    finish();
  });
  reload->start();
}

}  // namespace mtr::ui::common
