#pragma once

// Real servers for the output tests, beside the scripted ones: Debian's
// aiosmtpd started on 127.0.0.1 for one test (plain, or implicit TLS with the
// tests' own certificate), and the CUPS queue that CI sets up to print into
// PDF files (scripts/start-cups-pdf). CI (CI=true) must have both; a
// developer's machine without them skips those tests with the reason.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPrinterInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fakesmtpserver.h"
#include "printedpdf.h"
#include "../testcertificate.h"

#ifndef MATTORA_SOURCE_DIR
#error "realservers.h starts tests/ui/output/smtpserver.py from MATTORA_SOURCE_DIR"
#endif

namespace mtr::ui::common::test {

// CI sets the servers up and must not pass by skipping them.
inline bool realServersDemanded() { return qgetenv("CI") == "true"; }

// Ends the test when a real server is missing: a failure in CI, a skip
// elsewhere. `why` is empty when the server is there.
#define MATTORA_REQUIRE_REAL_SERVER(why)                                                     \
  do {                                                                                       \
    const QString mattoraWhy = (why);                                                        \
    if (!mattoraWhy.isEmpty()) {                                                             \
      if (::mtr::ui::common::test::realServersDemanded()) FAIL() << mattoraWhy.toStdString(); \
      GTEST_SKIP() << mattoraWhy.toStdString();                                              \
    }                                                                                        \
  } while (0)

// Debian's python, which has Debian's aiosmtpd: a python found first on PATH
// (pyenv's, say) has not.
inline constexpr char kSystemPython[] = "/usr/bin/python3";

// One message as the server kept it.
struct ReceivedMail {
  QString sender;
  QStringList recipients;
  QString subject;                           // decoded by Python's MIME reader
  QByteArray content;                        // as received, dot-stuffing undone
  QList<QPair<QString, QByteArray>> attachments;  // file name, decoded by Python's MIME reader
};

// aiosmtpd on 127.0.0.1, a free port, for the life of the object. It takes
// AUTH LOGIN for one account and keeps every accepted message.
class RealSmtpServer {
public:
  static constexpr char kUser[] = "studio";
  static constexpr char kPassword[] = "secret";

  RealSmtpServer() = default;
  RealSmtpServer(const RealSmtpServer&) = delete;
  RealSmtpServer& operator=(const RealSmtpServer&) = delete;
  ~RealSmtpServer() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.closeWriteChannel();  // the server ends when its input closes
    if (!m_process.waitForFinished(5000)) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }

  // Starts the server, with implicit TLS (the tests' certificate for
  // "localhost") or plain. Returns why it could not, empty on success.
  QString start(bool implicitTls) {
    if (!QFileInfo(QString::fromLatin1(kSystemPython)).isExecutable())
      return QStringLiteral("no %1").arg(QString::fromLatin1(kSystemPython));
    if (!m_folder.isValid()) return QStringLiteral("no temporary folder");
    QDir(m_folder.path()).mkpath(QStringLiteral("mail"));
    QStringList arguments{script(),           QStringLiteral("--folder"),   mailFolder(),
                          QStringLiteral("--user"), QString::fromLatin1(kUser), QStringLiteral("--password"),
                          QString::fromLatin1(kPassword)};
    if (implicitTls) {
      const QString certificate = m_folder.filePath(QStringLiteral("certificate.pem"));
      const QString key = m_folder.filePath(QStringLiteral("key.pem"));
      if (!writeAll(certificate, kCertificate) || !writeAll(key, kKey))
        return QStringLiteral("cannot write the server's certificate");
      arguments << QStringLiteral("--certificate") << certificate << QStringLiteral("--key") << key;
    }
    m_process.start(QString::fromLatin1(kSystemPython), arguments);
    if (!m_process.waitForStarted(10000)) return QStringLiteral("python did not start: ") + m_process.errorString();
    // "PORT <n>" once it listens; an import error (no aiosmtpd) ends it first.
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Two minutes only end a wait for a server that never comes up: Python
    // starts slowly on a loaded machine.
    while (!out.contains('\n') && clock.elapsed() < 120000) {
      if (m_process.state() == QProcess::NotRunning) break;
      m_process.waitForReadyRead(1000);
      out += m_process.readAllStandardOutput();
    }
    const QList<QByteArray> words = out.trimmed().split(' ');
    if (words.size() == 2 && words[0] == "PORT") m_port = quint16(words[1].toUInt());
    if (m_port == 0) {
      m_process.waitForFinished(1000);
      return QStringLiteral("the SMTP server did not start (aiosmtpd: apt-get install python3-aiosmtpd): ") +
             QString::fromUtf8(out + m_process.readAllStandardError()).trimmed();
    }
    return QString();
  }

  quint16 port() const { return m_port; }
  // What the server wrote to its error output so far (its tracebacks).
  QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

