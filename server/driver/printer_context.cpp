// The printer context of a print document and the footer line under the
// labels of a sheet.
#include "labeldoc/label_records.h"
#include "platform/gui/canvas.h"
#include "platform/print/printer.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/date_time.h"
#include "platform/system/process.h"
#include "server/core/server_identity.h"
#include "server/core/server_settings.h"
#include "server/core/word_list.h"
#include "server/driver/print_worker.h"
#include "server/driver/render_units.h"

namespace driver {

// Paper numbers below 7 pick a row of kPaperTable; from 7 up the size comes from the page record
// itself. The result depends on file_ver, so the label must have been read before this is called.
// open_port uses it both to open the printer and to word the refusal.
TPrinterPaper TMain::PaperOfPage() const {
  const labelfile::PageLayout p = labelfile::PageLayout::FromBytes(page.data());
  TPrinterPaper paper;
  if (p.paper >= 7) {
    paper.width_mm = p.user_width;
    paper.height_mm = p.user_height;
    // Files before version 40 carry no orientation for a custom size.
    paper.landscape = file_ver >= 40 && p.orientation != 0;
  } else {
    paper.width_mm = labelfile::kPaperTable[p.paper].width_mm;
    paper.height_mm = labelfile::kPaperTable[p.paper].height_mm;
    paper.landscape = p.orientation != 0;
  }
  return paper;
}

namespace {

// "57,15 x 79,38 mm" of sizes in hundredths of a millimetre.
AnsiString PaperSizeText(int width, int length) {
  // Dividing by 100.0 keeps the fraction, and "0.##" drops trailing zeros: 21000 becomes 210,
  // while 5715 keeps both decimals.
  return FormatFloat("0.##", width / 100.0) + " x " + FormatFloat("0.##", length / 100.0) + " mm";
}

}  // namespace

// The new device stays in a local variable until every check has passed, so a false return leaves
// device_ empty and dpm and dpi as they were. The reason for a refusal is left in blad, which is
// cleared first.
bool TMain::open_port() {
  SetBlad(AnsiString());
  // The previous device goes before the new one is opened, so a document still open on it is ended
  // first.
  CloseDevice();
  std::unique_ptr<TPrintDocument> device;
  const TPrinterPaper paper = PaperOfPage();
  // The state the request fronts were told a moment ago is used again; a
  // scheduler that does not answer in time leaves the printer not ready.
  TPrinterState state = Printer()->State(printer_name);
  // Open may change state to tell why it failed. If it gives no device yet leaves Ready, the next
  // line turns that into NotFound, since PrinterCause has no text for Ready and the message would
  // lack its cause.
  if (state == TPrinterState::Ready) device = Printer()->Open(printer_name, paper, &state);
  if (!device && state == TPrinterState::Ready) state = TPrinterState::NotFound;
  if (!device) {
    SetBlad(PrinterError(WorkerText("TMainopen_porblad", "Błąd tworzenia opisu drukarki. (1)"), printer_name, state));
    return false;
  }
  const TPrinterMedium& medium = device->Medium();
  if (medium.fit == TPaperFit::None) {
    // Printing on a paper too small would cut the labels off; no wait
    // makes the page smaller.
    lasting_refusal = true;
    // PaperSizeText takes hundredths of a millimetre, hence the factor 100: a width of 100 mm is
    // passed as 10000.
    SetBlad(WorkerText("TMainopen_porblad_00008", "Żaden papier drukarki nie mieści strony etykiety: ") +
            PaperSizeText(paper.width_mm * 100, paper.height_mm * 100));
    return false;
  }
  // Larger paper is only a warning; the job goes on with the medium named in it.
  if (medium.fit == TPaperFit::Larger)
    state_.Set(&TJobValues::ostrzezenie,
               WorkerText("TMainopen_porostrzezenie",
                          "Drukarka nie ma papieru o rozmiarze strony etykiety; drukuję na papierze ") +
                   PaperSizeText(medium.width, medium.length) + " (" + medium.name + ")");
  const auto x = static_cast<std::uint16_t>(device->DpiX());
  const auto y = static_cast<std::uint16_t>(device->DpiY());
  // One dpm and one dpi serve both axes in all drawing, so unequal resolutions would distort the
  // label.
  if (x != y) {
    SetBlad(WorkerText("TMainopen_porblad_00006", "Drukarka ma różną rozdzielczość dla osi poziomej i pionowej"));
    return false;
  }
  if (x < 150) {
    SetBlad(WorkerText("TMainopen_porblad_00007", "Drukarka ma zbyt niską rozdzielczość. Wymagane minimum to 150 dpi"));
    return false;
  }
  // Set only once the printer is accepted: 300 dpi gives about 11.81 dots per millimetre.
  dpm = static_cast<float>(static_cast<double>(static_cast<float>(x)) / 25.4);
  dpi = x;
  device_ = std::move(device);
  // The clamp keeps a count outside 0 to MAX_ELEMENTS from indexing past the array, and empty
  // slots are skipped. The cast relies on kinds 2 and 7 being held as Mok objects.
  for (int i = 0; i < std::clamp(elements_cnt, 0, MAX_ELEMENTS); ++i) {
    Bazowy* e = elements[static_cast<std::size_t>(i)].get();
    if (e && (e->kind == 2 || e->kind == 7)) static_cast<Mok*>(e)->first_paint = 1;
  }
  return true;
}

// When EndDoc fails, doc_labels_ keeps its entries although the device is still released. Calling
// this with no device is harmless.
void TMain::CloseDevice() {
  // A document still open keeps the pages already drawn; once the printer
  // has them, their labels are done.
  if (device_ && device_->DocOpen() && device_->EndDoc()) doc_labels_.clear();
  device_.reset();
  // malujInfo tests dc before drawing, so it must not outlive the device.
  dc = nullptr;
}

AnsiString PrinterCause(const AnsiString& printer, TPrinterState state) {
  auto named = [&](const AnsiString& text) { return text + " \"" + printer + "\""; };
  switch (state) {
    case TPrinterState::Ready: return AnsiString();
    case TPrinterState::NotFound: return named(WorkerText("TMainopen_porblad_00009", "Nie ma drukarki o nazwie:"));
    case TPrinterState::NoService:
      return named(WorkerText("TMainopen_porblad_00010", "Usługa drukowania nie odpowiada. Drukarka:"));
    case TPrinterState::NotAccepting:
      return named(WorkerText("TMainopen_porblad_00011", "Drukarka nie przyjmuje zadań:"));
    case TPrinterState::NoAnswer:
      return named(WorkerText("TMainopen_porblad_00012",
                              "Usługa drukowania nie odpowiedziała na czas; nie wiadomo, czy drukarka przyjmuje "
                              "zadania. Drukarka:"));
  }
  // Reached only by a value outside the cases above; PrinterError then shows its message alone.
  return AnsiString();
}

AnsiString TMain::PrinterError(const AnsiString& message, const AnsiString& printer, TPrinterState state) const {
  const AnsiString cause = PrinterCause(printer, state);
  return cause.empty() ? message : message + "\n" + cause;
}

// A missing printer is tested first and wins over a full buffer. Other states that are not ready
// do not refuse by themselves: the request passes while fewer than MAX_HELD_JOBS are held.
TPrintRefusal PrintRequestRefusal(const AnsiString& printer, std::uint16_t heldJobs) {
  TPrintRefusal r;
  const TPrinterState state = Printer()->State(printer);
  if (state == TPrinterState::NotFound) {
    r.kind = TPrintRefusal::NoPrinter;
    r.blad = WorkerText("TMainopen_porblad", "Błąd tworzenia opisu drukarki. (1)") + "\n" + PrinterCause(printer, state);
  } else if (heldJobs >= TMain::MAX_HELD_JOBS) {
    r.kind = TPrintRefusal::Busy;
    r.blad = WorkerText("TMainstoreblad_00008",
                        "Etykieta nie została przyjęta: bufor jest pełny etykiet czekających na drukarkę, "
                        "która ich nie przyjmuje.");
  }
  return r;
}

bool FooterSwitchedOn(const AnsiString& serviceName) {
  // Read only: printing never writes the settings.
  const std::optional<AnsiString> value = ReadServerSettingsValue(serviceName);
  if (!value) return false;
  TLJWords words;
  words.separator = ":";
  words = *value;
  // The count is tested before the word is read, so a shorter value means off, as does a missing
  // setting. Only the exact word TRUE switches the footer on.
  return words.Count() > 3 && words[3] == "TRUE";
}

void TMain::malujInfo() {
  if (!dc || !FooterSwitchedOn(SERVICE_NAME)) return;
  // Stays in the footer when the program version cannot be read.
  AnsiString version = "xx.xx.xx.xx";
  TProgramVersion v;
  if (GetProgramVersion(v))
    version = AnsiString(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) +
                         "." + std::to_string(v.build));
  // footer_pos is measured from the page origin, so an origin moved by earlier drawing must be
  // reset first.
  SetViewportOrgEx(dc, 0, 0, nullptr);
  // Seven points in dots: at 300 dpi 29.17 rounds to 29. A positive height asks for the cell
  // height, unlike the negative one in CreateElementFont.
  HFONT font = CreateFontA(round_(dpi * 7 / 72.0), 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, OUT_OUTLINE_PRECIS,
                           CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, VARIABLE_PITCH, "Arial");
  SetTextColor(dc, 0);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  // In the format, nn is minutes and mm is the month.
  const AnsiString line = A("Wydruk z programu QXSerwer (") + SERVICE_NAME + ") wer. " + version + " z dn. " +
                          FormatDateTime("hh:nn dd.mm.yyyy", Now());
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  TextOutA(dc, MmToDots(footer_pos.x), MmToDots(footer_pos.y), line.c_str(), static_cast<int>(line.size()));
  // The font has to be out of the context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  SetBkMode(dc, OPAQUE);
}

}  // namespace driver
