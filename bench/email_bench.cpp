// E-mail of a large picture, sent to a real SMTP server (Debian's aiosmtpd,
// the e-mail tests' tests/ui/output/smtpserver.py) on 127.0.0.1. The window
// must stay live throughout: longest_stall_ms, the longest gap between two
// beats of a 5 ms timer on the GUI thread from Send until the server has the
// message, at most 250 ms.
//
// BM_EmailDialog: the e-mail dialog as the user drives it, a studio photo
// keyed over a background of grain, as large as the dialog sends (1920
// pixels a side, the largest size the settings allow; the grain makes the
// JPEG about as large as one gets). Counters:
// longest_stall_ms, attachment_MB, sent_s (Send to "Email sent").
//
// BM_EmailMessage/MB:20: a 20 MB attachment, which no picture of the dialog
// reaches: the message is made as the dialog makes it (the e-mail, the
// attachment's base64 and the message as it travels, on a worker), then the
// mailer sends it. Counters: longest_stall_ms, sent_s.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/color/colorprofilemanager.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "cameraphoto.h"
#include "hotfoldersupport.h"
#include "ui/base/settings.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/email.h"
#include "ui/output/emailsender.h"
#include "ui/output/mailer.h"
#include "ui/widgets/textentry.h"
#include "widgetapplication.h"

namespace orv::bench {
namespace {

using namespace mtr::ui::common;
using hotfolder::Heartbeat;
using hotfolder::serveUntil;

constexpr int kPhotoSide = 3000;
constexpr int kLargestEmailSide = 1920;

// aiosmtpd on a free port of 127.0.0.1 for the object's life; it keeps the
// messages in a folder of its own.
class SmtpServer {
public:
  ~SmtpServer() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.closeWriteChannel();  // the server ends when its input closes
    if (!m_process.waitForFinished(5000)) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  // 0 when the server did not start (no aiosmtpd).
  quint16 start() {
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(MATTORA_SOURCE_DIR "/tests/ui/output/smtpserver.py"), QStringLiteral("--folder"),
                     m_folder.path(), QStringLiteral("--user"), QStringLiteral("studio"), QStringLiteral("--password"),
                     QStringLiteral("secret")});
    if (!m_process.waitForStarted(10000)) return 0;
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains('\n') && clock.elapsed() < 30000 && m_process.state() == QProcess::Running) {
      m_process.waitForReadyRead(1000);
      out += m_process.readAllStandardOutput();
    }
    const QList<QByteArray> words = out.trimmed().split(' ');
    return words.size() == 2 && words[0] == "PORT" ? quint16(words[1].toUInt()) : 0;
  }
  // The messages the server kept.
  int kept() const { return QDir(m_folder.path()).entryList({QStringLiteral("*.eml")}, QDir::Files).size(); }

private:
  QTemporaryDir m_folder;
  QProcess m_process;
};

// The account of the e-mail settings, pointed at the server.
void useServer(quint16 port) {
  Settings::setEmailHost(QStringLiteral("127.0.0.1"));
  Settings::setEmailPort(port);
  Settings::setEmailUsingSsl(false);
  Settings::setEmailUsername(QStringLiteral("studio"));
  Settings::setEmailPassword(QStringLiteral("secret"));
  Settings::setEmailSendersEmail(QStringLiteral("studio@example.com"));
  Settings::setEmailSendersName(QStringLiteral("Studio"));
  Settings::setEmailBccAddress(QString());
  Settings::setEmailPlainTextPath(QString());
  Settings::setEmailHtmlTextPath(QString());
  Settings::setEmailDefaultSubject(QStringLiteral("Your picture"));
  Settings::setEmailMaxImageSize(kLargestEmailSide);
}

// A background of nothing but grain: where the key shows it, a JPEG of the
// picture is as large as one of its size gets.
bool writeGrainBackground(const QString& path) {
  std::vector<unsigned char> pixels(std::size_t(kPhotoSide) * kPhotoSide * 4, 255);
  cv::Mat bgra(kPhotoSide, kPhotoSide, CV_8UC4, pixels.data());
  cv::RNG rng(5);
  rng.fill(bgra, cv::RNG::UNIFORM, cv::Scalar(0, 0, 0, 255), cv::Scalar(256, 256, 256, 256));
  return writeCameraJpeg(path, pixels, kPhotoSide, kPhotoSide);
}

