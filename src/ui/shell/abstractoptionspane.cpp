/*
 * Gives the pages of a dialog a common frame, a common grid and helpers for path and number
 * fields. makeGrid comes first; addRow and addPathRow then place labels and controls in its
 * columns. chooseFile returns a path without storing it, which takes a separate call to
 * rememberFile. For numbers, setCorrectedNumberState judges the text, correctNumber brings it into
 * range and fieldNumber reads the result.
 */
#include "ui/shell/abstractoptionspane.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPainter>

#include "ui/base/paths.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/widgets/button.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/textentry.h"

namespace mtr::ui::common {

namespace {

const QString kRecentFolders = QStringLiteral("RecentFolders");
const QColor kPaneLine(77, 77, 77);
const QColor kPaneSurface(48, 48, 48);

}  // namespace

AbstractOptionsPane::AbstractOptionsPane(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

void AbstractOptionsPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(kPaneLine);
  painter.setBrush(kPaneSurface);
  const QRect r = rect();
  // On a page of 200 by 100 the rectangle runs from (-1, 0) to (198, 98). drawRect puts its right
  // and bottom lines one pixel further, at x 199 and y 99, the last visible ones, while the left
  // line at x -1 is clipped.
  painter.drawRect(QRect(QPoint(r.left() - 1, r.top()), QPoint(r.right() - 1, r.bottom() - 1)));
}

QGridLayout* AbstractOptionsPane::makeGrid(QWidget* owner) {
  auto* grid = new QGridLayout(owner);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(4);
  grid->setColumnMinimumWidth(1, 10);
  grid->setColumnMinimumWidth(3, 5);
  grid->setColumnMinimumWidth(5, 5);
  return grid;
}

Label* AbstractOptionsPane::heading(const QString& text, QWidget* parent) {
  return new Label(text, Theme::demiBoldFont(13), parent);
}

Label* AbstractOptionsPane::rowLabel(const QString& text, QWidget* parent) {
  auto* label = new Label(text, Theme::demiBoldFont(12), parent);
  // A wide field beside it must not squeeze the label into an ellipsis.
  label->setMinimumWidth(QFontMetrics(label->font()).size(Qt::TextShowMnemonic, text).width());
  return label;
}

void AbstractOptionsPane::addRow(QGridLayout* grid, int row, const QString& label, QWidget* field,
                                 bool acrossButtons) {
  // The label's parent is the widget that owns the grid, so the grid has to be installed on one,
  // as makeGrid does.
  grid->addWidget(rowLabel(label, grid->parentWidget()), row, 0);
  // Five columns from column 2 reach to column 6, where a path row has its last button.
  if (acrossButtons) grid->addWidget(field, row, 2, 1, 5, Qt::AlignLeft);
  else grid->addWidget(field, row, 2);
}

AbstractOptionsPane::PathRow AbstractOptionsPane::addPathRow(QGridLayout* grid, int row, const QString& label,
                                                            bool framedBrowse) {
  PathRow result;
  result.path = new LineEdit(this);
  result.path->setReadOnly(true);
  result.browse = framedBrowse ? new Button(tr("..."), QPixmap(), 0, 25, 15, QColor(77, 77, 77), this)
                               : new Button(tr("..."), QPixmap(), 0, this);
  result.browse->setFixedWidth(25);
  result.browse->setTextAlignment(Qt::AlignHCenter);
  result.clear = new Button(tr("Clear"), QPixmap(), 0, this);
  addRow(grid, row, label, result.path);
  grid->addWidget(result.browse, row, 4);
  grid->addWidget(result.clear, row, 6);
  return result;
}

QString AbstractOptionsPane::chooseFile(const QString& recentKey, const QString& caption, const QString& filter) {
  // The file last chosen, when it is still there; else its folder, when
  // that is.
  QString start = Settings::stringValue(kRecentFolders, recentKey);
  if (start.isEmpty() || !QFileInfo::exists(start)) {
    // A stored /a/b/c.png that is gone is reduced to /a/b before the folder is looked for.
    start = existingFolderOrDesktop(start.isEmpty() ? QString() : QFileInfo(start).absolutePath());
  }
  const QString chosen = prompter().openFileName(this, caption, start, filter);
  if (chosen.isEmpty()) return {};
  return QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath());
}

void AbstractOptionsPane::rememberFile(const QString& recentKey, const QString& path) {
  Settings::setStringValue(kRecentFolders, recentKey, path);
}

void AbstractOptionsPane::setCorrectedNumberState(LineEdit* field, const QString& text, int minimum, int maximum) {
  field->setInputState(LineEdit::InputNormal);
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok, 10);
  if (!ok || value < minimum || value > maximum) field->setInputState(LineEdit::InputInvalid);
}

void AbstractOptionsPane::correctNumber(LineEdit* field, int minimum, int maximum) {
  bool ok = false;
  // Read as 64 bits, so that 3000000000 still counts as a number and can be brought down to the
  // maximum; as an int it would fail to parse. With a range of 1 to 100, 250 becomes 100.
  const qlonglong value = field->text().toLongLong(&ok, 10);
  if (ok && (value < minimum || value > maximum)) {
    SignalBlocker blocker(field);
    field->setText(QString::number(qBound(qlonglong(minimum), value, qlonglong(maximum))));
  }
  field->setInputState(LineEdit::InputNormal);
}

bool AbstractOptionsPane::fieldNumber(const LineEdit* field, int& value) {
  bool ok = false;
  const int number = field->text().toInt(&ok, 10);
  // Written on success alone, so the caller's number survives an empty field.
  if (ok) value = number;
  return ok;
}

}  // namespace mtr::ui::common
