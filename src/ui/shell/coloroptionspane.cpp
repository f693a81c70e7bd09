/*
 * Lets the user edit the colour settings in widgets and writes them back when applySettings runs.
 * The constructor builds the list of profiles, lays out the page, fills the widgets from Settings
 * and connects the slots last. A profile choice travels as a ProfileData in the list's user role:
 * selectChoice finds the row for a type and path, and applySettings reads the current row back.
 * Two nested bodies carry the dependencies between the options, so that a checkbox greys out a
 * whole group at once. The slots and resetToDefaults change widgets but leave the stored colour
 * settings as they are.
 */
#include "ui/shell/coloroptionspane.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QDebug>
#include <QFontMetrics>
#include <QGridLayout>

#include <vector>

#include "app/color/colorprofilemanager.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/shell/mtrapplication.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/textentry.h"

namespace mtr::ui::common {

namespace {

// The id Qt gives the type at start-up; fromVariant compares it with a variant's own type, so that
// nothing merely convertible passes as a choice.
const int kProfileDataTypeId = qRegisterMetaType<ProfileData>("mtr::ui::common::ProfileData");

constexpr int kCheckProfileAccepted = 1000;
// Characters the closed workspace list asks room for: "sRGB (Default)" whole.
constexpr int kWorkspaceListMinimumLength = 16;

// The workspace list's rows: description, type and path.
class ICCProfileModel : public QAbstractTableModel {
public:
  // The rows are fixed from here on: no method changes m_rows, so the model has no change signals
  // to send. Adding a way to alter them would need the begin and end calls of QAbstractItemModel.
  ICCProfileModel(std::vector<ProfileData> rows, QObject* parent)
      : QAbstractTableModel(parent), m_rows(std::move(rows)) {}
  ~ICCProfileModel() override = default;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : int(m_rows.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }

  // The user role gives the whole ProfileData whatever the column, which lets selectChoice and
  // applySettings work with a choice instead of its display text. It has to be answered before the
  // test that turns away every role but the display role.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.row() >= int(m_rows.size())) return {};
    const ProfileData& row = m_rows[std::size_t(index.row())];
    if (role == Qt::UserRole) return QVariant::fromValue(row);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
      case 0: return QStringLiteral("  ") + row.description;
      case 1: return row.type;
      case 2: return row.path;
      default: return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation, int role = Qt::DisplayRole) const override {
    if (role != Qt::DisplayRole) return {};
    switch (section) {
      case 0: return ColorOptionsPane::tr("Description");
      case 1: return ColorOptionsPane::tr("Type");
      case 2: return ColorOptionsPane::tr("FilePath");
      default: return {};
    }
  }

private:
  std::vector<ProfileData> m_rows;
};

// Tries the caller's catalogue, then the document's, then makes a new one. The shared pointer
// keeps the catalogue alive while the constructor walks its profiles, whichever of the three it
// came from.
std::shared_ptr<const app::ColorProfileManager> catalogue(std::shared_ptr<const app::ColorProfileManager> given) {
  if (given) return given;
  if (MtrApplication* application = MtrApplication::instance()) {
    if (application->document() && application->document()->colorProfileManager())
      return application->document()->colorProfileManager();
  }
  return std::make_shared<app::ColorProfileManager>();
}

// For changes made by the code and not by the user. The stateChanged slots are not relied on here,
// so a caller must itself enable or disable the body that hangs on the box.
void setCheckedQuietly(CheckBox* box, bool checked) {
  SignalBlocker blocker(box);
  box->setChecked(checked);
}

}  // namespace

ProfileData::ProfileData() : description(ColorOptionsPane::tr("sRGB (Default)")) {}

ProfileData::ProfileData(const QString& description, int type, const QString& path)
    : description(description), type(type), path(path) {}

// An invalid variant, such as the current data of a list with no current row, gives the default:
// type 0 and an empty path. A list without a selection is therefore read as the built-in profile.
ProfileData ProfileData::fromVariant(const QVariant& value) {
  return value.canConvert<ProfileData>() && value.userType() == kProfileDataTypeId ? value.value<ProfileData>()
                                                                                   : ProfileData();
}

