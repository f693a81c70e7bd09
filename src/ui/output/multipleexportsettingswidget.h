#pragma once

#include <QString>
#include <QWidget>

#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"

class QAction;

namespace mtr::ui::common {

// The "Export Options" editor of the Batch Export toolset. It keeps no
// values of its own: every edit is written into the project's export
// settings and announced, and the controls follow the announcements.
class MultipleExportSettingsWidget : public QWidget, public ModelObserverAdaptor<MattoraModel> {
  Q_OBJECT
public:
  explicit MultipleExportSettingsWidget(QWidget* parent = nullptr);
  ~MultipleExportSettingsWidget() override;

  void notified(const Notification& notification) override;
  void updateNamePreview();

public slots:
  void SlotUpdateFormat(QAction* action);
  void SlotUpdateJpegQuality(int quality);
  void SlotUpdatePngCompression(int compression);
  void SlotUpdateTiffCompType(QAction* action);
  void SlotPrefixTextChanged(QString text);
  void SlotSuffixTextChanged(QString text);
  void SlotUpdateEmbedProfile(bool enable);
  void SlotUpdatePreserveExifData(bool enable);
  void SlotResetExportSettings();

private:
  void post(int field, const QVariant& value);
  void postProjectValues();

  struct MultipleExportSettingsWidgetImpl;
  MultipleExportSettingsWidgetImpl* d;
};

}  // namespace mtr::ui::common
