#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <functional>
#include <vector>

#include "ui/base/sslhelper.h"
#include "ui/output/mailer.h"
#include "fakesmtpserver.h"
#include "../shell/shelltestsupport.h"
#include "../testcertificate.h"

using namespace mtr::ui::common;
using mtr::ui::common::test::FakeSmtpServer;
using mtr::ui::common::test::firstWord;
using mtr::ui::common::test::waitUntil;

namespace {

struct Outcome {
  std::vector<Mailer::CallbackData> reports;
  bool ended() const {
    return !reports.empty() && reports.back().kind != Mailer::Progress;
  }
  QList<int> progress() const {
    QList<int> codes;
    for (const auto& r : reports) {
      if (r.kind == Mailer::Progress) codes << r.status;
    }
    return codes;
  }
  const Mailer::CallbackData& last() const { return reports.back(); }
};

MailerSettings settingsFor(quint16 port) {
  MailerSettings settings;
  settings.senderEmail = QStringLiteral("studio@example.com");
  settings.senderName = QStringLiteral("Studio Zoë");
  settings.host = QStringLiteral("127.0.0.1");
  settings.port = port;
  settings.username = QStringLiteral("zoë");
  settings.password = QStringLiteral("s3cret€");
  return settings;
}

Email twoRecipients() {
  Email email;
  email.setSubject(QStringLiteral("Your picture"));
  email.setPlainText(QStringLiteral("Here it is."));
  email.addTo(QStringLiteral("anna@example.com"));
  email.addTo(QStringLiteral("ben@example.com"));
  return email;
}

// Sends and waits for the outcome; the mailer lives as long as the run.
Outcome sendThrough(FakeSmtpServer& server, const Email& email, int timeoutMs = Mailer::kDefaultReplyTimeoutMs,
                MailerSettings settings = MailerSettings()) {
  if (settings.host.isEmpty()) settings = settingsFor(server.port());
  Outcome run;
  Mailer mailer(&settings, [&run](QVariant value) { run.reports.push_back(value.value<Mailer::CallbackData>()); });
  mailer.setReplyTimeout(timeoutMs);
  mailer.send(email);
  EXPECT_TRUE(waitUntil([&] { return run.ended(); }));
  // Anything after the outcome would be a second report.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return run;
}

QList<QByteArray> verbs(const QList<QByteArray>& commands) {
  QList<QByteArray> out;
  for (const QByteArray& c : commands) out << firstWord(c);
  return out;
}

}  // namespace