// The widgets and the model belong to their Qt parents; these are plain pointers to them, valid as
// long as the pane's children are. The struct itself must not delete them.
struct ColorOptionsPane::ColorOptionsPaneImpl : AbstractOptionsPaneData {
  ICCProfileModel* profileModel = nullptr;
  QWidget* managementBody = nullptr;
  QWidget* workspaceBody = nullptr;
  CheckBox* enableBox = nullptr;
  CheckBox* embeddedBox = nullptr;
  ComboBox* workspaceList = nullptr;
  LineEdit* customPath = nullptr;
  Button* browseButton = nullptr;
  Button* clearButton = nullptr;
  ComboBox* intentList = nullptr;
  QHash<int, QString> rowLabels;
};

ColorOptionsPane::ColorOptionsPane(const QString& name, std::shared_ptr<const app::ColorProfileManager> profiles,
                                   QWidget* parent)
    : AbstractOptionsPane(parent), d(std::make_unique<ColorOptionsPaneImpl>()) {
  d->name = name.toUpper();
  // The two fixed choices come first, at rows 0 and 1, and have empty paths. With two installed
  // profiles the list has four rows, the installed ones at 2 and 3, each with type 2 and its file
  // path.
  std::vector<ProfileData> rows{ProfileData(tr("sRGB (Default)"), 0, QString()), ProfileData(tr("Custom"), 1, QString())};
  const auto manager = catalogue(std::move(profiles));
  for (auto it = manager->profilesBegin(); it != manager->profilesEnd(); ++it)
    rows.emplace_back(QString::fromStdWString(it->description), 2, it->filePath);
  d->profileModel = new ICCProfileModel(std::move(rows), this);
  d->managementBody = new QWidget(this);
  d->workspaceBody = new QWidget(d->managementBody);
  d->enableBox = new CheckBox(tr("Enable Color Management"), this);
  d->embeddedBox = new CheckBox(tr("Always Use Foreground Layer Embedded Color Profile"), d->managementBody);
  d->workspaceList = new ComboBox(d->workspaceBody);
  d->workspaceList->setModel(d->profileModel);
  // A calibrated monitor's profile can carry a description longer than the
  // page is wide: sized by its longest row, the list would push its row's
  // label aside. It takes the width its row leaves and elides the current
  // row; its drop-down shows every description whole.
  d->workspaceList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  d->workspaceList->setMinimumContentsLength(kWorkspaceListMinimumLength);
  // Measured after setModel, since the width comes from the rows of column 0, the column the list
  // shows.
  d->workspaceList->view()->setMinimumWidth(d->workspaceList->view()->sizeHintForColumn(0));
  d->customPath = new LineEdit(d->workspaceBody);
  d->customPath->setReadOnly(true);
  d->browseButton = new Button(tr("..."), QPixmap(), 0, 25, 15, QColor(77, 77, 77), d->workspaceBody);
  d->browseButton->setFixedWidth(25);
  d->browseButton->setTextAlignment(Qt::AlignHCenter);
  d->clearButton = new Button(tr("Clear"), QPixmap(), 0, d->workspaceBody);
  d->intentList = new ComboBox(d->managementBody);
  // The number beside each name is the value kept in Settings, and it is looked up with findData.
  // The entries can be reordered or translated without changing what a stored number selects.
  d->intentList->addItem(tr("Perceptual"), 0);
  d->intentList->addItem(tr("Relative Colorimetric"), 1);
  d->intentList->addItem(tr("Saturation"), 2);
  d->intentList->addItem(tr("Absolute Colorimetric"), 3);
  d->rowLabels = {{0, tr("Default Workspace Profile:")}, {1, tr("Custom Profile Path:")}, {2, tr("Rendering Intent:")}};

  // The widest label sets the first column of both grids, so that the fields line up although one
  // grid is nested in the other. With a widest label of 160 pixels, the workspace fields start at
  // 160 plus the 10-pixel column 1, and the intent list at 160 plus the 10-pixel spacing: both at
  // 170.
  const QFontMetrics metrics(Theme::demiBoldFont(12));
  int widest = 0;
  for (const QString& text : d->rowLabels) widest = qMax(widest, metrics.size(Qt::TextShowMnemonic, text).width());

  auto* workspace = new QGridLayout(d->workspaceBody);
  workspace->setContentsMargins(0, 0, 0, 0);
  workspace->setHorizontalSpacing(0);
  workspace->setVerticalSpacing(4);
  workspace->setColumnMinimumWidth(0, widest);
  workspace->setColumnMinimumWidth(1, 10);
  workspace->setColumnMinimumWidth(3, 5);
  workspace->setColumnMinimumWidth(5, 5);
  workspace->addWidget(rowLabel(d->rowLabels[0], d->workspaceBody), 1, 0, Qt::AlignLeft);
  // Columns 1, 3 and 5 are gaps. The list spans columns 2 to 6 and so ends level with the Clear
  // button in the row below.
  workspace->addWidget(d->workspaceList, 1, 2, 1, 5);
  workspace->addWidget(rowLabel(d->rowLabels[1], d->workspaceBody), 2, 0, Qt::AlignLeft);
  workspace->addWidget(d->customPath, 2, 2);
  workspace->addWidget(d->browseButton, 2, 4);
  workspace->addWidget(d->clearButton, 2, 6);

  auto* management = new QGridLayout(d->managementBody);
  management->setContentsMargins(0, 0, 0, 0);
  management->setHorizontalSpacing(10);
  management->setVerticalSpacing(4);
  management->setColumnMinimumWidth(0, widest);
  management->addWidget(d->embeddedBox, 0, 0, 1, 2, Qt::AlignLeft);
  management->addWidget(d->workspaceBody, 1, 0, 1, 2);
  management->setRowMinimumHeight(2, 10);
  management->addWidget(rowLabel(d->rowLabels[2], d->managementBody), 3, 0, Qt::AlignLeft);
  management->addWidget(d->intentList, 3, 1);

  auto* pane = new QGridLayout(this);
  pane->setContentsMargins(10, 10, 10, 10);
  pane->setHorizontalSpacing(0);
  pane->setVerticalSpacing(10);
  pane->addWidget(heading(tr("Color Profile Settings"), this), 0, 0, Qt::AlignLeft);
  pane->addWidget(d->enableBox, 1, 0, Qt::AlignLeft);
  pane->addWidget(d->managementBody, 2, 0);
  // The empty last row takes the spare height, which keeps the settings together at the top.
  pane->setRowStretch(3, 1);
  // Names for the tests and for style sheets.
  d->enableBox->setObjectName(QStringLiteral("enableBox"));
  d->embeddedBox->setObjectName(QStringLiteral("embeddedBox"));
  d->workspaceList->setObjectName(QStringLiteral("workspaceList"));
  d->customPath->setObjectName(QStringLiteral("customPath"));
  d->browseButton->setObjectName(QStringLiteral("browseProfile"));
  d->intentList->setObjectName(QStringLiteral("intentList"));
  d->managementBody->setObjectName(QStringLiteral("managementBody"));
  d->workspaceBody->setObjectName(QStringLiteral("workspaceBody"));

  setCheckedQuietly(d->enableBox, Settings::colorEnableManagement());
  // workspaceBody is a child of managementBody, so turning management off disables it as well. Its
  // own state is kept apart: after management is turned on again it stays disabled if the embedded
  // profile box is ticked.
  d->managementBody->setEnabled(d->enableBox->isChecked());
  setCheckedQuietly(d->embeddedBox, Settings::colorAlwaysUseEmbedded());
  d->workspaceBody->setEnabled(!d->embeddedBox->isChecked());
  // Settings keeps an installed profile's path and the custom file's path separately. The first
  // helps to find the row, the second just fills the field below the list.
  selectChoice(Settings::colorProfileType(), Settings::colorSystemProfilePath());
  d->customPath->setText(Settings::colorCustomProfilePath());
  {
    SignalBlocker blocker(d->intentList);
    // A stored number that no entry carries makes findData return -1 and leaves the list without a
    // selection; applySettings then stores 0.
    d->intentList->setCurrentIndex(d->intentList->findData(Settings::colorRenderIntent()));
  }

  connect(d->enableBox, &QCheckBox::stateChanged, this, &ColorOptionsPane::SlotEnableColorManagement);
  connect(d->embeddedBox, &QCheckBox::stateChanged, this, &ColorOptionsPane::SlotUseEmbeddedProfile);
  connect(d->browseButton, &QToolButton::clicked, this, &ColorOptionsPane::SlotBrowseCustomColorProfilePath);
  connect(d->clearButton, &QToolButton::clicked, this, &ColorOptionsPane::SlotClearCustomColorProfilePath);
}

