#pragma once

#include <memory>

namespace orv::image {

using uchar = unsigned char;

// Fifteen lookup tables that replace per-pixel blend arithmetic. Two-argument
// tables are indexed first argument x 256 + second; in the blend-mode tables
// the first argument is the value laid on (top), the second the base.
//
// A table is built on construction with `precompute`, or by its first lookup.
// Only a precomputed table may be shared between threads without care.
class BlendTable {
public:
  explicit BlendTable(bool precompute);
  ~BlendTable();

  BlendTable(const BlendTable&) = delete;
  BlendTable& operator=(const BlendTable&) = delete;

  enum Id {
    ScreenInt, MultiplyAlpha, UnitFloat, ColorBurn, ColorDodge, Darken, Difference, Exclusion,
    HardLight, Reciprocal, Lighten, Multiply, Overlay, Screen, SoftLight, TableCount
  };

  uchar colorBurn(uchar top, uchar base) const { return byteEntry(ColorBurn, top, base); }
  uchar colorDodge(uchar top, uchar base) const { return byteEntry(ColorDodge, top, base); }
  uchar darken(uchar top, uchar base) const { return byteEntry(Darken, top, base); }
  uchar difference(uchar top, uchar base) const { return byteEntry(Difference, top, base); }
  uchar exclusion(uchar top, uchar base) const { return byteEntry(Exclusion, top, base); }
  uchar hardLight(uchar top, uchar base) const { return byteEntry(HardLight, top, base); }
  uchar lighten(uchar top, uchar base) const { return byteEntry(Lighten, top, base); }
  uchar multiply(uchar top, uchar base) const { return byteEntry(Multiply, top, base); }
  uchar overlay(uchar top, uchar base) const { return byteEntry(Overlay, top, base); }
  uchar screen(uchar top, uchar base) const { return byteEntry(Screen, top, base); }
  uchar softLight(uchar top, uchar base) const { return byteEntry(SoftLight, top, base); }

  // floor(a x b / 255): the product of two alphas.
  uchar multiplyAlpha(uchar a, uchar b) const { return byteEntry(MultiplyAlpha, a, b); }
  // A whole two-byte table, indexed first x 256 + second: a loop over many
  // pixels checks once that it is built rather than at every lookup.
  const uchar* byteTable(Id id) const {
    ensure(id);
    return data->bytes[id];
  }
  // floor(a + b x (255 - a) / 255 + 0.5): the union of two alphas.
  int screenInt(uchar a, uchar b) const {
    ensure(ScreenInt);
    return data->screenInt[a * 256 + b];
  }
  float unitFloat(uchar v) const {
    ensure(UnitFloat);
    return data->unitFloat[v];
  }
  // 1 / v; positive infinity for 0.
  float reciprocal(uchar v) const {
    ensure(Reciprocal);
    return data->reciprocal[v];
  }

private:
  struct BlendTableData {
    int screenInt[256 * 256];
    float unitFloat[256];
    float reciprocal[256];
    uchar bytes[TableCount][256 * 256];
    bool built[TableCount];
  };

  uchar byteEntry(Id id, uchar first, uchar second) const {
    ensure(id);
    return data->bytes[id][first * 256 + second];
  }
  void ensure(Id id) const {
    if (!data->built[id]) {
      build(id);
    }
  }
  void build(Id id) const;

  std::unique_ptr<BlendTableData> data;
};

}  // namespace orv::image
