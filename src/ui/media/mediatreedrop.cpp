// Photos dropped on the list from a file manager are imported.

#include "ui/media/mediatreewidget.h"

#include <QDragEnterEvent>
#include <QMimeData>

#include "app/project/foregroundimagelayerlist.h"
#include "ui/base/mediaactions.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/media/mediatreewidgetimpl.h"

namespace mtr::ui::common {

// Drag and drop ------------------------------------------------------------------------

bool MediaTreeWidget::eventFilter(QObject* watched, QEvent* event) {
  // Drag events are handled on the viewport alone; those of other watched objects go to the base
  // class.
  if (watched != viewport()) return AbstractTreeWidget::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::DragEnter: {
    auto* enter = static_cast<QDragEnterEvent*>(event);
    const auto layers = d->layers();
    // Decided once as the drag enters: a list that is not for import takes no files, nor does a
    // foreground list fed by a hot folder. The later cases check only for URLs.
    const bool refused =
        !isImportList() || (d->dataType == DataTypeForegroundLayer && layers &&
                            layers->foregroundLayerList()->isUsingHotFolder());
    if (!refused && enter->mimeData()->hasUrls()) {
      // Asks for a copy, so that the source of the drag does not take the drop as a move of its
      // files.
      enter->setDropAction(Qt::CopyAction);
      enter->accept();
      return true;
    }
    enter->ignore();
    return AbstractTreeWidget::eventFilter(watched, event);
  }
  case QEvent::DragMove: {
    auto* move = static_cast<QDragMoveEvent*>(event);
    if (move->mimeData()->hasUrls()) {
      move->setDropAction(Qt::CopyAction);
      autoScroll(move->position().toPoint());
      setDropHighlighted(true);
      move->accept();
      return true;
    }
    setDropHighlighted(false);
    move->ignore();
    return AbstractTreeWidget::eventFilter(watched, event);
  }
  case QEvent::DragLeave:
    setDropHighlighted(false);
    event->accept();
    return true;
  case QEvent::Drop: {
    auto* drop = static_cast<QDropEvent*>(event);
    // A drop is not followed by a DragLeave, so the highlight has to be cleared here too.
    setDropHighlighted(false);
    if (!drop->mimeData()->hasUrls()) {
      drop->ignore();
      return AbstractTreeWidget::eventFilter(watched, event);
    }
    drop->setDropAction(Qt::CopyAction);
    setOrChangeOverrideCursorShape(Qt::BusyCursor);
    QStringList paths;
    for (const QUrl& url : drop->mimeData()->urls()) paths << url.toLocalFile();
    QStringList refused;
    selectItem(importFiles(paths, &refused));
    // Restored before the warning below, which would otherwise wait for an answer under a busy
    // cursor.
    restoreOverrideCursor();
    drop->accept();
    // One box per drop, however many files were refused: with three refused, only the first is
    // named. Files that were imported stay imported and selected.
    if (!refused.isEmpty()) prompter().warning(this, refusedPhotoMessage(refused.first()));
    return true;
  }
  default: return AbstractTreeWidget::eventFilter(watched, event);
  }
}

}  // namespace mtr::ui::common