ColorOptionsPane::~ColorOptionsPane() = default;

const AbstractOptionsPaneData* ColorOptionsPane::privateData() const { return d.get(); }

// Compares type and path, so the empty description in the wanted value does not matter. The first
// matching row wins. If there is none, for example when an installed profile stored earlier is
// gone from the catalogue, the index becomes -1 and the next applySettings stores the built-in
// profile.
void ColorOptionsPane::selectChoice(int type, const QString& path) {
  const ProfileData wanted(QString(), type, path);
  int found = -1;
  for (int row = 0; row < d->profileModel->rowCount() && found < 0; ++row) {
    if (ProfileData::fromVariant(d->profileModel->data(d->profileModel->index(row, 0), Qt::UserRole)).sameChoice(wanted))
      found = row;
  }
  SignalBlocker blocker(d->workspaceList);
  d->workspaceList->setCurrentIndex(found);
}

// Sets the widgets alone; the defaults reach Settings when applySettings is called. Both bodies
// are enabled by hand because the boxes are changed quietly.
void ColorOptionsPane::resetToDefaults() {
  setCheckedQuietly(d->enableBox, true);
  d->managementBody->setEnabled(true);
  setCheckedQuietly(d->embeddedBox, false);
  d->workspaceBody->setEnabled(true);
  selectChoice(0, QString());
  d->customPath->clear();
  SignalBlocker blocker(d->intentList);
  d->intentList->setCurrentIndex(d->intentList->findData(0));
}

