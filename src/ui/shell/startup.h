#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace mtr::app {
class Project;
}

namespace mtr::ui::common {

class MtrDocument;

// Builds a project: mode 0 with an empty path the blank project, mode 0 a
// project file, 1 around an image file, 2 the plug-in's hand-over file.
// *result is 0 or the failure (56 out of memory); a failed project is
// discarded. The application uses the document model's constructors; tests
// install one of their own.
using ProjectFactory = std::function<std::shared_ptr<app::Project>(int mode, const QString& path, int* result)>;

// The factory in use, and its replacement (an empty one restores the real one).
const ProjectFactory& projectFactory();
void setProjectFactory(ProjectFactory factory);

// Makes the document's current project and its render pipeline from `path`
// in `mode`, as at start-up, New Project and Open. A file that cannot be used
// is reported and replaced by a blank project; a plug-in hand-over file that
// cannot be used is deleted, which the waiting plug-in reads as a cancel.
// Blank and image-started projects take the "Export" and "Canvas" defaults.
// Returns the result of building the requested project (0, or its failure
// code also when a blank project took its place). With `warning`, the report
// of a file that cannot be used is left there instead of shown: a window
// that is rebuilding its pages around the new project shows it once they
// are whole again.
int createStartupProject(MtrDocument& document, int mode, const QString& path, QString* warning = nullptr);

// Makes the start-up project from the command line `arguments` (the
// program's own path first) through `create` (createStartupProject of the
// application). True when a project was made, with `startPath` the file that
// was opened or empty for a blank project; false when the application
// cannot start, after telling the user (boxes with `messageParent` as parent).
bool openStartupProject(const std::function<int(int mode, const QString& path)>& create,
                        const QStringList& arguments, QString& startPath, QWidget* messageParent);

// The last box before the program ends because of a failure. With
// `offerSave` the user may save the project first (the main window's Save
// As); `window` is the main window or null.
void showFatalError(QWidget* window, const QString& title, const QString& text, bool offerSave);

// Delivers one event (`deliver`, QApplication::notify). An exception that
// escapes it is reported in one box, which offers to save the project when
// `mainWindow` exists, and then ends the event loop with 0; the answer is
// false. While that box is open, `failing` keeps a second failure from
// stacking another box.
bool deliverGuarded(const std::function<bool()>& deliver, QWidget* mainWindow, bool& failing);

}  // namespace mtr::ui::common