void BM_EmailDialog(benchmark::State& state) {
  if (!ensureWidgetApplication()) {
    state.SkipWithError("another benchmark made a plain GUI application: run this one on its own");
    return;
  }
  QTemporaryDir folder;
  const QString photo = folder.filePath(QStringLiteral("studio.jpg"));
  const QString grain = folder.filePath(QStringLiteral("grain.jpg"));
  if (!writeStudioPhoto(photo, kPhotoSide, kPhotoSide) || !writeGrainBackground(grain)) {
    state.SkipWithError("cannot write the photos");
    return;
  }
  SmtpServer server;
  const quint16 port = server.start();
  if (port == 0) {
    state.SkipWithError("no SMTP server (apt-get install python3-aiosmtpd)");
    return;
  }
  useServer(port);

  auto document = std::make_shared<MtrDocument>();
  int result = -1;
  auto project = std::make_shared<mtr::app::Project>(mtr::app::kOpenImageFile, photo, &result);
  if (result != 0) {
    state.SkipWithError("cannot open the photo");
    return;
  }
  project->canvas().setSize(kPhotoSide, kPhotoSide);
  const std::shared_ptr<mtr::app::LayerManager> layers = project->layerManager();
  auto background = std::make_shared<mtr::app::ImageLayer>(mtr::app::kBackgroundLayer, QStringLiteral("grain"), grain);
  background->setSize(QSize(kPhotoSide, kPhotoSide));
  if (layers->addImageLayer(background) != 0) {
    state.SkipWithError("cannot add the background");
    return;
  }
  layers->imageLayerList()->setGlobalBackgroundId(background->id());
  layers->imageLayerList()->setGlobalBackgroundEnabled(true);
  document->setProject(project);
  document->setRenderProcessor(
      std::make_shared<mtr::app::RenderProcessor>(project, 1, QRect(0, 0, 1280, 800), QString()));
  document->colorProfileManager() = std::make_shared<mtr::app::ColorProfileManager>(QStringList());
  auto model = std::make_shared<MattoraModel>(document);

  for (auto _ : state) {
    state.PauseTiming();
    const int keptBefore = server.kept();
    auto dialog = std::make_unique<EmailSender>(model, document->renderProcessor(), document->colorProfileManager());
    dialog->show();
    serveUntil([] { return false; }, 300);
    dialog->findChild<LineEdit*>(QStringLiteral("recipients"))->setText(QStringLiteral("anna@example.com"));
    qint64 attachmentBytes = 0;
    state.ResumeTiming();

    QElapsedTimer clock;
    clock.start();
    Heartbeat beat;
    dialog->findChild<QToolButton*>(QStringLiteral("send"))->click();
    const bool ended = serveUntil(
        [&] {
          if (dialog->state() == EmailSender::StateSending && attachmentBytes == 0)
            attachmentBytes = QFileInfo(dialog->attachmentPath()).size();
          return dialog->state() == EmailSender::StateSent || dialog->state() == EmailSender::StateSendFailed ||
                 dialog->state() == EmailSender::StateRenderFailed;
        },
        600000);
    const double seconds = clock.elapsed() / 1000.0;
    const qint64 stall = beat.longestMs();

    state.PauseTiming();
    const int outcome = dialog->state();
    const QString status = dialog->findChild<QLabel*>(QStringLiteral("status"))->text();
    dialog->done(QDialog::Accepted);
    dialog.reset();
    if (!ended || outcome != EmailSender::StateSent || server.kept() != keptBefore + 1) {
      const std::string why = ("not sent: " + status).toStdString();
      state.SkipWithError(why.c_str());
      return;
    }
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["attachment_MB"] = attachmentBytes / 1e6;
    state.counters["sent_s"] = seconds;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EmailDialog)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

// What the dialog's worker makes once the picture is written.
struct Prepared {
  Email email;
  QByteArray data;
};

void BM_EmailMessage(benchmark::State& state) {
  if (!ensureWidgetApplication()) {
    state.SkipWithError("another benchmark made a plain GUI application: run this one on its own");
    return;
  }
  QTemporaryDir folder;
  const QString attachment = folder.filePath(QStringLiteral("picture.jpg"));
  {
    QByteArray bytes(qsizetype(state.range(0)) * 1000 * 1000, Qt::Uninitialized);
    cv::Mat noise(1, int(bytes.size()), CV_8UC1, bytes.data());
    cv::RNG(3).fill(noise, cv::RNG::UNIFORM, 0, 256);
    QFile file(attachment);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      state.SkipWithError("cannot write the attachment");
      return;
    }
  }
  SmtpServer server;
  const quint16 port = server.start();
  if (port == 0) {
    state.SkipWithError("no SMTP server (apt-get install python3-aiosmtpd)");
    return;
  }
  useServer(port);
  MailerSettings settings;
  settings.senderEmail = Settings::emailSendersEmail();
  settings.senderName = Settings::emailSendersName();
  settings.host = Settings::emailHost();
  settings.port = Settings::emailPort();
  settings.username = Settings::emailUsername();
  settings.password = Settings::emailPassword();
  int outcome = -1;
  Mailer mailer(&settings, [&](const QVariant& value) {
    const auto data = value.value<Mailer::CallbackData>();
    if (data.kind != Mailer::Progress) outcome = data.kind;
  });

  for (auto _ : state) {
    state.PauseTiming();
    const int keptBefore = server.kept();
    outcome = -1;
    const QString customName = Mailer::customAttachmentName();
    state.ResumeTiming();

    QElapsedTimer clock;
    clock.start();
    Heartbeat beat;
    QFutureWatcher<Prepared> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] {
      Prepared prepared = watcher.result();
      mailer.send(prepared.email, std::move(prepared.data));
    });
    watcher.setFuture(QtConcurrent::run([&] {
      Prepared prepared;
      prepared.email.setSubject(QStringLiteral("Your picture"));
      prepared.email.addTo(QStringLiteral("anna@example.com"));
      prepared.email.addAttachment(attachment);
      prepared.data = Mailer::messageData(prepared.email, settings, customName);
      return prepared;
    }));
    const bool ended = serveUntil([&] { return outcome >= 0; }, 600000);
    const double seconds = clock.elapsed() / 1000.0;
    const qint64 stall = beat.longestMs();

    state.PauseTiming();
    if (!ended || outcome != Mailer::Done || server.kept() != keptBefore + 1) {
      state.SkipWithError("not sent");
      return;
    }
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["sent_s"] = seconds;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EmailMessage)->ArgName("MB")->Arg(20)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace orv::bench