void ColorOptionsPane::applySettings() {
  Settings::setColorEnableManagement(d->enableBox->isChecked());
  Settings::setColorAlwaysUseEmbedded(d->embeddedBox->isChecked());
  Settings::setColorRenderIntent(d->intentList->currentIndex() < 0 ? 0 : d->intentList->currentData().toInt());
  const ProfileData choice = ProfileData::fromVariant(d->workspaceList->currentData(Qt::UserRole));
  const QString customPath = d->customPath->text();
  // The custom path is stored even when another choice is current, so it is there again if the
  // user goes back to "Custom". With an installed profile chosen and the field filled, type 2, the
  // profile's path and the custom path are all written.
  if (choice.type != 1 || !customPath.isEmpty()) {
    Settings::setColorProfileType(choice.type);
    Settings::setColorSystemProfilePath(choice.path);
    Settings::setColorCustomProfilePath(customPath);
  } else {
    // "Custom" without a file: the built-in profile.
    Settings::setColorProfileType(0);
    Settings::setColorSystemProfilePath(QString());
    Settings::setColorCustomProfilePath(QString());
  }
}

void ColorOptionsPane::SlotEnableColorManagement() { d->managementBody->setEnabled(d->enableBox->isChecked()); }

void ColorOptionsPane::SlotUseEmbeddedProfile() { d->workspaceBody->setEnabled(!d->embeddedBox->isChecked()); }

// The file is checked before anything changes: a cancelled dialog or a refused file leaves the
// list, the field and the remembered file as they were.
void ColorOptionsPane::SlotBrowseCustomColorProfilePath() {
  const QString path = chooseFile(QStringLiteral("CustomColorProfilePath"), tr("Select a color profile..."),
                                  tr("Color Profiles (*.icc *.icm)"));
  if (path.isEmpty()) return;
  if (app::ColorProfileManager::checkProfileFile(path) != kCheckProfileAccepted) {
    prompter().warning(this, tr("The file you have chosen in incompatible for use as a workspace color profile."));
    return;
  }
  // The "Custom" row has an empty path in the model, so the search must use an empty one too; the
  // chosen file is held by the customPath field. Passing the file here would find no row.
  selectChoice(1, QString());
  d->customPath->setText(path);
  rememberFile(QStringLiteral("CustomColorProfilePath"), path);
}

// Goes back to the built-in profile along with emptying the field, since "Custom" without a file
// would be stored as that anyway.
void ColorOptionsPane::SlotClearCustomColorProfilePath() {
  selectChoice(0, QString());
  d->customPath->clear();
}

}  // namespace mtr::ui::common
