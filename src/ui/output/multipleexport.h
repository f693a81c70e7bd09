#pragma once

#include <QHash>
#include <QUuid>
#include <QVariant>
#include <QWidget>

#include <memory>

#include "app/files/filestamp.h"
#include "app/project/foregroundimagelayer.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"

namespace mtr::ui::common {

class ExportProgressDialog;
class ExportThread;
class MediaActions;
class MediaListToolbar;
class MediaTreeWidget;
class PreviewWidget;
struct ExportJob;

// The batch export page of the Batch Export toolset, below the export
// options: a preview and the list of foreground photos, with the commands
// that write the selected or the batched photos (optionally onto every
// batched background) or that export the hot folder's photos as they come
// in. One run at a time: each photo becomes one job of an ExportThread, and
// the page follows the thread's reports with the progress dialog and marks
// the photos whose files were all written as exported. Its host registers
// it with the model (application and foreground records); the page
// registers its list for the foreground records.
class MultipleExport : public QWidget, public ModelObserverAdaptor<MattoraModel> {
  Q_OBJECT
public:
  MultipleExport(const std::shared_ptr<MattoraModel>& model, QWidget* parent);
  ~MultipleExport() override;

  MediaTreeWidget* tree() const;
  PreviewWidget* preview() const;
  MediaListToolbar* toolbar() const;
  // The list's context commands.
  MediaActions* actions() const;
  // The owner id the list's context commands are registered under.
  const QUuid& ownerId() const;
  // The thread of the run in progress; empty between runs.
  std::shared_ptr<ExportThread> runningThread() const;
  ExportProgressDialog* progressDialog() const;

  void removed(const Notification& notification) override;
  void notified(const Notification& notification) override;

public slots:
  void SlotUpdateUseBatchedBackgrounds(bool enable);
  void SlotExportSelectedImages();
  void SlotExportBatchedImages();
  void SlotStartAutoExport();
  void SlotCancelBatchExport();
  void SlotExportCallback(QVariant threadData);
  void SlotAutoExportCallback(QVariant threadData);

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  bool checkBatchedBackgrounds();
  void startBatchExport(const QString& title, const QList<QUuid>& ids);
  void queueJob(const QString& folder, const std::shared_ptr<app::ForegroundImageLayer>& layer);
  void queueAutoExport(const QUuid& id);
  static bool autoExportable(const app::ForegroundImageLayer& layer);
  std::shared_ptr<ExportThread> startThread(int mode);
  void showProgress(const QString& title, const QString& folder, int mode);
  void countWritten(int type, const QUuid& id, const app::FileStamp& version, const app::FileStamp& rendered);
  void noteResult(int type, const QString& path, const QString& reason);
  void endRun();
  void postList(int field, const QVariant& value);

  struct MultipleExportImpl;
  std::unique_ptr<MultipleExportImpl> d;
};

}  // namespace mtr::ui::common
