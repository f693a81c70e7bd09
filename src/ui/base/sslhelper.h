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
  ~SSLHelper() override;

  // Connects and waits, without taking user input, until the handshake
  // succeeded, reported certificate errors, failed otherwise (refused,
  // unknown host, dropped) or the time limit passed; then closes the socket.
  void probe();
  // Whether this probe reloaded the CA list.
  bool reloadedCaCertificates() const { return m_reloaded; }
  // Whether this probe sat out its time limit instead of ending on an answer.
  bool timedOut() const { return m_timedOut; }

private slots:
  void ready();
  void sslErrors(const QList<QSslError>& errors);

private:
  QString m_host;
  int m_port;
  QSslSocket* m_socket;
  QTimer* m_timer;
  QEventLoop m_loop;
  bool m_reloaded = false;
  bool m_timedOut = false;
};

}  // namespace mtr::ui::common
