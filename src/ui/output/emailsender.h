#pragma once

#include <QDialog>
#include <QVariant>

#include <memory>

namespace mtr::app {
class ColorProfileManager;
class RenderProcessor;
}  // namespace mtr::app

namespace mtr::ui::common {

class MattoraModel;

// Sends the finished picture of the current photo as a JPEG attachment: the
// user gives a subject and recipients, the picture is rendered on a worker
// over a copy of the document, and the message that carries it (the
// attachment's base64 and all) is made there too, so that a large picture
// never holds up the window; the mail server's progress and failures
// show as status texts until "OK" closes the dialog. The mail server and
// account come from the e-mail settings.
class EmailSender : public QDialog {
  Q_OBJECT
public:
  enum State : int {
    StateForm = 0,
    StateGenerating = 1,
    StateRenderFailed = 2,
    StateSending = 3,
    StateSent = 4,
    StateSendFailed = 5,
  };

  EmailSender(std::shared_ptr<MattoraModel> model, std::shared_ptr<app::RenderProcessor> renderProcessor,
              std::shared_ptr<app::ColorProfileManager> colorProfileManager, QWidget* parent = nullptr);
  ~EmailSender() override;

  int state() const;
  // The temporary picture; empty until the render starts.
  QString attachmentPath() const;

  void done(int result) override;

private slots:
  void SlotEnableSendButton();
  void SlotSendEmail();
  void SlotAdjustContents();
  void SlotAdjustHeader();
  void SlotBeginRendering();
  void SlotRenderingComplete();

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void mailerCallback(QVariant data);
  void setState(int state);
  void updateHeader();
  void updateContents();
  void placeContent();
  void setStatusText(const QString& text);
  void finish();

  struct EmailSenderImpl;
  std::unique_ptr<EmailSenderImpl> d;
};

}  // namespace mtr::ui::common
