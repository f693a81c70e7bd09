#include "ui/base/sslhelper.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace mtr::ui::common {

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

SSLHelper::~SSLHelper() = default;

void SSLHelper::probe() {
  m_socket->connectToHostEncrypted(m_host, quint16(m_port), QIODevice::ReadWrite);
  m_timer->start(kTimeoutMs);
  // A connection that failed inside connectToHostEncrypted asked the loop to
  // stop before it ran, which exec() would not see.
  if (m_socket->state() != QAbstractSocket::UnconnectedState) m_loop.exec(QEventLoop::ExcludeUserInputEvents);
  m_timer->stop();
  m_socket->blockSignals(true);
  m_socket->abort();
  m_socket->blockSignals(false);
}

void SSLHelper::ready() { m_loop.exit(0); }

void SSLHelper::sslErrors(const QList<QSslError>&) {
  // OpenSSL reads the system store itself; reloading the list into the
  // default configuration makes every later socket of the process trust a
  // root that was added to the store after the first TLS use.
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setCaCertificates(QSslConfiguration::systemCaCertificates());
  QSslConfiguration::setDefaultConfiguration(configuration);
  m_reloaded = true;
  m_loop.exit(0);
}

}  // namespace mtr::ui::common
