#pragma once

// One TLS identity for the tests that need a server of their own. Made once
// and kept as text: starting a program to make one would fork the test, which
// the thread sanitizer cannot follow.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace mtr::ui::common::test {

// A self-signed certificate for "localhost", made for the tests only: no
// client trusts it, so the handshake reports certificate errors.
inline constexpr char kCertificate[] = R"(-----BEGIN CERTIFICATE-----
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
inline constexpr char kKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg6yCWDaoeuES8dw+o
yTzukO4FiiV3rofkYo8hHzK6nsuhRANCAASOQLSkN0EYc9eUo4ZQebfdKORrFJ/H
SzXZLd5Fb+vwQMh1u8bDAbw70cXx9dB5u3HKWlKRzYjumcvFbDlBkrve
-----END PRIVATE KEY-----
)";

// A server side that presents that identity.
inline QSslConfiguration serverConfiguration() {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(QSslCertificate(QByteArray(kCertificate)));
  configuration.setPrivateKey(QSslKey(QByteArray(kKey), QSsl::Ec));
  return configuration;
}

}  // namespace mtr::ui::common::test