TEST(Mailer, SendsTheWholeConversationAndReportsEachStep) {
  FakeSmtpServer server;
  server.splitReplies = true;  // the multi-line EHLO reply arrives in pieces
  Email email = twoRecipients();
  email.addBcc(QStringLiteral("archive@example.com"));
  const Outcome run = sendThrough(server, email);

  ASSERT_EQ(run.reports.size(), 6u);
  EXPECT_EQ(run.progress(), (QList<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(run.last().kind, Mailer::Done);
  EXPECT_EQ(run.last().status, 6);

  const QByteArray sizeOfData = QByteArray::number(server.data.size());
  const QList<QByteArray> expected{
      "EHLO user",
      "AUTH LOGIN",
      QStringLiteral("zoë").toUtf8().toBase64(),
      QStringLiteral("s3cret€").toUtf8().toBase64(),
      "MAIL FROM: <studio@example.com> SIZE=" + sizeOfData,
      "RCPT TO: <anna@example.com>",
      "RCPT TO: <ben@example.com>",
      "RCPT TO: <archive@example.com>",
      "DATA",
      "QUIT",
  };
  EXPECT_EQ(server.commands, expected);
  EXPECT_TRUE(server.data.contains("To: <anna@example.com>, <ben@example.com>\r\n"));
  EXPECT_FALSE(server.data.contains("archive@example.com"));
  EXPECT_TRUE(server.data.contains("\r\n\r\nHere it is.\r\n"));
}

TEST(Mailer, HeloStandsInForARefusedEhlo) {
  FakeSmtpServer server;
  server.script["EHLO"] = {"500 5.5.1 Command unrecognized\r\n"};
  const Outcome run = sendThrough(server, twoRecipients());
  EXPECT_EQ(run.last().kind, Mailer::Done);
  EXPECT_EQ(verbs(server.commands).mid(0, 3), (QList<QByteArray>{"EHLO", "HELO", "AUTH"}));
  // The extension's parameter is not sent to a server that knows none.
  EXPECT_TRUE(server.commands.contains("MAIL FROM: <studio@example.com>"));
}

TEST(Mailer, OneAcceptedRecipientIsEnough) {
  FakeSmtpServer server;
  server.script["RCPT"] = {"550 5.1.1 No such user\r\n"};
  const Outcome run = sendThrough(server, twoRecipients());
  EXPECT_EQ(run.last().kind, Mailer::Done);
  EXPECT_FALSE(server.data.isEmpty());
}

// Every refusal fails with its code and the server's own words, and no
// later command goes out.
TEST(Mailer, ServerRefusalsFailWithTheServersText) {
  struct Case {
    QString step;
    QByteArray reply;
    int error;
    QByteArray lastVerb;  // the last command the server saw
    QList<int> progress;
  };
  const QList<Case> cases{
      {"greeting", "554 5.7.1 No service here\r\n", 3, "", {}},
      {"HELO", "501 5.5.4 Still no\r\n", 4, "HELO", {1}},
      {"AUTH", "504 5.5.4 Unrecognized authentication type\r\n", 5, "AUTH", {1}},
      {"USER", "535 5.7.8 Bad user\r\n", 6, "em/Dqw==", {1, 2}},
      {"PASS", "535 5.7.8 Authentication credentials invalid\r\n", 7, "czNjcmV04oKs", {1, 2, 3}},
      {"MAIL", "553 5.7.1 Sender address rejected\r\n", 11, "MAIL", {1, 2, 3, 4}},
      {"RCPT", "550 5.1.1 No such user either\r\n", 8, "RCPT", {1, 2, 3, 4}},
      {"DATA", "554 5.5.1 No valid recipients\r\n", 9, "DATA", {1, 2, 3, 4}},
      {"MESSAGE", "552 5.3.4 Message size exceeds fixed limit\r\n", 10, "DATA", {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step.toStdString());
    FakeSmtpServer server;
    server.script[c.step] = {c.reply};
    // HELO is only tried after EHLO was refused; both recipients are refused.
    if (c.step == QLatin1String("HELO")) server.script["EHLO"] = {"500 5.5.1 no\r\n"};
    if (c.step == QLatin1String("RCPT")) server.script["RCPT"] = {"550 5.1.1 No such user\r\n", c.reply};
    const Outcome run = sendThrough(server, twoRecipients());
    ASSERT_FALSE(run.reports.empty());
    EXPECT_EQ(run.last().kind, Mailer::Error);
    EXPECT_EQ(run.last().error, c.error);
    EXPECT_EQ(run.last().text.toUtf8() + "\r\n", c.reply);
    EXPECT_EQ(run.progress(), c.progress);
    EXPECT_EQ(server.commands.isEmpty() ? QByteArray() : verbs(server.commands).last(), c.lastVerb);
    EXPECT_FALSE(server.commands.contains("QUIT"));
  }
}

TEST(Mailer, ADroppedOrSilentServerIsASocketFailure) {
  {  // The server hangs up in the middle of the message.
    FakeSmtpServer server;
    server.script["inData"] = {"close"};
    Email email = twoRecipients();
    email.setPlainText(QString(300000, QLatin1Char('x')));
    const Outcome run = sendThrough(server, email);
    EXPECT_EQ(run.last().kind, Mailer::Error);
    EXPECT_EQ(run.last().error, 1);
    EXPECT_FALSE(run.last().text.isEmpty());
  }
  {  // The server never answers the login.
    FakeSmtpServer server;
    server.script["AUTH"] = {"silent"};
    const Outcome run = sendThrough(server, twoRecipients(), 300);
    EXPECT_EQ(run.last().kind, Mailer::Error);
    EXPECT_EQ(run.last().error, 1);
    EXPECT_EQ(run.last().text, QStringLiteral("The email server did not answer in time."));
    EXPECT_EQ(run.reports.size(), 2u);  // greeting, then the one failure
  }
  {  // Nobody listens on the port.
    quint16 closedPort = 0;
    {
      QTcpServer probe;
      probe.listen(QHostAddress::LocalHost, 0);
      closedPort = probe.serverPort();
    }
    FakeSmtpServer server;
    MailerSettings settings = settingsFor(closedPort);
    const Outcome run = sendThrough(server, twoRecipients(), Mailer::kDefaultReplyTimeoutMs, settings);
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.last().error, 1);
  }
}

TEST(Mailer, DotsAtLineStartsCannotEndTheMessageEarly) {
  FakeSmtpServer server;
  Email email = twoRecipients();
  email.setPlainText(QStringLiteral("first\n.\nsecond\n.hidden\nlast"));
  const Outcome run = sendThrough(server, email);
  ASSERT_EQ(run.last().kind, Mailer::Done);
  EXPECT_TRUE(server.data.endsWith("first\r\n..\r\nsecond\r\n..hidden\r\nlast\r\n")) << server.data.toStdString();
  // What the server announced as SIZE is what arrived.
  EXPECT_TRUE(server.commands.contains("MAIL FROM: <studio@example.com> SIZE=" +
                                       QByteArray::number(server.data.size())));
}

TEST(Mailer, AbortEndsTheConversationSilently) {
  FakeSmtpServer server;
  server.script["AUTH"] = {"silent"};
  MailerSettings settings = settingsFor(server.port());
  Outcome run;
  Mailer mailer(&settings, [&run](QVariant value) { run.reports.push_back(value.value<Mailer::CallbackData>()); });
  mailer.send(twoRecipients());
  ASSERT_TRUE(waitUntil([&] { return server.commands.contains("AUTH LOGIN"); }));
  mailer.abort();
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_EQ(run.progress(), QList<int>{1});
  EXPECT_FALSE(run.ended());
}

TEST(Mailer, AnUntrustedCertificateEndsTheConnectionBeforeAnyCommand) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  QSslServer server;
  server.setSslConfiguration(test::serverConfiguration());
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  int greeted = 0;
  QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      socket->write("220 tls.example ESMTP\r\n");
      ++greeted;
    }
  });

  FakeSmtpServer unused;
  MailerSettings settings = settingsFor(server.serverPort());
  settings.useSsl = true;
  const Outcome run = sendThrough(unused, twoRecipients(), Mailer::kDefaultReplyTimeoutMs, settings);
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_EQ(run.last().error, 2);
  EXPECT_FALSE(run.last().text.isEmpty());
  EXPECT_EQ(greeted, 0);
}

