#pragma once
// Graphics: the bitmap (pixel formats 1, 4, 8, 24 and 32 bits, Windows .bmp
// files read and written exactly, row access in Windows' bottom-up order, a
// canvas), pictures loaded from BMP, PNG, JPEG, GIF and ICO files, icons,
// the picture holder and image lists.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/classes/component.h"
#include "platform/gui/canvas.h"
#include "platform/rtl/exceptions.h"

class QImage;

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };

class TStream;
class TFiler;

class TGraphic : public TPersistent {
  QX_PERSISTENT(TGraphic, TPersistent)
 public:
  ~TGraphic() override;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int w) = 0;
  virtual void SetHeight(int h) = 0;
  virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }
  bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool t);

  // Files by name (UTF-16; handed to the system as UTF-8). Reading fails
  // with EInvalidGraphic on damaged or unknown data, EOSError when the file
  // cannot be opened or written. Files are written whole through a
  // temporary file renamed over the old one.
  void LoadFromFile(const UnicodeString& name);
  void LoadFromFile(const AnsiString& name) { LoadFromFile(AnsiToWide(name)); }
  void SaveToFile(const UnicodeString& name);
  void SaveToFile(const AnsiString& name) { SaveToFile(AnsiToWide(name)); }
  // The same from and to bytes in memory (the stream form).
  virtual void LoadFromMemory(const void* data, size_t size) = 0;
  virtual std::vector<std::uint8_t> SaveToMemory() = 0;
  // Saves the picture as a PNG file (to look at results).
  void SaveToPngFile(const UnicodeString& name);

  // Streams: the graphic's file form from the stream's position.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  // The form kept in a picture's stored data (see TPicture).
  virtual void ReadData(TStream& stream);
  virtual void WriteData(TStream& stream);

  virtual void Assign(const TGraphic& other);
  void Assign(TPersistent* source) override;
  // Draws the graphic stretched into a rectangle of a canvas.
  virtual void Draw(TCanvas* canvas, const TRect& r) = 0;
  // A new graphic of the same class with the same picture.
  virtual std::unique_ptr<TGraphic> Clone() const = 0;
  // The picture as a 32-bit image (premultiplied alpha for pictures with
  // transparency); empty for an empty graphic.
  virtual void ToImage(QImage& out) const = 0;

  TGraphicsNotify OnChange;

 protected:
  TGraphic() = default;
  void Changed();
  bool transparent_ = false;
};

QX_EXCEPTION(EInvalidGraphic, Exception)

class TBitmap : public TGraphic {
  QX_PERSISTENT(TBitmap, TGraphic)
 public:
  using TGraphic::Assign;
  TBitmap();
  TBitmap(int width, int height);
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const override;
  int Height() const override;
  void SetWidth(int w) override;
  void SetHeight(int h) override;
  void SetSize(int w, int h);
  TPixelFormat PixelFormat() const;
  // Changes the format; pixels are kept (mapped to the nearest palette colour
  // when the new format has a palette).
  void SetPixelFormat(TPixelFormat f);
  bool Monochrome() const { return PixelFormat() == pf1bit; }
  void SetMonochrome(bool m) { SetPixelFormat(m ? pf1bit : pfDevice); }
  // The colour table of 1-, 4- and 8-bit bitmaps (RGB TColor values).
  std::vector<TColor> Palette() const;
  void SetPalette(const std::vector<TColor>& colors);

  TCanvas* Canvas();
  // Row y (0 = top) of the pixel array. Rows are stored bottom-up, each
  // padded to 4 bytes, as in a .bmp file: ScanLine(y + 1) lies before
  // ScanLine(y) in memory. Throws EInvalidGraphic for a row out of range.
  std::uint8_t* ScanLine(int y);
  // Bytes from one row to the next in the pixel array.
  int RowBytes() const;

  TColor TransparentColor();
  void SetTransparentColor(TColor c);
  TTransparentMode TransparentMode() const { return transparent_mode_; }
  void SetTransparentMode(TTransparentMode m);

  // Kept for the drawing code that asks for them; pixels are always kept in
  // memory independent of any device.
  void Dormant() {}
  void FreeImage() {}

  void LoadFromMemory(const void* data, size_t size) override;
  std::vector<std::uint8_t> SaveToMemory() override;
  // A 32-bit length, then the .bmp file.
  void ReadData(TStream& stream) override;
  void WriteData(TStream& stream) override;
  void Assign(const TGraphic& other) override;
  void Draw(TCanvas* canvas, const TRect& r) override;
  std::unique_ptr<TGraphic> Clone() const override;
  void ToImage(QImage& out) const override;
  // Replaces the picture by an image (converted to this bitmap's format).
  void FromImage(const QImage& img);

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
  TColor transparent_color_ = clDefault;
  TTransparentMode transparent_mode_ = tmAuto;
};

