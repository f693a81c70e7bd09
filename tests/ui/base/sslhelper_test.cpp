#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "ui/base/sslhelper.h"

using namespace mtr::ui::common;

namespace {

// A self-signed certificate for "localhost", made for this test only: no
// client trusts it, so the handshake reports certificate errors.
const char kCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBgDCCASWgAwIBAgIUBL8BALI8r8v5h9wTWMM1gd32PKgwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI2MTIxMjE2MDAzOVoYDzIxMjYxMTE4
MTYwMDM5WjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAASOQLSkN0EYc9eUo4ZQebfdKORrFJ/HSzXZLd5Fb+vwQMh1u8bDAbw7
0cXx9dB5u3HKWlKRzYjumcvFbDlBkrveo1MwUTAdBgNVHQ4EFgQUmPyT8f1lOxGh
hsawXgcSDGOPbXIwHwYDVR0jBBgwFoAUmPyT8f1lOxGhhsawXgcSDGOPbXIwDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBGAiEA/RLZlnqMqqpIqBjWXPtZ
PS008jzu/uxhvTuyxq07rCYCIQDhzvHa6KBcmDqDrxOGw34cHBzXmqC1Bdj5zjAa
GXd8lw==
-----END CERTIFICATE-----
)";
const char kKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg6yCWDaoeuES8dw+o
yTzukO4FiiV3rofkYo8hHzK6nsuhRANCAASOQLSkN0EYc9eUo4ZQebfdKORrFJ/H
SzXZLd5Fb+vwQMh1u8bDAbw70cXx9dB5u3HKWlKRzYjumcvFbDlBkrve
-----END PRIVATE KEY-----
)";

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
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(QSslCertificate(QByteArray(kCertificate)));
  configuration.setPrivateKey(QSslKey(QByteArray(kKey), QSsl::Ec));
  QSslServer server;
  server.setSslConfiguration(configuration);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));

  SSLHelper helper(QStringLiteral("localhost"), server.serverPort());
  helper.probe();
  EXPECT_TRUE(helper.reloadedCaCertificates());
  EXPECT_FALSE(helper.timedOut());
}

TEST(SSLHelper, ATrustedServerEndsTheProbeWithoutReloading) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  const QSslCertificate certificate{QByteArray(kCertificate)};
  QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
  serverSide.setLocalCertificate(certificate);
  serverSide.setPrivateKey(QSslKey(QByteArray(kKey), QSsl::Ec));
  QSslServer server;
  server.setSslConfiguration(serverSide);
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