// A reply is its three digits and a separator (a space, '-' before a further
// line, or the end of the line). Anything else is no answer, however much it
// starts like a 2xx or 3xx: the send fails with the server's text, and a
// reply with no text to show still fails with words of its own.
TEST(Mailer, MalformedRepliesFailWithTheServersText) {
  struct Case {
    const char* name;
    QString step;
    QByteArray reply;
    int error;           // 0: a sound reply, the message goes out
    QString serverText;  // what the failure's text must show
  };
  const QList<Case> cases{
      {"an empty greeting", "greeting", "\r\n", 3, ""},
      {"a greeting of NUL", "greeting", QByteArray("\0\r\n", 3), 3, ""},
      {"a greeting of one digit", "greeting", "2\r\n", 3, "2"},
      {"a code run into the text", "greeting", "220ESMTP ready\r\n", 3, "220ESMTP ready"},
      {"two digits to EHLO", "EHLO", "25\r\n", 12, "25"},
      {"a broken continuation line", "EHLO", "250-fake.example\r\nSIZE 1000\r\n", 12, "SIZE 1000"},
      {"one digit to AUTH LOGIN", "AUTH", "3\r\n", 12, "3"},
      {"one digit and a space to the user name", "USER", "3 \r\n", 12, "3"},
      {"a letter in the code", "PASS", "2x5 ok\r\n", 12, "2x5 ok"},
      {"two digits to DATA", "DATA", "35\r\n", 12, "35"},
      {"one digit for the message", "MESSAGE", "2\r\n", 12, "2"},
      {"two digits for the message", "MESSAGE", "25\r\n", 12, "25"},
      {"a bare code for the message", "MESSAGE", "250\r\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSmtpServer server;
    server.script[c.step] = {c.reply};
    const Outcome run = sendThrough(server, twoRecipients());
    ASSERT_FALSE(run.reports.empty());
    if (c.error == 0) {
      EXPECT_EQ(run.last().kind, Mailer::Done);
      continue;
    }
    EXPECT_EQ(run.last().kind, Mailer::Error);
    EXPECT_EQ(run.last().error, c.error);
    EXPECT_FALSE(run.last().text.trimmed().isEmpty());
    EXPECT_FALSE(run.last().text.contains(QChar(0)));
    EXPECT_TRUE(run.last().text.contains(c.serverText)) << run.last().text.toStdString();
    EXPECT_FALSE(server.commands.contains("QUIT"));
  }
}

// A server that answers every command, each time before the client would
// give up on that one, must not keep a send going for ever: the send as a
// whole has a deadline.
TEST(Mailer, ASendThatOutlastsItsDeadlineFails) {
  FakeSmtpServer server;
  server.replyDelayMs = 100;  // ten replies: a second in all
  MailerSettings settings = settingsFor(server.port());
  Outcome run;
  Mailer mailer(&settings, [&run](QVariant value) { run.reports.push_back(value.value<Mailer::CallbackData>()); });
  mailer.setReplyTimeout(5000);
  mailer.setSendDeadline(400);
  mailer.send(twoRecipients());
  ASSERT_TRUE(waitUntil([&] { return run.ended(); }));
  EXPECT_EQ(run.last().kind, Mailer::Error);
  EXPECT_EQ(run.last().error, Mailer::ErrorSocket);
  EXPECT_EQ(run.last().text, QStringLiteral("The email server took too long to take the message."));
  EXPECT_FALSE(server.commands.contains("QUIT"));
}

// Implicit TLS to a server that accepts the connection and then says
// nothing: while the certificate probe waits on it, the window's events keep
// running, and the dialog's Cancel, arriving as an event, ends the send at
// once: the connection closes and no other is made.
TEST(Mailer, CancelEndsATlsSendWhoseServerNeverAnswers) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QList<QPointer<QTcpSocket>> accepted;
  int closedByClient = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      accepted << socket;
      QObject::connect(socket, &QAbstractSocket::disconnected, [&closedByClient] { ++closedByClient; });
    }
  });

  MailerSettings settings = settingsFor(server.serverPort());
  settings.useSsl = true;
  Outcome run;
  Mailer mailer(&settings, [&run](QVariant value) { run.reports.push_back(value.value<Mailer::CallbackData>()); });

  bool sendReturned = false;
  bool cancelledInsideSend = false;
  int ticksWhileConnected = 0;
  bool cancelled = false;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (cancelled || accepted.isEmpty()) return;
    if (++ticksWhileConnected < 5) return;
    cancelled = true;
    cancelledInsideSend = !sendReturned;
    mailer.abort();
  });
  ticker.start();
  mailer.send(twoRecipients());
  sendReturned = true;

  ASSERT_TRUE(waitUntil([&] { return cancelled; }));
  QElapsedTimer sinceCancel;
  sinceCancel.start();
  EXPECT_FALSE(cancelledInsideSend) << "send() held the event loop while the probe waited";
  // By the cancel, not by the probe giving up at its own limit.
  EXPECT_TRUE(waitUntil([&] { return closedByClient == accepted.size(); }, 60000));
  EXPECT_LT(sinceCancel.elapsed(), SSLHelper::kTimeoutMs);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_EQ(accepted.size(), 1);
  EXPECT_TRUE(run.reports.empty());
}

