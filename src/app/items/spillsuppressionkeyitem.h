#pragma once

#include "app/items/abstractkeyitem.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

// Removal of the backdrop's colour cast. The render pipeline runs it at a
// stage of its own (applyMethod 0 before the masks, 1 after them) with the
// key colour the keyers imply; apply here adds it with a green key for any
// other caller. spillType: 0 standard, 1 extended, 2 advanced, 3 spill
// simulation; simulateView: 0 result, 1 despill map (2 is read, not offered).
class SpillSuppressionKeyItem : public AbstractKeyItem {
public:
  SpillSuppressionKeyItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kSpillSuppressionKeyItem; }
  int apply(orv::image::OvImageKeyer& keyer, double sizeScale) const override;
  void cloneInto(std::vector<KeyItemPtr>& items) const override;

  int applyMethod() const { return m_applyMethod; }
  int spillType() const { return m_spillType; }
  double transparency() const { return m_transparency; }
  double redStrength() const { return m_redStrength; }
  double greenStrength() const { return m_greenStrength; }
  double blueStrength() const { return m_blueStrength; }
  double advancedBias() const { return m_advancedBias; }
  int simulateView() const { return m_simulateView; }
  double simulateAmount() const { return m_simulateAmount; }
  double simulateHueRange() const { return m_simulateHueRange; }
  double simulateBalance() const { return m_simulateBalance; }
  double simulateHueBalance() const { return m_simulateHueBalance; }
  double simulateLuminance() const { return m_simulateLuminance; }
  RgbTriple simulateColor() const { return m_simulateColor; }

  void setApplyMethod(int value) { m_applyMethod = value; }
  void setSpillType(int value) { m_spillType = value; }
  void setTransparency(double value) { m_transparency = value; }
  void setRedStrength(double value) { m_redStrength = value; }
  void setGreenStrength(double value) { m_greenStrength = value; }
  void setBlueStrength(double value) { m_blueStrength = value; }
  void setAdvancedBias(double value) { m_advancedBias = value; }
  void setSimulateView(int value) { m_simulateView = value; }
  void setSimulateAmount(double value) { m_simulateAmount = value; }
  void setSimulateHueRange(double value) { m_simulateHueRange = value; }
  void setSimulateBalance(double value) { m_simulateBalance = value; }
  void setSimulateHueBalance(double value) { m_simulateHueBalance = value; }
  void setSimulateLuminance(double value) { m_simulateLuminance = value; }
  void setSimulateColor(const RgbTriple& value) { m_simulateColor = value; }

private:
  void readStrengths(const QDomElement& element);
  void readSimulation(const QDomElement& element);

  int m_applyMethod = 0;
  int m_spillType = 1;
  double m_transparency = 0.0;
  double m_redStrength = 0.0;
  double m_greenStrength = 0.0;
  double m_blueStrength = 0.0;
  double m_advancedBias = 0.0;
  int m_simulateView = 0;
  double m_simulateAmount = 100.0;
  double m_simulateHueRange = 0.0;
  double m_simulateBalance = 0.0;
  double m_simulateHueBalance = 0.0;
  double m_simulateLuminance = 0.0;
  RgbTriple m_simulateColor{128, 128, 128};
};

}  // namespace mtr::app
