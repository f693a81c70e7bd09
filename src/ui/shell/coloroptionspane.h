#pragma once

#include <QMetaType>
#include <QString>

#include <memory>

#include "ui/shell/abstractoptionspane.h"

namespace mtr::app {
class ColorProfileManager;
}

namespace mtr::ui::common {

// One choice of workspace profile: the built-in sRGB profile (type 0), a
// custom file (1) or an installed display profile (2, with its path).
struct ProfileData {
  ProfileData();
  ProfileData(const QString& description, int type, const QString& path);

  QString description;
  int type = 0;
  QString path;

  // The same choice: the description is only its name in the list.
  bool sameChoice(const ProfileData& other) const { return type == other.type && path == other.path; }
  // The default when the variant holds no ProfileData.
  static ProfileData fromVariant(const QVariant& value);
};

// The third options page: colour management on or off, the photo's own
// embedded profile, the workspace profile and the rendering intent.
class ColorOptionsPane : public AbstractOptionsPane {
  Q_OBJECT
public:
  // The catalogue of installed display profiles comes from `profiles`, or
  // from the application's document holder, or from a fresh scan of the
  // system's colour folders.
  ColorOptionsPane(const QString& name, std::shared_ptr<const app::ColorProfileManager> profiles,
                   QWidget* parent = nullptr);
  ~ColorOptionsPane() override;

  const AbstractOptionsPaneData* privateData() const override;
  void resetToDefaults() override;
  void applySettings() override;

private slots:
  void SlotEnableColorManagement();
  void SlotUseEmbeddedProfile();
  void SlotBrowseCustomColorProfilePath();
  void SlotClearCustomColorProfilePath();

private:
  void selectChoice(int type, const QString& path);

  struct ColorOptionsPaneImpl;
  std::unique_ptr<ColorOptionsPaneImpl> d;
};

}  // namespace mtr::ui::common

Q_DECLARE_METATYPE(mtr::ui::common::ProfileData)