// A mail server, the print system or the X server may go away while this
// process writes to it. Libraries that write to such peers with plain
// write() (not all send with MSG_NOSIGNAL as Qt's sockets do) then meet a
// closed connection: the write must fail with EPIPE and the process go on,
// as the program and these test processes set up before anything else runs.
// Tried in a child, which has this process's signal handling: without it
// the child dies of SIGPIPE and this process sees it.
TEST(BrokenPipes, AWriteToAPeerThatWentAwayFailsWithEpipeAndTheProcessGoesOn) {
  struct Case {
    const char* name;
    bool socket;  // a connected socket pair, else a pipe
  };
  for (const Case c : {Case{"socket", true}, Case{"pipe", false}}) {
    SCOPED_TRACE(c.name);
    int ends[2] = {-1, -1};  // [0] is the reader that goes away
    ASSERT_EQ(c.socket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) : ::pipe2(ends, O_CLOEXEC), 0);
    // Gone before the child exists, so that no copy of it is left open.
    ::close(ends[0]);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Only what is safe after a fork of a process with threads.
      const char bytes[] = "MAIL FROM: <studio@example.com>\r\n";
      const ssize_t written = ::write(ends[1], bytes, sizeof bytes - 1);
      ::_exit(written == -1 && errno == EPIPE ? 0 : 3);
    }
    ::close(ends[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail with EPIPE";
  }
}
