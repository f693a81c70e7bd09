#pragma once

#include <memory>

#include "ui/shell/abstractoptionspane.h"

namespace mtr::ui::common {

// The second options page: the SMTP service, the sender, the message's
// defaults and body files, and the attached picture's size and name.
class EmailOptionsPane : public AbstractOptionsPane {
  Q_OBJECT
public:
  EmailOptionsPane(const QString& name, QWidget* parent = nullptr);
  ~EmailOptionsPane() override;

  const AbstractOptionsPaneData* privateData() const override;
  void resetToDefaults() override;
  void applySettings() override;

private slots:
  void SlotBrowsePlainTextPath();
  void SlotClearPlainTextPath();
  void SlotBrowseHtmlTextPath();
  void SlotClearHtmlTextPath();
  void SlotMaxImageSizeTextChanged(const QString& text);
  void SlotMaxImageSizeEditingFinished();
  void SlotAutoGenerateStateChanged();
  void SlotCustomFilenameTextChanged(const QString& text);
  void SlotCustomFilenameEditingFinished();

private:
  // Stores a changed password; one that cannot be protected is not stored,
  // and the user is told why.
  void storePassword();

  struct EmailOptionsPaneImpl;
  std::unique_ptr<EmailOptionsPaneImpl> d;
};

}  // namespace mtr::ui::common
