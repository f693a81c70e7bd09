#pragma once

// One TLS handshake with a server before the real connection: when the
// handshake reports certificate errors, the process reloads the system's CA
// certificates into its default TLS configuration, so that connections made
// afterwards trust a root that was added to the system store since start-up.

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

class QSslSocket;
class QTimer;

namespace mtr::ui::common {

class SSLHelper : public QObject {
  Q_OBJECT
public:
  // The probe's time limit.
  static constexpr int kTimeoutMs = 10000;

  SSLHelper(const QString& host, int port);
  // Destroying a running probe ends it: its connection closes at once. A CA
  // reload already under way still completes.
  ~SSLHelper() override;

  // Starts the probe and returns at once; SignalFinished() follows, from the
  // event loop, when the handshake succeeded, reported certificate errors
  // (once the CA list is reloaded, which reads the system store on a worker
  // thread), failed otherwise (refused, unknown host, dropped) or the time
  // limit passed. For callers with a window: nothing here waits.
  void start();
  // The same probe run to its end in a local event loop that takes no user
  // input: for start-up, before there is a window to keep alive.
  void probe();
  bool isFinished() const { return m_finished; }
  // Whether this probe reloaded the CA list.
  bool reloadedCaCertificates() const { return m_reloaded; }
  // Whether this probe sat out its time limit instead of ending on an answer.
  bool timedOut() const { return m_timedOut; }

signals:
  void SignalFinished();

private slots:
  void ready();
  void sslErrors(const QList<QSslError>& errors);

private:
  void finish();

  QString m_host;
  int m_port;
  QSslSocket* m_socket;
  QTimer* m_timer;
  QEventLoop m_loop;
  bool m_started = false;
  bool m_reloading = false;
  bool m_finished = false;
  bool m_reloaded = false;
  bool m_timedOut = false;
};

}  // namespace mtr::ui::common
