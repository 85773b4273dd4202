#pragma once
// The print worker of the thermal builds that read label files: the label
// reader (load_format) and the picture download that follows every new
// read. A build gives its printer texts for the download and its converter
// of pictures; builds whose printers keep no pictures leave
// StoresPictures() false.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "server/thermal/print_worker.h"
#include "server/thermal/thermal_elements.h"

namespace thermal {

class TLabelMain : public TMain {
 public:
  using TMain::TMain;

  bool load_format() override;
  void Clear() override;

  std::array<std::unique_ptr<Bazowy>, MAX_ELEMENTS> elements;

  // Dots all pictures of one label may be converted to, together: about
  // 100 ms of conversion and 8 MB of rows.
  static constexpr std::uint64_t kLabelPictureDots = std::uint64_t{1} << 26;
  // The label's area in printer dots: the most dots one picture may have.
  std::uint64_t LabelDots() const;

  // The label's elements, in file order (tests, renderers).
  Bazowy* Element(int i) const { return i >= 0 && i < elements_cnt ? elements[i].get() : nullptr; }

 protected:
  virtual bool StoresPictures() const { return false; }
  // The printer texts of the download: the clear command, the head of
  // picture `number`, the text sent before its data.
  virtual AnsiString ClearPicturesCommand() { return {}; }
  virtual AnsiString PictureHead(int /*number*/) { return {}; }
  virtual AnsiString BeforePictureData() { return {}; }
  // The picture in the printer's form, ready to send; nothing when it
  // cannot be converted.
  virtual std::optional<std::vector<std::uint8_t>> Download(const Image&) { return std::nullopt; }

 private:
  bool DownloadPictures();
  void DownloadFailed(const AnsiString& why);
};

}  // namespace thermal
