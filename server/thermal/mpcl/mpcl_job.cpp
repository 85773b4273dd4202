/*
 * Builds the format and batch packets of a label and takes the printer through one job. maluj
 * opens the port, has load_format read the label and send its format if the label changed, builds
 * the format again if a barcode no longer fits its field, then sends the batch. The states array
 * ties the packets together: FormatPacket writes field numbers into it and BatchPacket reads them,
 * so both need the same elements in the same order.
 */
#include "server/thermal/mpcl/mpcl_job.h"

#include "labeldoc/label_records.h"
#include "platform/system/file_system.h"
#include "server/thermal/label_job.h"

namespace mpcl {

using thermal::Bazowy;

namespace {

AnsiString Number(const char* fmt, unsigned a, unsigned b = 0) { return thermal::FormatCommand<64>(fmt, a, b); }

void Passes(AnsiString& out, Bazowy* const* elements, TElementState* states, int count, TMpclJob& job) {
  // The lower layer goes first, so fields are numbered by layer and then by file order.
  for (std::uint8_t pass : {std::uint8_t(1), std::uint8_t(0)})
    for (int i = 0; i < count; ++i)
      if (elements[i]) out += Paint(*elements[i], states[i], pass, job);
}

}  // namespace

AnsiString FormatPacket(int width_mm, int height_mm, Bazowy* const* elements, TElementState* states, int count,
                        TMpclJob& job) {
  AnsiString out = Number("{\r\nF,1,A,T,G,%u,%u,\"NORVEL\"|\r\n", static_cast<unsigned>(height_mm * job.dpm),
                          static_cast<unsigned>(width_mm * job.dpm));
  job.field_nb = 0;
  job.tag_h = height_mm * job.dpm;
  job.load_format_ = true;
  // A number left from the last format would make a batch send data for a field this format does
  // not define.
  for (int i = 0; i < count; ++i) states[i] = TElementState();
  Passes(out, elements, states, count, job);
  out += "}\r\n";
  job.load_format_ = false;
  // Every barcode keeps the letter its field was defined for, whichever
  // layer it is on.
  for (int i = 0; i < count; ++i)
    if (auto* b = dynamic_cast<thermal::Barcode*>(elements[i]); b && job.Mokvane) {
      // Without this, a barcode that neither pass painted would keep letter 0 and, with a value
      // present, look outdated at each job.
      const int id = b->field_id == 0 ? 3 : b->field_id;
      const AnsiString v = id >= 1 && id <= MOKVANE_COUNT ? (*job.Mokvane)[id - 1] : AnsiString();
      states[i].bc_type = v.empty() ? '\0' : v[0];
    }
  return out;
}

AnsiString BatchPacket(std::uint16_t ilosc, Bazowy* const* elements, TElementState* states, int count,
                       TMpclJob& job) {
  AnsiString out = Number("{\r\nB,1,N,%u|\r\n", ilosc);
  job.load_format_ = false;
  Passes(out, elements, states, count, job);
  out += "}\r\n";
  return out;
}

bool WriteFormatCopy(std::string_view data) {
  const AnsiString folder = thermal::ServerStateFolder();
  if (folder.empty()) return false;
  return WriteFileAtomicallyNoFollow(folder + "/format.txt", data);
}

std::array<Bazowy*, TMpclMain::MAX_ELEMENTS> TMpclMain::List() const {
  std::array<Bazowy*, MAX_ELEMENTS> list{};
  for (int i = 0; i < elements_cnt; ++i) list[i] = elements[i].get();
  return list;
}

// Leaves the packet in job_text for the caller to send. The copy on disk is optional: a failed
// write does not stop the job.
void TMpclMain::BuildFormat(std::uint32_t wait) {
  mpcl.Mokvane = &Job().Mokvane;
  SetZajety(Utf8ToAnsi("Ładuję format do drukarki."));
  const auto list = List();
  job_text = FormatPacket(label_size.x, label_size.y, list.data(), states.data(), elements_cnt, mpcl);
  bc_exist = false;
  for (int i = 0; i < elements_cnt; ++i)
    if (list[i] && list[i]->kind == labelfile::kBarcode) bc_exist = true;
  Sleep(wait);
  WriteFormatCopy(job_text);
}

bool TMpclMain::FormatOutdated() const {
  if (!bc_exist) return false;
  for (int i = 0; i < elements_cnt; ++i)
    if (auto* b = dynamic_cast<const thermal::Barcode*>(elements[i].get()); b && BarcodeOutdated(*b, states[i], Job().Mokvane))
      return true;
  return false;
}

bool TMpclMain::load_format() {
  // Taken before the base class reads, which may change both; equal values afterwards mean the
  // same label.
  const AnsiString name = format_name;
  const std::int64_t time = format_time;
  if (!TLabelMain::load_format()) return false;
  // Unchanged since it was read: its format is in the printer.
  if (!name.empty() && name == format_name && time == format_time) return true;
  BuildFormat(mpcl_pauses.formatAtLoad);
  if (!SendPacket()) {
    SetBlad(thermal::WorkerText("TMainload_forblad_00009", "Nie mogę załadować grafiki/formatu do drukarki (2)"));
    // With the name empty, the next call cannot take the unchanged path above and sends the format
    // again.
    format_name.clear();
    Clear();
    return false;
  }
  return true;
}

void TMpclMain::maluj() {
  bool stop = false;
  if (!open_port()) {
    stop = true;
    port_name.clear();
  }
  if (!stop && !load_format()) {
    stop = true;
    format_name.clear();
  }
  if (!stop && label_size.x > page[13]) {
    stop = true;
    SetBlad(thermal::WorkerText("TMainmalujblad", "Etykieta szersza niż głowica drukująca"));
  }
  if (!stop) {
    job_text.clear();
    // A format just sent by load_format matches its barcodes, so this serves a label kept from an
    // earlier job whose barcode value has since changed its first letter or turned empty or
    // non-empty.
    if (FormatOutdated()) {
      BuildFormat(mpcl_pauses.formatAgain);
      if (SendPacket()) {
        Sleep(mpcl_pauses.afterFormatAgain);
      } else {
        SetBlad(Utf8ToAnsi("Nie mogę załadować formatu do drukarki (1)"));
        format_name.clear();
        Clear();
        stop = true;
      }
    }
  }
  if (!stop) {
    mpcl.Mokvane = &Job().Mokvane;
    mpcl.blad.clear();
    const auto list = List();
    job_text = BatchPacket(Job().ilosc, list.data(), states.data(), elements_cnt, mpcl);
    if (!mpcl.blad.empty()) SetBlad(mpcl.blad);
    SetZajety(thermal::WorkerText("TMainmalujzajety", "Drukuję."));
    SendPacket();
  }
  // Reached after a failure too, so the port is closed whichever step stopped the job.
  port_name.clear();
  ClosePort();
}

}  // namespace mpcl
