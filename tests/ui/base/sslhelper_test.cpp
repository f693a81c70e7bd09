#include <QCoreApplication>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "ui/base/sslhelper.h"
#include "../testcertificate.h"

using namespace mtr::ui::common;

namespace {

// A port nobody listens on: taken, then released.
quint16 closedPort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost)) return 1;
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

}  // namespace

TEST(SSLHelper, CertificateErrorsReloadTheCaListAndEndTheProbe) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  QSslServer server;
  server.setSslConfiguration(test::serverConfiguration());
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));

  SSLHelper helper(QStringLiteral("localhost"), server.serverPort());
  helper.probe();
  EXPECT_TRUE(helper.reloadedCaCertificates());
  EXPECT_FALSE(helper.timedOut());
}

TEST(SSLHelper, ATrustedServerEndsTheProbeWithoutReloading) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  const QSslCertificate certificate{QByteArray(test::kCertificate)};
  QSslServer server;
  server.setSslConfiguration(test::serverConfiguration());
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));

  const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
  QSslConfiguration trusting = previous;
  trusting.addCaCertificate(certificate);
  QSslConfiguration::setDefaultConfiguration(trusting);
  SSLHelper helper(QStringLiteral("localhost"), server.serverPort());
  helper.probe();
  EXPECT_FALSE(helper.reloadedCaCertificates());
  EXPECT_TRUE(QSslConfiguration::defaultConfiguration().caCertificates().contains(certificate));
  QSslConfiguration::setDefaultConfiguration(previous);
}

TEST(SSLHelper, ARefusedConnectionEndsTheProbeWithoutWaitingForTheLimit) {
  SSLHelper helper(QStringLiteral("127.0.0.1"), closedPort());
  helper.probe();
  EXPECT_FALSE(helper.reloadedCaCertificates());
  // The limit is ten seconds; a refused connection must not sit it out.
  EXPECT_FALSE(helper.timedOut());
}

// Started from a window, the probe returns at once and reports its end as a
// signal, once; certificate errors still reload the CA list before it.
TEST(SSLHelper, AStartedProbeReturnsAtOnceAndSignalsItsEnd) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  QSslServer server;
  server.setSslConfiguration(test::serverConfiguration());
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));

  SSLHelper helper(QStringLiteral("localhost"), server.serverPort());
  QSignalSpy finished(&helper, &SSLHelper::SignalFinished);
  helper.start();
  EXPECT_FALSE(helper.isFinished());
  // The bound only ends a failing wait: under a loaded sanitizer run the
  // store's reload alone takes several seconds.
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_TRUE(helper.isFinished());
  EXPECT_TRUE(helper.reloadedCaCertificates());
  EXPECT_FALSE(helper.timedOut());
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(finished.count(), 1);
}
