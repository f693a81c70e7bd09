#pragma once

#include <QWidget>

#include <memory>

#include "ui/model/commonmodel.h"

class QAction;
class QActionGroup;

namespace mtr::ui::common {

class Button;
class MattoraModel;
class MediaTreeWidget;
class SearchLineEdit;
class ToolButton;

// The strip above a photo list: the search field, the list and icon view
// buttons, the arrangement menu and the direction button. What the user
// picks is written into the document's list of that kind and announced
// (1500, 1501, 1502); the controls follow those records back, so every page
// over the same list shows the same choice.
class MediaListToolbar : public QWidget {
  Q_OBJECT
public:
  // `dataType` 1102 offers every arrangement; backgrounds have no unique and
  // no exported flag to arrange by.
  MediaListToolbar(const std::shared_ptr<MattoraModel>& model, int dataType, QWidget* parent = nullptr);
  ~MediaListToolbar() override;

  // The search field filters this list.
  void setTree(MediaTreeWidget* tree);

  // Sets the controls from a record of the list's kind (1500, 1501, 1502);
  // other records are ignored.
  void follow(const Notification& notification);
  // Announces the view settings stored in the document, as after a project
  // was set up.
  void postStoredSettings();

  ToolButton* listViewButton() const;
  ToolButton* iconViewButton() const;
  Button* arrangeButton() const;
  Button* directionButton() const;
  // Null for an arrangement the list does not offer.
  QAction* arrangeAction(int arrangedBy) const;

public slots:
  void SlotViewByChanged();
  void SlotArrangeByActionTriggered(QAction* action);
  void SlotArrangeDirectionClicked();

private:
  void post(int field, const QVariant& value);

  struct MediaListToolbarImpl;
  std::unique_ptr<MediaListToolbarImpl> d;
};

// Lays a photo page out: `top`, the page's own controls, above the list's
// strip and the framed list, split so that the user can give either more
// room. The import and batch export pages share this shape.
void layOutPhotoListPage(QWidget* page, QWidget* top, MediaListToolbar* toolbar, MediaTreeWidget* tree);

}  // namespace mtr::ui::common
