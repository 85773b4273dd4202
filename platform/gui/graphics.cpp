// Pen, brush and font.
#include "platform/gui/graphics.h"

#include <cmath>
#include <cstring>

#include "platform/gui/gdi_private.h"

// The table is indexed by the enumerator's value, so its order must follow TPenMode: pmXor is 14
// and picks R2_XORPEN. A value outside 0..15 falls back to plain copying.
int PenModeToRop2(TPenMode mode) {
  static const int kRop[] = {R2_BLACK,       R2_WHITE,      R2_NOP,        R2_NOT,
                             R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                             R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,   R2_NOTMERGEPEN,
                             R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,     R2_NOTXORPEN};
  int i = static_cast<int>(mode);
  return i >= 0 && i < 16 ? kRop[i] : R2_COPYPEN;
}

// The handler runs inside the call that made the change, so a slow handler slows every setter that
// reaches it.
void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

// ---- published properties

void TPen::Published(TPublisher<TPen>& p) {
  p.Color("Color", &TPen::Color, &TPen::SetColor).Default(clBlack);
  // These names stand in the order of TPenMode's enumerators; change the two together.
  p.Enum("Mode", {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot", "pmMaskPenNot",
                  "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor", "pmNotXor"},
         &TPen::Mode, &TPen::SetMode)
      .Default(pmCopy);
  p.Enum("Style", {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"},
         &TPen::Style, &TPen::SetStyle)
      .Default(psSolid);
  p.Integer("Width", &TPen::Width, &TPen::SetWidth).Default(1);
}

void TBrush::Published(TPublisher<TBrush>& p) {
  p.Color("Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite);
  p.Enum("Style", {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"},
         &TBrush::Style, &TBrush::SetStyle)
      .Default(bsSolid);
}

namespace {
// Read in both directions by the Charset property: number to name, and name to number without
// regard to case. A charset not listed here makes either conversion return false.
const std::pair<int, const char*> kCharsets[] = {
    {0, "ANSI_CHARSET"},       {1, "DEFAULT_CHARSET"},   {2, "SYMBOL_CHARSET"},    {77, "MAC_CHARSET"},
    {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"}, {130, "JOHAB_CHARSET"},   {134, "GB2312_CHARSET"},
    {136, "CHINESEBIG5_CHARSET"}, {161, "GREEK_CHARSET"}, {162, "TURKISH_CHARSET"}, {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},   {178, "ARABIC_CHARSET"},  {186, "BALTIC_CHARSET"},  {204, "RUSSIAN_CHARSET"},
    {222, "THAI_CHARSET"},     {238, "EASTEUROPE_CHARSET"}, {255, "OEM_CHARSET"},
};
}  // namespace

void TFont::Published(TPublisher<TFont>& p) {
  // The cast keeps the low eight bits only, so 256 would arrive as 0.
  p.Integer("Charset", &TFont::Charset, [](TFont* f, std::int64_t v) { f->SetCharset(static_cast<BYTE>(v)); })
      .NoDefault()
      .Idents(
          [](std::int64_t v, AnsiString& out) {
            for (auto& [n, name] : kCharsets)
              if (n == v) { out = name; return true; }
            return false;
          },
          [](const AnsiString& in, std::int64_t& v) {
            for (auto& [n, name] : kCharsets)
              if (SameText(in, name)) { v = n; return true; }
            return false;
          });
  p.Color("Color", &TFont::Color, &TFont::SetColor).NoDefault();
  p.Integer("Height", &TFont::Height, &TFont::SetHeight).NoDefault();
  p.String("Name", [](const TFont* f) { return WideToAnsi(f->Name()); },
           [](TFont* f, const AnsiString& v) { f->SetName(v); });
  p.Integer("Orientation", &TFont::Orientation, &TFont::SetOrientation).Default(0);
  p.Enum("Pitch", {"fpDefault", "fpVariable", "fpFixed"}, &TFont::Pitch, &TFont::SetPitch).Default(fpDefault);
  // Size is worked out from Height and the resolution, so Height already carries the value and
  // Size is marked as not stored.
  p.Integer("Size", &TFont::Size, &TFont::SetSize).Stored(false);
  // The set travels as its bit mask: bold 1, italic 2, underline 4, strikeout 8, so bold italic is
  // 3. FromBits drops higher bits.
  p.Set("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"},
        [](const TFont* f) { return static_cast<std::int64_t>(f->Style().Bits()); },
        [](TFont* f, std::int64_t v) { f->SetStyle(TFontStyles::FromBits(static_cast<unsigned>(v))); });
  p.Enum("Quality", {"fqDefault", "fqDraft", "fqProof", "fqNonAntialiased", "fqAntialiased", "fqClearType", "fqClearTypeNatural"},
         &TFont::Quality, &TFont::SetQuality)
      .Default(fqDefault);
}

// A source of another class, or null, fails the cast and is left to the base class; a pen goes on
// to the typed overload.
void TPen::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TPen*>(source)) Assign(*p);
  else TPersistent::Assign(source);
}
void TBrush::Assign(TPersistent* source) {
  if (auto* b = dynamic_cast<TBrush*>(source)) Assign(*b);
  else TPersistent::Assign(source);
}
void TFont::Assign(TPersistent* source) {
  if (auto* f = dynamic_cast<TFont*>(source)) Assign(*f);
  else TPersistent::Assign(source);
}

// ---- TPen

TPen::TPen() = default;
// The handles are deleted by the destructor of recent_, so no handle got from this pen may be used
// after it.
TPen::~TPen() = default;

// The handle is only let go here; it stays among the recent ones.
void TPen::Rebuild() {
  // Handle and object are dropped together, because Handle() fills in both only when handle_ is
  // null. This comes before Changed(), so a handler that asks for the handle gets one for the new
  // attributes.
  handle_ = nullptr;
  object_.reset();
  Changed();
}
void TPen::SetColor(TColor c) { if (c != color_) { color_ = c; Rebuild(); } }
void TPen::SetWidth(int w) { if (w != width_) { width_ = w; Rebuild(); } }
void TPen::SetStyle(TPenStyle s) { if (s != style_) { style_ = s; Rebuild(); } }
// The mode is no part of the drawing object or its key, so the handle stays and only the
// notification goes out.
void TPen::SetMode(TPenMode m) { if (m != mode_) { mode_ = m; Changed(); } }

// Tries the current handle, then the recent ones by attributes, and only then makes a pen. A pen
// going black, red, black finds its first object again on the third step.
HPEN TPen::Handle() {
  if (!handle_) {
    const Key key{color_, width_, style_};
    const auto* e = recent_.Find(key);
    if (!e) {
      // Indexed by TPenStyle, so the order must match the enumerators; psClear becomes PS_NULL.
      static const int kStyle[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
      HPEN h = CreatePen(kStyle[style_], width_, qx::gdi::ToColorRef(color_));
      e = recent_.Add(key, h, qx::gdi::Lookup(h));
    }
    // e points into the recent list, whose entries shift on a later Find or Add, so its values are
    // copied out at once.
    handle_ = static_cast<HPEN>(e->handle);
    object_ = e->object;
  }
  return handle_;
}

// Handle() is called for its side effect of filling object_. The reference is to the member
// itself, which the next Rebuild() empties; copy the pointer to keep the object longer.
const std::shared_ptr<qx::gdi::Object>& TPen::HandleObject() {
  Handle();
  return object_;
}

void TPen::Assign(const TPen& o) {
  if (&o == this) return;
  // Must be compared before the fields are copied. The mode is left out since it needs no new
  // object; listeners are told even when nothing differs.
  const bool same = color_ == o.color_ && width_ == o.width_ && style_ == o.style_;
  color_ = o.color_;
  width_ = o.width_;
  style_ = o.style_;
  mode_ = o.mode_;
  if (same)
    Changed();
  else
    Rebuild();
}

// ---- TBrush

TBrush::TBrush() = default;
TBrush::~TBrush() = default;

// The handle is only let go here; it stays among the recent ones.
void TBrush::Rebuild() {
  handle_ = nullptr;
  object_.reset();
  Changed();
}
void TBrush::SetColor(TColor c) {
  // Giving the colour the brush already has ends here, so a clear brush then stays clear.
  if (c == color_) return;
  color_ = c;
  if (style_ == bsClear) style_ = bsSolid;  // a colour makes a clear brush solid again
  Rebuild();
}
void TBrush::SetStyle(TBrushStyle s) { if (s != style_) { style_ = s; Rebuild(); } }

HBRUSH TBrush::Handle() {
  if (!handle_) {
    const Key key{color_, style_};
    const auto* e = recent_.Find(key);
    if (!e) {
      COLORREF c = qx::gdi::ToColorRef(color_);
      HBRUSH h = nullptr;
      switch (style_) {
        case bsSolid: h = CreateSolidBrush(c); break;
        // The empty brush is built and registered by hand, which gives it a handle of its own that
        // the recent list can hold and delete like the others.
        case bsClear: {
          auto b = std::make_shared<qx::gdi::BrushObject>();
          b->style = BS_NULL;
          b->color = c;
          h = static_cast<HBRUSH>(qx::gdi::Register(b));
          break;
        }
        default: {
          // The two leading zeros fill the places of bsSolid and bsClear, handled above, so the
          // style can index directly: bsCross is 6 and gives HS_CROSS.
          static const int kHatch[] = {0, 0, HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
          h = CreateHatchBrush(kHatch[style_], c);
        }
      }
      e = recent_.Add(key, h, qx::gdi::Lookup(h));
    }
    handle_ = static_cast<HBRUSH>(e->handle);
    object_ = e->object;
  }
  return handle_;
}

const std::shared_ptr<qx::gdi::Object>& TBrush::HandleObject() {
  Handle();
  return object_;
}

void TBrush::Assign(const TBrush& o) {
  if (&o == this) return;
  const bool same = color_ == o.color_ && style_ == o.style_;
  // Copied straight into the fields: going through SetColor could turn a clear brush solid.
  color_ = o.color_;
  style_ = o.style_;
  if (same)
    Changed();
  else
    Rebuild();
}

// ---- TFont

TFont::TFont() : name_(u"Tahoma"), height_(-11), ppi_(ScreenPixelsPerInch()) {}
TFont::~TFont() = default;

// The face name is compared over the whole array, so units after the terminator count too: equal
// names with different remains there make different records.
bool qx::gdi::SameFontRecord(const LOGFONTW& x, const LOGFONTW& y) {
  return x.lfHeight == y.lfHeight && x.lfWidth == y.lfWidth && x.lfEscapement == y.lfEscapement &&
         x.lfOrientation == y.lfOrientation && x.lfWeight == y.lfWeight && x.lfItalic == y.lfItalic &&
         x.lfUnderline == y.lfUnderline && x.lfStrikeOut == y.lfStrikeOut && x.lfCharSet == y.lfCharSet &&
         x.lfOutPrecision == y.lfOutPrecision && x.lfClipPrecision == y.lfClipPrecision &&
         x.lfQuality == y.lfQuality && x.lfPitchAndFamily == y.lfPitchAndFamily &&
         std::memcmp(x.lfFaceName, y.lfFaceName, sizeof x.lfFaceName) == 0;
}

// The handle is only let go here; it stays among the recent ones.
void TFont::Rebuild() {
  handle_ = nullptr;
  object_.reset();
  // The next Assign must compare full records again before it may take its short way.
  record_matches_ = false;
  Changed();
}
// An empty name is ignored and the old face stays.
void TFont::SetName(const UnicodeString& n) { if (n != name_ && !n.empty()) { name_ = n; Rebuild(); } }
void TFont::SetName(const AnsiString& n) { SetName(AnsiToWide(n)); }
void TFont::SetHeight(int h) { if (h != height_) { height_ = h; Rebuild(); } }
// The sign is turned over: -11 at 96 pixels per inch is 8.25, so 8 points, while a positive cell
// height of 16 reads as -12.
int TFont::Size() const {
  return static_cast<int>(-std::lround(static_cast<double>(height_) * 72.0 / ppi_));
}
// 8 points at 96 pixels per inch is 10.67, stored as height -11. Only the height is kept, so the
// points follow from it afterwards.
void TFont::SetSize(int points) {
  SetHeight(static_cast<int>(-std::lround(static_cast<double>(points) * ppi_ / 72.0)));
}
void TFont::SetWidth(int w) { if (w != width_) { width_ = w; Rebuild(); } }
// Colour is not in the font record, so the drawing object stays valid.
void TFont::SetColor(TColor c) { if (c != color_) { color_ = c; Changed(); } }
void TFont::SetStyle(TFontStyles s) {
  if (s == style_) return;
  style_ = s;
  // Forgets a weight read from a taken-over font; otherwise Record() would go on using it and
  // ignore fsBold.
  weight_ = 0;
  Rebuild();
}
void TFont::SetCharset(BYTE c) { if (c != charset_) { charset_ = c; Rebuild(); } }
void TFont::SetPitch(TFontPitch p) { if (p != pitch_) { pitch_ = p; Rebuild(); } }
void TFont::SetOrientation(int t) { if (t != orientation_) { orientation_ = t; Rebuild(); } }
void TFont::SetQuality(TFontQuality q) { if (q != quality_) { quality_ = q; Rebuild(); } }
void TFont::SetPixelsPerInch(int ppi) {
  // Height stays as it is, so the size in points changes: -11 is 8 points at 96 but 4 at 192. Zero
  // and negative values are refused because Size() divides by this.
  if (ppi > 0 && ppi != ppi_) {
    ppi_ = ppi;
    Changed();
  }
}

LOGFONTW TFont::Record() const {
  LOGFONTW lf;
  lf.lfHeight = height_;
  lf.lfWidth = width_;
  lf.lfEscapement = orientation_;
  lf.lfOrientation = orientation_;
  // An exact weight from a taken-over font wins over the bold flag.
  lf.lfWeight = weight_ ? weight_ : (style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL);
  lf.lfItalic = style_.Contains(fsItalic);
  lf.lfUnderline = style_.Contains(fsUnderline);
  lf.lfStrikeOut = style_.Contains(fsStrikeOut);
  lf.lfCharSet = charset_;
  // fqClearTypeNatural lies past fqClearType and is asked for as plain ClearType; the lower values
  // pass through as numbers.
  lf.lfQuality = static_cast<BYTE>(quality_ <= fqClearType ? static_cast<int>(quality_) : CLEARTYPE_QUALITY);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch_ == fpFixed ? FIXED_PITCH : pitch_ == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH);
  // Longer names are cut to LF_FACESIZE - 1 units, which leaves the last place for the terminator.
  for (size_t i = 0; i < name_.size() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = name_[i];
  return lf;
}

HFONT TFont::Handle() {
  if (!handle_) {
    // The whole record is the key, so a change of colour or resolution alone never leads to a new
    // font.
    const Key key{Record()};
    const auto* e = recent_.Find(key);
    if (!e) {
      HFONT h = CreateFontIndirectW(&key.lf);
      e = recent_.Add(key, h, qx::gdi::Lookup(h));
    }
    handle_ = static_cast<HFONT>(e->handle);
    object_ = e->object;
  }
  return handle_;
}

const std::shared_ptr<qx::gdi::Object>& TFont::HandleObject() {
  Handle();
  return object_;
}

void TFont::SetHandle(HFONT font) {
  LOGFONTW lf;
  // When the record cannot be read, the font keeps its old state and does not take over the
  // handle.
  if (!GetFontRecord(font, &lf)) return;
  // Kept under its own record: the font's attributes give that record
  // back only when they make exactly the same font.
  const auto* e = recent_.Add(Key{lf}, font, qx::gdi::Lookup(font));
  handle_ = font;
  object_ = e->object;
  // The attributes below hold less than the record does, for example no precision fields, so a
  // match with the object may not be assumed.
  record_matches_ = false;
  name_.assign(lf.lfFaceName);
  height_ = lf.lfHeight;
  width_ = lf.lfWidth;
  orientation_ = lf.lfEscapement;
  weight_ = lf.lfWeight;
  style_ = TFontStyles();
  // The flag is only the nearest style: a weight of 600 shows as bold, while weight_ keeps the 600
  // for Record().
  if (lf.lfWeight >= FW_SEMIBOLD) style_ << fsBold;
  if (lf.lfItalic) style_ << fsItalic;
  if (lf.lfUnderline) style_ << fsUnderline;
  if (lf.lfStrikeOut) style_ << fsStrikeOut;
  charset_ = lf.lfCharSet;
  // The low two bits hold the pitch; the rest is the font family, which is not kept.
  int pitch = lf.lfPitchAndFamily & 3;
  pitch_ = pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault;
  quality_ = lf.lfQuality <= CLEARTYPE_QUALITY ? static_cast<TFontQuality>(lf.lfQuality) : TFontQuality::fqDefault;
  Changed();
}

void TFont::Assign(const TFont& o) {
  if (&o == this) return;
  // Converted by way of whole points when the resolutions differ: -11 at 96 is 8 points, which at
  // 192 becomes -21, not -22.
  const int height = o.ppi_ == ppi_ ? o.height_ : static_cast<int>(-std::lround(static_cast<double>(o.Size()) * ppi_ / 72.0));
  // Painting resets a font to a control's before each cell, mostly to what
  // it already is: then only the colour may change.
  if (record_matches_ && handle_ && object_ && height == height_ && width_ == o.width_ && style_ == o.style_ &&
      charset_ == o.charset_ && pitch_ == o.pitch_ && orientation_ == o.orientation_ && quality_ == o.quality_ &&
      weight_ == o.weight_ && name_ == o.name_) {
    color_ = o.color_;
    Changed();
    return;
  }
  name_ = o.name_;
  width_ = o.width_;
  color_ = o.color_;
  style_ = o.style_;
  charset_ = o.charset_;
  pitch_ = o.pitch_;
  orientation_ = o.orientation_;
  quality_ = o.quality_;
  weight_ = o.weight_;
  // A font for another resolution keeps its size in points.
  height_ = height;
  // The drawing object stays while it would be the same.
  const auto* current = static_cast<const qx::gdi::FontObject*>(object_.get());
  // Compares the object's own record with the one the new attributes give. After a rebuild the
  // flag stays false until the handle has been made again and a later Assign finds the two equal
  // here; from then on equal assignments skip building records.
  if (handle_ && current && Key{current->lf} == Key{Record()}) {
    record_matches_ = true;
    Changed();
  } else {
    Rebuild();
  }
}
