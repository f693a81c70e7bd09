#pragma once

#include <QString>
#include <QUuid>

#include <memory>

#include "ui/output/exporthandler.h"

class QWidget;

namespace mtr::ui::common {

class MattoraModel;

// The Export command: a save dialog, then the current foreground over its
// background written with the project's export settings.
void exportCanvas(std::shared_ptr<MattoraModel> model, QWidget* parent);

// Plug-in mode's send-back: the composite replaces the hand-over file in one
// step, or the file is deleted when the export fails, which the plug-in
// takes as a cancel.
void exportToImageEditor(std::shared_ptr<MattoraModel> model, QWidget* parent);

// The folder dialog of the batch and automatic exports, starting from the
// folder last chosen for `key` ("export", "autoExport"); null when cancelled.
QString chooseExportFolder(QWidget* parent, const QString& key);

// Sets a foreground's exported flag and tells the views.
void markForegroundExported(std::shared_ptr<MattoraModel> model, const QUuid& foregroundId, bool exported);

// One export job: the output render running flag, the caches cleared and
// rebuilt around it, the render and the write on a worker over a detached
// copy of the document while the window stays live, the render's findings
// written back into the document afterwards. GUI thread only.
ExportResult runExportJob(const std::shared_ptr<MattoraModel>& model, const QUuid& foregroundId,
                          const QUuid& backgroundId, const ExportOptions& options, const QString& path);

// Why an export wrote nothing, for the user: the photo cannot be read, the
// picture could not be made, there is not enough memory to write it, the
// file at the name is read-only, or the file could not be written (with the
// system's reason on a line of its own when there is one). Empty for a file
// that was written.
QString exportFailureReason(const ExportResult& result);

// True while an export job runs; a second output command is refused then.
bool isExportJobRunning();

// A layer name reduced to a plain file name: no folder parts, and none of
// the characters file names may not hold (each becomes "_").
QString plainFileName(const QString& name);

}  // namespace mtr::ui::common