  // The messages kept so far, in arrival order.
  QList<ReceivedMail> messages() const {
    QList<ReceivedMail> out;
    const QDir folder(mailFolder());
    for (int n = 1; folder.exists(QStringLiteral("%1.eml").arg(n)); ++n) {
      ReceivedMail mail;
      QFile message(folder.filePath(QStringLiteral("%1.eml").arg(n)));
      if (message.open(QIODevice::ReadOnly)) mail.content = message.readAll();
      QFile envelope(folder.filePath(QStringLiteral("%1.envelope").arg(n)));
      if (envelope.open(QIODevice::ReadOnly)) {
        QStringList lines = QString::fromUtf8(envelope.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!lines.isEmpty()) mail.sender = lines.takeFirst();
        mail.recipients = lines;
      }
      QFile subject(folder.filePath(QStringLiteral("%1.subject").arg(n)));
      if (subject.open(QIODevice::ReadOnly)) mail.subject = QString::fromUtf8(subject.readAll());
      const QDir parts(folder.filePath(QStringLiteral("%1.parts").arg(n)));
      for (const QString& name : parts.entryList(QDir::Files, QDir::Name)) {
        QFile part(parts.filePath(name));
        if (part.open(QIODevice::ReadOnly)) mail.attachments.append({name, part.readAll()});
      }
      out << mail;
    }
    return out;
  }

  // Runs events until `count` messages are kept.
  bool waitForMessages(int count, int milliseconds = 30000) const {
    return waitUntil([&] { return QFileInfo::exists(QDir(mailFolder()).filePath(QStringLiteral("%1.eml").arg(count))); },
                     milliseconds);
  }

private:
  static QString script() { return QStringLiteral(MATTORA_SOURCE_DIR "/tests/ui/output/smtpserver.py"); }
  QString mailFolder() const { return m_folder.filePath(QStringLiteral("mail")); }
  static bool writeAll(const QString& path, const char* text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == qint64(qstrlen(text));
  }

  QTemporaryDir m_folder;
  QProcess m_process;
  quint16 m_port = 0;
};

// While it lives, this process (only) trusts the tests' certificate, as a
// user trusts their mail provider's: TLS to the real server succeeds.
class TrustTestCertificate {
public:
  TrustTestCertificate() : m_previous(QSslConfiguration::defaultConfiguration()) {
    QSslConfiguration trusting = m_previous;
    trusting.addCaCertificate(QSslCertificate(QByteArray(kCertificate)));
    QSslConfiguration::setDefaultConfiguration(trusting);
  }
  ~TrustTestCertificate() { QSslConfiguration::setDefaultConfiguration(m_previous); }
  TrustTestCertificate(const TrustTestCertificate&) = delete;
  TrustTestCertificate& operator=(const TrustTestCertificate&) = delete;

private:
  QSslConfiguration m_previous;
};

// The CUPS queue that prints into PDF files, as scripts/start-cups-pdf
// announces it: its name and the folder its files land in.
struct PdfQueue {
  QString name;
  QString folder;
  QString missing;  // why it cannot be used; empty when it can
};

inline PdfQueue pdfQueue() {
  PdfQueue queue;
  queue.name = qEnvironmentVariable("MATTORA_TEST_PDF_QUEUE");
  queue.folder = qEnvironmentVariable("MATTORA_TEST_PDF_FOLDER");
  if (queue.name.isEmpty() || queue.folder.isEmpty()) {
    queue.missing = QStringLiteral(
        "no PDF printer queue: MATTORA_TEST_PDF_QUEUE and MATTORA_TEST_PDF_FOLDER are not set "
        "(scripts/start-cups-pdf sets one up, as root)");
  } else if (QPrinterInfo::printerInfo(queue.name).isNull()) {
    queue.missing = QStringLiteral("CUPS has no queue named %1 (is cupsd running?)").arg(queue.name);
  } else if (!QFileInfo(queue.folder).isDir()) {
    queue.missing = QStringLiteral("the PDF queue's folder %1 does not exist").arg(queue.folder);
  }
  return queue;
}

// The PDF files in a queue's folder, newest last.
inline QStringList pdfFilesIn(const QString& folder) {
  QStringList out;
  const QFileInfoList files =
      QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed);
  for (const QFileInfo& file : files) out << file.absoluteFilePath();
  return out;
}

// Waits, running events, for a finished PDF in `folder` that is not in
// `before`: the printer's filters write it for seconds, and it is whole once
// its last line, "%%EOF", is there. cups-pdf names its files after the job's
// title, spaces made underscores: with `title`, only such a file counts, so
// that tests printing side by side each find their own. Returns its path,
// empty when none came.
inline QString waitForPrintedPdf(const QString& folder, const QStringList& before, const QString& title = QString(),
                                 int milliseconds = 60000) {
  QString titled = title;
  titled.replace(QLatin1Char(' '), QLatin1Char('_'));
  QString found;
  waitUntil(
      [&] {
        for (const QString& path : pdfFilesIn(folder)) {
          if (before.contains(path)) continue;
          if (!titled.isEmpty() && !QFileInfo(path).fileName().startsWith(titled)) continue;
          QFile file(path);
          if (!file.open(QIODevice::ReadOnly) || file.size() < 16) continue;
          file.seek(file.size() - 16);
          if (file.read(16).trimmed().endsWith("%%EOF")) {
            found = path;
            return true;
          }
        }
        return false;
      },
      milliseconds);
  return found;
}

}  // namespace mtr::ui::common::test