// A picture read from a PNG, JPEG or GIF file, kept as it was read (its file
// bytes are written back unchanged).
class TRasterImage : public TGraphic {
  QX_PERSISTENT(TRasterImage, TGraphic)
 public:
  using TGraphic::Assign;
  TRasterImage();
  ~TRasterImage() override;
  int Width() const override;
  int Height() const override;
  void SetWidth(int w) override;
  void SetHeight(int h) override;
  void LoadFromMemory(const void* data, size_t size) override;
  std::vector<std::uint8_t> SaveToMemory() override;
  // JPEG data and icons carry a 32-bit length before the file; reading
  // takes the data with or without it.
  void ReadData(TStream& stream) override;
  void WriteData(TStream& stream) override;
  void Assign(const TGraphic& other) override;
  void Draw(TCanvas* canvas, const TRect& r) override;
  std::unique_ptr<TGraphic> Clone() const override;
  void ToImage(QImage& out) const override;

 protected:
  virtual const char* Format() const = 0;
  struct Impl;
  std::unique_ptr<Impl> d_;
};

class TPngImage : public TRasterImage {
  QX_PERSISTENT(TPngImage, TRasterImage)
 public:
  std::unique_ptr<TGraphic> Clone() const override;
 protected:
  const char* Format() const override { return "PNG"; }
};
class TJPEGImage : public TRasterImage {
  QX_PERSISTENT(TJPEGImage, TRasterImage)
 public:
  std::unique_ptr<TGraphic> Clone() const override;
 protected:
  const char* Format() const override { return "JPEG"; }
};
class TGIFImage : public TRasterImage {
  QX_PERSISTENT(TGIFImage, TRasterImage)
 public:
  std::unique_ptr<TGraphic> Clone() const override;
 protected:
  const char* Format() const override { return "GIF"; }
};
class TIcon : public TRasterImage {
  QX_PERSISTENT(TIcon, TRasterImage)
 public:
  std::unique_ptr<TGraphic> Clone() const override;
 protected:
  const char* Format() const override { return "ICO"; }
};

// Holds one graphic of any kind; loads files by their content. Streamed as
// the binary property "Data": the graphic's class name as a short string
// (one length byte), then the graphic's data (TGraphic::WriteData).
class TPicture : public TPersistent {
  QX_PERSISTENT(TPicture, TPersistent)
 public:
  TPicture();
  ~TPicture() override;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  TGraphic* Graphic() const { return graphic_.get(); }
  // Copies the graphic (null empties the picture).
  void SetGraphic(const TGraphic* g);
  // The graphic as a bitmap; a picture of another kind (or none) is
  // replaced by a new empty bitmap, as VCL does.
  TBitmap* Bitmap();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }
  void LoadFromFile(const UnicodeString& name);
  void LoadFromFile(const AnsiString& name) { LoadFromFile(AnsiToWide(name)); }
  void SaveToFile(const UnicodeString& name);
  void SaveToFile(const AnsiString& name) { SaveToFile(AnsiToWide(name)); }
  void LoadFromMemory(const void* data, size_t size);
  void Assign(const TPicture* other);
  // A picture or a graphic.
  void Assign(TPersistent* source) override;
  void DefineProperties(TFiler& filer) override;
  // The stored form of "Data", and reading it back (EInvalidGraphic for an
  // unknown class or damaged data).
  std::vector<std::uint8_t> StoredData() const;
  void LoadStoredData(TStream& stream);
  TGraphicsNotify OnChange;

 private:
  void Take(std::unique_ptr<TGraphic> g);
  void Changed();
  std::unique_ptr<TGraphic> graphic_;
};

// Reads a graphic of the kind its bytes show (BMP, PNG, JPEG, GIF, ICO).
std::unique_ptr<TGraphic> LoadGraphicFromMemory(const void* data, size_t size);
// A new empty graphic of a class by its name (null for an unknown name).
std::unique_ptr<TGraphic> CreateGraphicByClassName(std::string_view name);

// A list of equally sized images, drawn by index. A component: controls
// refer to it by name in form streams and learn of its destruction through
// free notification; its images are stored with it (property "Bitmap").
class TCustomImageList : public TComponent {
  QX_PERSISTENT(TCustomImageList, TComponent)
 public:
  explicit TCustomImageList(TComponent* owner);
  TCustomImageList(int width = 16, int height = 16);
  ~TCustomImageList() override;
  static void Published(TPublisher<TCustomImageList>& p);
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int w) { SetSize(w, height_); }
  void SetHeight(int h) { SetSize(width_, h); }
  void SetSize(int w, int h);
  int Count() const { return static_cast<int>(images_.size()); }
  // Adds a picture (scaled to the list's size); the mask colour's pixels
  // stay transparent. Returns the index.
  int Add(TBitmap* image, TBitmap* mask = nullptr);
  int AddMasked(TBitmap* image, TColor mask_color);
  void Delete(int index);
  void Clear();
  bool GetBitmap(int index, TBitmap* out);
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
  void DefineProperties(TFiler& filer) override;
  TGraphicsNotify OnChange;

 private:
  void ReadImages(TStream& stream);
  void WriteImages(TStream& stream);
  int width_;
  int height_;
  std::vector<std::unique_ptr<TBitmap>> images_;
  std::vector<std::vector<bool>> masks_;
};

class TImageList : public TCustomImageList {
  QX_PERSISTENT(TImageList, TCustomImageList)
 public:
  explicit TImageList(TComponent* owner) : TCustomImageList(owner) {}
  TImageList(int width = 16, int height = 16) : TCustomImageList(width, height) {}
};
