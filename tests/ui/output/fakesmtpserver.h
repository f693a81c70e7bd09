#pragma once

// A scripted SMTP server on 127.0.0.1 for the mail client and dialog tests,
// and a wait that keeps the event loop running.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <functional>

namespace mtr::ui::common::test {

inline QByteArray firstWord(const QByteArray& line) {
  const qsizetype space = line.indexOf(' ');
  return space < 0 ? line : line.left(space);
}

// Waits, running events, until `done` holds or the time is up. The bound only
// ends a failing wait: a sanitizer run on a loaded machine loads the system's
// certificate list far slower than a plain one.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// An SMTP server on 127.0.0.1 that answers from a script: each step
// ("greeting", "EHLO", "HELO", "AUTH", "USER", "PASS", "MAIL", "RCPT", "DATA",
// "MESSAGE", "QUIT") takes its next queued reply, else a friendly default.
// "close" drops the connection, "silent" answers nothing.
class FakeSmtpServer : public QObject {
public:
  QHash<QString, std::deque<QByteArray>> script;
  QList<QByteArray> commands;  // every line received outside the data
  QByteArray data;             // the data as received, up to the final dot
  bool splitReplies = false;   // multi-line replies arrive line by line
  bool clientLeft = false;     // the client closed the connection
  int replyDelayMs = 0;        // a slow server: every reply waits this long

  FakeSmtpServer() {
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
      m_socket = m_server.nextPendingConnection();
      QObject::connect(m_socket, &QIODevice::readyRead, this, [this] { read(); });
      QObject::connect(m_socket, &QAbstractSocket::disconnected, this, [this] { clientLeft = true; });
      answer(QStringLiteral("greeting"));
    });
  }
  quint16 port() const { return m_server.serverPort(); }

private:
  QByteArray defaultReply(const QString& step) const {
    static const QHash<QString, QByteArray> defaults{
        {"greeting", "220 fake.example ESMTP\r\n"},
        {"EHLO", "250-fake.example\r\n250-SIZE 10000000\r\n250 AUTH LOGIN PLAIN\r\n"},
        {"HELO", "250 fake.example\r\n"},
        {"AUTH", "334 VXNlcm5hbWU6\r\n"},
        {"USER", "334 UGFzc3dvcmQ6\r\n"},
        {"PASS", "235 2.7.0 Authentication successful\r\n"},
        {"MAIL", "250 2.1.0 Ok\r\n"},
        {"RCPT", "250 2.1.5 Ok\r\n"},
        {"DATA", "354 End data with <CR><LF>.<CR><LF>\r\n"},
        {"MESSAGE", "250 2.0.0 Ok: queued\r\n"},
        {"QUIT", "221 2.0.0 Bye\r\n"},
    };
    return defaults.value(step, "500 unknown\r\n");
  }

  void answer(const QString& step) {
    std::deque<QByteArray>& queue = script[step];
    QByteArray reply = queue.empty() ? defaultReply(step) : queue.front();
    if (!queue.empty()) queue.pop_front();
    if (reply == "silent") return;
    if (reply == "close") {
      m_socket->disconnectFromHost();
      return;
    }
    if (replyDelayMs > 0) {
      QPointer<QTcpSocket> socket = m_socket;
      QTimer::singleShot(replyDelayMs, this, [socket, reply] {
        if (socket) socket->write(reply);
      });
      return;
    }
    if (!splitReplies) {
      m_socket->write(reply);
      return;
    }
    // One line now, each further line a little later, so that the client
    // sees a reply without its final line first.
    int delay = 0;
    for (const QByteArray& line : reply.split('\n')) {
      if (line.isEmpty()) continue;
      QPointer<QTcpSocket> socket = m_socket;
      QTimer::singleShot(delay, this, [socket, line] {
        if (socket) socket->write(line + '\n');
      });
      delay += 30;
    }
  }

  void read() {
    m_buffer += m_socket->readAll();
    while (true) {
      if (m_inData) {
        const qsizetype end = m_buffer.indexOf("\r\n.\r\n");
        if (end < 0) {
          // A server that drops the line in the middle of the data.
          if (!script.value("inData").empty()) {
            script["inData"].clear();
            m_socket->disconnectFromHost();
          }
          return;
        }
        data = m_buffer.left(end + 2);
        m_buffer.remove(0, end + 5);
        m_inData = false;
        answer(QStringLiteral("MESSAGE"));
        continue;
      }
      const qsizetype end = m_buffer.indexOf("\r\n");
      if (end < 0) return;
      const QByteArray line = m_buffer.left(end);
      m_buffer.remove(0, end + 2);
      commands << line;
      QString step = QString::fromLatin1(firstWord(line).toUpper());
      if (m_auth == 1) step = QStringLiteral("USER");
      if (m_auth == 2) step = QStringLiteral("PASS");
      if (m_auth > 0) m_auth = (m_auth + 1) % 3;
      if (step == QLatin1String("AUTH")) m_auth = 1;
      const bool dataAccepted = step == QLatin1String("DATA") &&
                                (script.value("DATA").empty() || script.value("DATA").front().startsWith('3'));
      answer(step);
      if (dataAccepted) m_inData = true;
    }
  }

  QTcpServer m_server;
  QPointer<QTcpSocket> m_socket;
  QByteArray m_buffer;
  bool m_inData = false;
  int m_auth = 0;
};

}  // namespace mtr::ui::common::test
