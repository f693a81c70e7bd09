#pragma once

#include <QUuid>
#include <QWidget>

#include <memory>

#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"

namespace mtr::ui::common {

// The base of every toolbox panel of the Edit screen: a widget that follows
// the document through the Edit screen's model. The factory registers the
// observer part; a panel refreshes its widgets under a SignalBlocker when a
// record reaches it and writes edits straight into the document followed by
// a record of its own, which it then hears too.
class AbstractControls : public QWidget, public ModelObserverAdaptor<MattoraModel> {
  Q_OBJECT
public:
  AbstractControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent);
  ~AbstractControls() override;

  virtual const QUuid& id() const = 0;
  // Run by the section shell when its toolset becomes the current one; the
  // shell finds it through the meta-object, as not every panel has one.
  Q_INVOKABLE virtual void activate();

protected:
  // The model the panel was made with; empty once it is gone.
  std::shared_ptr<MattoraModel> panelModel() const;

  // The three section activations: the foreground becomes the layer type the
  // panels show (and everybody hears of it); a tabbed panel keeps Foreground
  // or Background and answers the type to show; the Layers panel takes
  // image layers without telling anyone.
  void activateForeground();
  int activateTabbed();
  void activateLayers();
  // Posts {application, document, current layer type changed}.
  void postCurrentLayerType();

private:
  std::weak_ptr<MattoraModel> m_model;
};

}  // namespace mtr::ui::common
