#pragma once

// The e-mail dialog over a small keyed photo, its account pointed at a
// scripted SMTP server on 127.0.0.1.

#include <QLabel>
#include <QToolButton>

#include <memory>

#include "app/project/layermanager.h"
#include "ui/base/settings.h"
#include "ui/model/metatypes.h"
#include "ui/output/emailsender.h"
#include "ui/widgets/textentry.h"
#include "fakesmtpserver.h"
#include "outputtestsupport.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

namespace mtr::ui::common::test {

// The account the dialog reads, pointed at a local fake server.
inline void useServer(quint16 port) {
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
  Settings::setEmailMaxImageSize(320);
}

struct DialogFixture {
  ExportFixture photo{800, 400};
  FakeSmtpServer server;
  test::ScopedPrompter prompts;  // the dialog asks nothing: any question fails
  test::Recorder<> records{"views", nullptr};
  std::unique_ptr<EmailSender> dialog;

  DialogFixture() {
    registerNotificationMetaTypes();
    useServer(server.port());
    records.setModel(photo.model, {DataTypeForegroundLayer});
  }
  void open() {
    dialog = std::make_unique<EmailSender>(photo.model, photo.document->renderProcessor(),
                                           photo.document->colorProfileManager());
    dialog->show();
  }
  // Opens the dialog and presses Send with these recipients.
  void send(const QString& recipients) {
    open();
    field("recipients")->setText(recipients);
    button("send")->click();
  }
  LineEdit* field(const char* name) { return dialog->findChild<LineEdit*>(QLatin1String(name)); }
  QToolButton* button(const char* name) { return dialog->findChild<QToolButton*>(QLatin1String(name)); }
  QString status() { return dialog->findChild<QLabel*>(QStringLiteral("status"))->text(); }
  bool waitForState(int state, int ms = 15000) {
    return waitUntil([&] { return dialog->state() == state; }, ms);
  }
  // The output-render flags posted so far, in order.
  QList<bool> runningFlags() const {
    QList<bool> flags;
    for (const Notification& n : records.records) {
      if (n.field == DataFieldJobRunning) flags << n.value.toBool();
    }
    return flags;
  }
};

}  // namespace mtr::ui::common::test
