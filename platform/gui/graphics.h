#pragma once
// The canvas's drawing tools: pen, brush and font. Each tool reports every
// change through OnChange and makes its drawing-object handle on demand; a
// canvas selects the handle into its device context before it draws.
#include <array>
#include <functional>
#include <memory>

#include "platform/classes/persistent.h"
#include "platform/gui/gdi.h"

class TBitmap;
namespace qx::gdi {
struct Object;
bool SameFontRecord(const LOGFONTW& a, const LOGFONTW& b);
// The drawing objects a tool made lately, each under the attributes it was
// made from. A tool whose attributes go back and forth (a grid's brush
// between cell and line colours, a font reset to the control's before each
// cell) selects the objects it already has instead of making new ones;
// the oldest is deleted when room is needed, the rest with the tool.
template <class Key>
class RecentHandles {
 public:
  struct Entry {
    Key key{};
    HGDIOBJ handle = nullptr;
    std::shared_ptr<Object> object;
  };
  RecentHandles() = default;
  RecentHandles(const RecentHandles&) = delete;
  RecentHandles& operator=(const RecentHandles&) = delete;
  ~RecentHandles() { Clear(); }
  // The entry made for key, moved to the front; null when there is none.
  const Entry* Find(const Key& key) {
    for (int i = 0; i < count_; ++i)
      if (entries_[static_cast<size_t>(i)].key == key) return Front(i);
    return nullptr;
  }
  // Takes over handle as the newest entry.
  const Entry* Add(const Key& key, HGDIOBJ handle, std::shared_ptr<Object> object) {
    for (int i = 0; i < count_; ++i)
      if (entries_[static_cast<size_t>(i)].handle == handle) {
        entries_[static_cast<size_t>(i)].key = key;
        return Front(i);
      }
    if (count_ == kSize) {
      DeleteObject(entries_[kSize - 1].handle);
      entries_[kSize - 1] = Entry();
      --count_;
    }
    entries_[static_cast<size_t>(count_)] = Entry{key, handle, std::move(object)};
    return Front(count_++);
  }
  void Clear() {
    for (int i = 0; i < count_; ++i) DeleteObject(entries_[static_cast<size_t>(i)].handle);
    entries_ = {};
    count_ = 0;
  }

 private:
  static constexpr int kSize = 4;
  const Entry* Front(int i) {
    for (; i > 0; --i) std::swap(entries_[static_cast<size_t>(i)], entries_[static_cast<size_t>(i - 1)]);
    return &entries_[0];
  }
  std::array<Entry, kSize> entries_{};
  int count_ = 0;
};
}  // namespace qx::gdi

using TGraphicsNotify = std::function<void(TObject* sender)>;

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
enum TFontPitch { fpDefault, fpVariable, fpFixed };
enum TFontQuality {
  fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType, fqClearTypeNatural
};

// The set of font styles, written as C++Builder's sets are:
// `Styles() << fsBold`, `s.Contains(fsItalic)`.
class TFontStyles {
 public:
  constexpr TFontStyles() = default;
  constexpr TFontStyles& operator<<(TFontStyle s) { bits_ |= 1u << s; return *this; }
  constexpr TFontStyles& operator>>(TFontStyle s) { bits_ &= ~(1u << s); return *this; }
  constexpr bool Contains(TFontStyle s) const { return (bits_ >> s) & 1u; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr unsigned Bits() const { return bits_; }
  static constexpr TFontStyles FromBits(unsigned b) {
    TFontStyles s;
    s.bits_ = b & 15u;
    return s;
  }
  friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

 private:
  unsigned bits_ = 0;
};

// The raster operation (R2_...) of a pen mode.
int PenModeToRop2(TPenMode mode);

// Pen, brush and font are persistent: their published properties are
// streamed as sub-objects ("Font.Height = -11").
class TGraphicsObject : public TPersistent {
  QX_PERSISTENT(TGraphicsObject, TPersistent)
 public:
  TGraphicsNotify OnChange;

 protected:
  void Changed();
};

class TPen : public TGraphicsObject {
  QX_PERSISTENT(TPen, TGraphicsObject)
 public:
  static void Published(TPublisher<TPen>& p);
  void Assign(TPersistent* source) override;
  TPen();
  ~TPen() override;
  TPen(const TPen&) = delete;
  TPen& operator=(const TPen&) = delete;

