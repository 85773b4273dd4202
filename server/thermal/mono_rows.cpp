#include "server/thermal/mono_rows.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/gui/gdi.h"
#include "platform/gui/rle.h"
#include "server/thermal/pcx.h"

namespace thermal {

namespace {

std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// A colour becomes the nearer of black and white by squared RGB distance,
// black on a tie: black exactly when r + g + b <= 382. So red, green, blue
// and greys below 128 print black; yellow, cyan and lighter greys white.
bool White(unsigned r, unsigned g, unsigned b) { return r + g + b > 382; }

// One colour channel of 16- or 32-bit pixels, scaled to 0..255.
struct Channel {
  explicit Channel(std::uint32_t m) : mask(m) {
    if (!mask) return;
    while (!((mask >> shift) & 1)) ++shift;
    max = mask >> shift;
  }
  unsigned operator()(std::uint32_t v) const {
    return mask ? static_cast<unsigned>(static_cast<std::uint64_t>((v & mask) >> shift) * 255 / max) : 0;
  }
  std::uint32_t mask;
  int shift = 0;
  std::uint32_t max = 1;
};

// What the conversion reads of a picture: each source pixel as white or
// black, row by row. Compressed pictures are unpacked once into their colour
// indices; pixels their data skips keep the white of the blank bitmap.
class SourceRows {
 public:
  bool Open(const labelfile::Dib& dib) {
    const std::uint8_t* h = dib.block().data();
    width_ = dib.Width();
    height_ = std::abs(static_cast<std::int64_t>(dib.Height()));
    bits_ = dib.BitCount();
    top_down_ = dib.Height() < 0;
    const std::uint32_t compression = dib.Compression();
    rle_ = compression == BI_RLE8 || compression == BI_RLE4;
    if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32) return false;
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bits_ == 16 || bits_ == 32)) &&
        !(compression == BI_RLE8 && bits_ == 8) && !(compression == BI_RLE4 && bits_ == 4))
      return false;
    if (rle_ && top_down_) return false;
    if (bits_ <= 8) {
      // Entries past the table are black.
      const std::uint32_t count = dib.PaletteSize() ? dib.PaletteSize() : 1u << bits_;
      if (count > 256) return false;
      for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint8_t* c = i < count ? dib.PaletteEntry(i) : nullptr;
        palette_white_[i] = c && White(c[2], c[1], c[0]);
      }
    } else {
      if (bits_ == 32) rmask_ = 0xFF0000, gmask_ = 0xFF00, bmask_ = 0xFF;
      if (compression == BI_BITFIELDS) {
        // The masks follow a 40-byte header, or are its own fields in the
        // longer forms; the picture's block holds them either way.
        if (dib.block().size() < 52) return false;
        rmask_ = Get32(h + 40);
        gmask_ = Get32(h + 44);
        bmask_ = Get32(h + 48);
      }
    }
    if (rle_) {
      std::size_t limit = dib.BitsSize();
      const std::uint32_t stated = Get32(h + 20);
      if (stated != 0 && stated < limit) limit = stated;
      const char* why = nullptr;
      try {
        if (!qx::gdi::DecodeRle(dib.Bits(), limit, width_, static_cast<int>(height_), bits_, index_, drawn_, &why))
          return false;
      } catch (const std::bad_alloc&) {
        return false;
      }
      return true;
    }
    stride_ = dib.Stride();
    if (stride_ * static_cast<std::uint64_t>(height_) > dib.BitsSize()) return false;
    bits_data_ = dib.Bits();
    return true;
  }

  int Width() const { return width_; }
  int Height() const { return static_cast<int>(height_); }

  // Row y (from the top) sampled at the source columns `xs`: the dot of
  // each sample set in `out` where the pixel is white.
  void Sample(std::int64_t y, const std::vector<std::int64_t>& xs, std::uint8_t* out) const {
    const std::int64_t stored = top_down_ ? y : height_ - 1 - y;
    const auto put = [out](std::size_t x, bool white) {
      if (white) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    };
    const std::size_t n = xs.size();
    if (rle_) {
      const std::size_t at = static_cast<std::size_t>(stored) * static_cast<std::size_t>(width_);
      for (std::size_t x = 0; x < n; ++x) {
        const std::size_t i = at + static_cast<std::size_t>(xs[x]);
        put(x, !drawn_[i] || palette_white_[index_[i]]);
      }
      return;
    }
    const std::uint8_t* row = bits_data_ + static_cast<std::size_t>(stored) * stride_;
    const Channel red(rmask_), green(gmask_), blue(bmask_);
    switch (bits_) {
      case 1:
        for (std::size_t x = 0; x < n; ++x) put(x, palette_white_[(row[xs[x] >> 3] >> (7 - (xs[x] & 7))) & 1]);
        break;
      case 4:
        for (std::size_t x = 0; x < n; ++x) put(x, palette_white_[(row[xs[x] >> 1] >> ((xs[x] & 1) ? 0 : 4)) & 15]);
        break;
      case 8:
        for (std::size_t x = 0; x < n; ++x) put(x, palette_white_[row[xs[x]]]);
        break;
      case 16:
        for (std::size_t x = 0; x < n; ++x) {
          const std::uint32_t v = Get16(row + 2 * xs[x]);
          put(x, White(red(v), green(v), blue(v)));
        }
        break;
      case 24:
        for (std::size_t x = 0; x < n; ++x) {
          const std::uint8_t* p = row + 3 * xs[x];
          put(x, White(p[2], p[1], p[0]));
        }
        break;
      default:
        for (std::size_t x = 0; x < n; ++x) {
          const std::uint32_t v = Get32(row + 4 * xs[x]);
          put(x, White(red(v), green(v), blue(v)));
        }
    }
  }

 private:
  int width_ = 0;
  std::int64_t height_ = 0;
  int bits_ = 0;
  bool top_down_ = false;
  bool rle_ = false;
  std::uint32_t rmask_ = 0x7C00, gmask_ = 0x03E0, bmask_ = 0x001F;
  bool palette_white_[256] = {};
  std::size_t stride_ = 0;
  const std::uint8_t* bits_data_ = nullptr;
  std::vector<std::uint8_t> index_, drawn_;
};

