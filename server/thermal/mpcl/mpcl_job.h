#pragma once
// The MPCL packets of a label and the print worker of qxs_mpcl. A format
// packet loads the label's layout into the printer whenever the label is
// read anew or a barcode's value asks for another symbology; each print
// request is one batch packet that names the quantity and fills the
// numbered fields. Pictures never print: the printer gets no picture data.
#include <array>
#include <cstdint>
#include <string_view>

#include "server/thermal/label_reader.h"
#include "server/thermal/mpcl/mpcl_elements.h"

namespace mpcl {

// The label's layout: header, the lines of pass 1 then pass 0, the end.
// Numbers the fields into `states` (one per element) afresh.
AnsiString FormatPacket(int width_mm, int height_mm, thermal::Bazowy* const* elements, TElementState* states,
                        int count, TMpclJob& job);
// One print request: header with the quantity, the data lines of pass 1
// then pass 0, the end.
AnsiString BatchPacket(std::uint16_t ilosc, thermal::Bazowy* const* elements, TElementState* states, int count,
                       TMpclJob& job);

// Writes the copy of the last format packet, "format.txt", beside the copy
// of the last packet sent; best effort.
bool WriteFormatCopy(std::string_view data);

// The waits around a format packet; tests may shorten them.
struct TMpclPauses {
  std::uint32_t formatAtLoad = 600;    // after building it for a newly read label
  std::uint32_t formatAgain = 500;     // after building it again for a barcode
  std::uint32_t afterFormatAgain = 100;  // after sending it again
};

class TMpclMain : public thermal::TLabelMain {
 public:
  using TLabelMain::TLabelMain;

  // The shared label reader; a label read anew goes to the printer as its
  // format packet.
  bool load_format() override;
  // One print request: port, label, print head, a new format when a
  // barcode needs it, the batch packet, port closed.
  void maluj() override;

  TMpclPauses mpcl_pauses;
  // The job state of the packets, kept between requests.
  TMpclJob mpcl;
  bool bc_exist = false;  // the loaded label holds a barcode
  std::array<TElementState, MAX_ELEMENTS> states;

  // Whether a barcode's value no longer fits the format in the printer.
  bool FormatOutdated() const;

 protected:
  // Sends job_text, a whole packet in one write.
  virtual bool SendPacket() { return drukuj(); }

 private:
  std::array<thermal::Bazowy*, MAX_ELEMENTS> List() const;
  void BuildFormat(std::uint32_t wait);
};

}  // namespace mpcl
