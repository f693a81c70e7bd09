/*
 * Holds the module's single state object and hides from callers whether the editor works with
 * 16-bit or 32-bit coordinates. Each geometry call picks the form anew from the current record, so
 * PluginMain must have stored a non-null record first; setResult and hostWindow do without one.
 */
#include "pluginstate.h"

namespace mattoraplug {

namespace {

bool uses32BitCoordinates() {
  const FilterRecord* record = pluginState().record;
  return record->bigDocumentData && record->bigDocumentData->PluginUsing32BitCoordinates != 0;
}

PluginRect fromHost(const HostRect16& r) { return {r.top, r.left, r.bottom, r.right}; }
PluginRect fromHost(const HostRect32& r) { return {r.top, r.left, r.bottom, r.right}; }

void toHost(const PluginRect& rect, HostRect16& r16, HostRect32* r32) {
  if (r32) {
    *r32 = {rect.top, rect.left, rect.bottom, rect.right};
    return;
  }
  // The casts keep the low 16 bits, so a coordinate beyond 32767 changes value: 40000 is stored as
  // -25536.
  r16 = {static_cast<int16_t>(rect.top), static_cast<int16_t>(rect.left), static_cast<int16_t>(rect.bottom),
         static_cast<int16_t>(rect.right)};
}

// Null tells toHost to fill the 16-bit rectangle; otherwise only the 32-bit field is written and
// the 16-bit one keeps its old value.
HostRect32* big(HostRect32 BigDocumentData::*field) {
  return uses32BitCoordinates() ? &(pluginState().record->bigDocumentData->*field) : nullptr;
}

}  // namespace

PluginState& pluginState() {
  // Built on first use and kept between entry calls, so what one selector stores is still there
  // for the next.
  static PluginState state;
  return state;
}

void setResult(int16_t value) {
  if (int16_t* result = pluginState().result) *result = value;
}

void* hostWindow() {
  const FilterRecord* record = pluginState().record;
  return record && record->platformData ? record->platformData->hostWindow : nullptr;
}

PluginSize imageSize() {
  const FilterRecord* record = pluginState().record;
  if (uses32BitCoordinates()) return {record->bigDocumentData->imageSize32.h, record->bigDocumentData->imageSize32.v};
  return {record->imageSize.h, record->imageSize.v};
}

PluginRect filterRect() {
  const FilterRecord* record = pluginState().record;
  return uses32BitCoordinates() ? fromHost(record->bigDocumentData->filterRect32) : fromHost(record->filterRect);
}

PluginRect inRect() {
  const FilterRecord* record = pluginState().record;
  return uses32BitCoordinates() ? fromHost(record->bigDocumentData->inRect32) : fromHost(record->inRect);
}

void setInRect(const PluginRect& rect) { toHost(rect, pluginState().record->inRect, big(&BigDocumentData::inRect32)); }
void setOutRect(const PluginRect& rect) { toHost(rect, pluginState().record->outRect, big(&BigDocumentData::outRect32)); }
void setMaskRect(const PluginRect& rect) {
  toHost(rect, pluginState().record->maskRect, big(&BigDocumentData::maskRect32));
}

}  // namespace mattoraplug