// Source positions of `dst` dots spread over `src` pixels: each dot takes
// the pixel under its centre, in 16.16 fixed point as the platform's
// stretching does.
std::vector<std::int64_t> Samples(int dst, int src) {
  std::vector<std::int64_t> at(static_cast<std::size_t>(dst));
  const std::int64_t step = (static_cast<std::int64_t>(src) << 16) / dst;
  std::int64_t pos = step / 2;
  for (int i = 0; i < dst; ++i, pos += step) {
    const std::int64_t s = pos >> 16;
    at[static_cast<std::size_t>(i)] = s < src ? s : src - 1;
  }
  return at;
}

}  // namespace

std::optional<TMonoRows> MonochromeRows(const Image& image, std::uint8_t dots_per_mm) {
  const TDots d = PictureDots(image, dots_per_mm);
  if (d.width <= 0 || d.height <= 0) return std::nullopt;
  if (static_cast<std::uint64_t>(d.width) * static_cast<std::uint64_t>(d.height) > kMaxMonoDots) return std::nullopt;
  // A compressed picture states a size its data need not back; one past
  // what any label may hold is refused unread, as the label readers refuse
  // it, whoever hands it over.
  if (image.dib->Compressed() && image.dib->Pixels() > labelfile::Dib::kMaxUnpackedPixels) return std::nullopt;
  try {
    const labelfile::DibPtr picture = image.dib->Unpacked();
    SourceRows src;
    if (!src.Open(*picture)) return std::nullopt;
    TMonoRows rows;
    rows.width = d.width;
    rows.height = d.height;
    rows.stride = (static_cast<std::size_t>(d.width) + 31) / 32 * 4;
    rows.bits.assign(rows.stride * static_cast<std::size_t>(d.height), 0);
    const std::vector<std::int64_t> xs = Samples(d.width, src.Width());
    const std::vector<std::int64_t> ys = Samples(d.height, src.Height());
    for (int y = 0; y < d.height; ++y) {
      std::uint8_t* row = rows.bits.data() + static_cast<std::size_t>(y) * rows.stride;
      if (y > 0 && ys[static_cast<std::size_t>(y)] == ys[static_cast<std::size_t>(y) - 1]) {
        // Stretched rows repeat the one above.
        std::copy(row - rows.stride, row, row);
        continue;
      }
      src.Sample(ys[static_cast<std::size_t>(y)], xs, row);
    }
    return rows;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace thermal