  TColor Color() const { return color_; }
  void SetColor(TColor c);
  int Width() const { return width_; }
  void SetWidth(int w);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle s);
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode m);
  // The pen's drawing object, made on demand and owned by the pen.
  HPEN Handle();
  // The object behind Handle(), for a canvas to select without a look-up.
  const std::shared_ptr<qx::gdi::Object>& HandleObject();
  void Assign(const TPen& other);

 private:
  void Rebuild();
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
  HPEN handle_ = nullptr;
  std::shared_ptr<qx::gdi::Object> object_;
  struct Key {
    TColor color;
    int width;
    TPenStyle style;
    friend bool operator==(const Key&, const Key&) = default;
  };
  qx::gdi::RecentHandles<Key> recent_;
};

class TBrush : public TGraphicsObject {
  QX_PERSISTENT(TBrush, TGraphicsObject)
 public:
  static void Published(TPublisher<TBrush>& p);
  void Assign(TPersistent* source) override;
  TBrush();
  ~TBrush() override;
  TBrush(const TBrush&) = delete;
  TBrush& operator=(const TBrush&) = delete;

  TColor Color() const { return color_; }
  void SetColor(TColor c);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle s);
  HBRUSH Handle();
  // The object behind Handle(), for a canvas to select without a look-up.
  const std::shared_ptr<qx::gdi::Object>& HandleObject();
  void Assign(const TBrush& other);

 private:
  void Rebuild();
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  HBRUSH handle_ = nullptr;
  std::shared_ptr<qx::gdi::Object> object_;
  struct Key {
    TColor color;
    TBrushStyle style;
    friend bool operator==(const Key&, const Key&) = default;
  };
  qx::gdi::RecentHandles<Key> recent_;
};

class TFont : public TGraphicsObject {
  QX_PERSISTENT(TFont, TGraphicsObject)
 public:
  static void Published(TPublisher<TFont>& p);
  void Assign(TPersistent* source) override;
  TFont();
  ~TFont() override;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  // Face name as the program names it ("Arial", "Courier New", ...).
  UnicodeString Name() const { return name_; }
  void SetName(const UnicodeString& n);
  void SetName(const AnsiString& n);
  void SetName(const char* n) { SetName(AnsiString(n)); }
  // Height in pixels: negative = character height, positive = cell height.
  int Height() const { return height_; }
  void SetHeight(int h);
  // Size in points: Height = -Size * PixelsPerInch / 72 (rounded).
  int Size() const;
  void SetSize(int points);
  // Average character width in pixels, 0 = the face's own.
  int Width() const { return width_; }
  void SetWidth(int w);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles s);
  BYTE Charset() const { return charset_; }
  void SetCharset(BYTE c);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch p);
  // Turn of the text in tenths of a degree, counter-clockwise.
  int Orientation() const { return orientation_; }
  void SetOrientation(int tenths);
  TFontQuality Quality() const { return quality_; }
  void SetQuality(TFontQuality q);
  int PixelsPerInch() const { return ppi_; }
  void SetPixelsPerInch(int ppi);
  // The font's drawing object, made on demand and owned by the font.
  HFONT Handle();
  // The object behind Handle(), for a canvas to select without a look-up.
  const std::shared_ptr<qx::gdi::Object>& HandleObject();
  // Takes over a font handle (it becomes the font's own) and reads its record.
  void SetHandle(HFONT font);
  void Assign(const TFont& other);

 private:
  void Rebuild();
  LOGFONTW Record() const;
  UnicodeString name_;
  int height_ = 0;
  int width_ = 0;
  TColor color_ = clWindowText;
  TFontStyles style_;
  BYTE charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = fpDefault;
  int orientation_ = 0;
  TFontQuality quality_ = fqDefault;
  int ppi_ = 96;
  int weight_ = 0;  // from a taken-over handle; 0 = by Style
  HFONT handle_ = nullptr;
  std::shared_ptr<qx::gdi::Object> object_;
  // Set once Assign found object_ to be the font of the attributes; cleared
  // whenever the attributes or the object change.
  bool record_matches_ = false;
  struct Key {
    LOGFONTW lf;
    friend bool operator==(const Key& a, const Key& b) { return qx::gdi::SameFontRecord(a.lf, b.lf); }
  };
  qx::gdi::RecentHandles<Key> recent_;
};
