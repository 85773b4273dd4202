#include "lib/print/m_printer.h"

#include <algorithm>

#include "lib/foundation/m_file.h"
#include "lib/foundation/tx_tools.h"
#include "platform/print/printer.h"
#include "platform/registry/registry.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/text.h"

namespace {

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

// The page size without a usable printer.
constexpr int kFallbackWidth = 2000;
constexpr int kFallbackHeight = 2870;

}  // namespace

TMPrinter::TMPrinter(TComponent* owner) : TComponent(owner) {
  CreateDocuments();
  file_ = std::make_unique<TMFile>(nullptr);
  textFont_ = std::make_unique<TFont>();
  textFont_->SetCharset(EASTEUROPE_CHARSET);
  textFont_->SetName("Courier New");
  textFont_->SetSize(12);
  RegisterStockExportTypes();
}

TMPrinter::~TMPrinter() {
  ClearExportTypes();
  textFont_.reset();
  file_.reset();
  DestroyDocuments();
}

// ---- settings

int TMPrinter::GetDeadMargins(int index) const {
  if (index < 0 || index > 3) return 0;
  return deadMargins_[static_cast<size_t>(index)];
}

void TMPrinter::SetDeadMargins(int index, int value) {
  if (index < 0 || index > 3) return;
  const int v = Clamp(value, 0, 99);
  deadMargins_[static_cast<size_t>(index)] = v;
  int& opposite = deadMargins_[static_cast<size_t>((index + 2) % 4)];
  if (opposite < 0) {
    opposite = 0;
  } else if (opposite > 99 - v) {
    opposite = 99 - v;
  }
}

void TMPrinter::SetTextFont(TFont* font) {
  if (font) textFont_->Assign(*font);
}

void TMPrinter::SetFactor(int value) { factor_ = Clamp(value, 0, 99); }
void TMPrinter::SetScrollDiv(int value) { scrollDiv_ = Clamp(value, 0, 10); }
void TMPrinter::SetTextNormalWidth(int value) { textNormalWidth_ = Clamp(value, 1, 1000); }
void TMPrinter::SetTextCondensedWidth(int value) { textCondensedWidth_ = Clamp(value, 1, 1000); }
void TMPrinter::SetTextHeight(int value) { textHeight_ = Clamp(value, 1, 1000); }
void TMPrinter::SetCopies(int value) { copies_ = Clamp(value, 1, 100); }
void TMPrinter::SetMinPageCountToQuery(int value) { minPageCountToQuery_ = Clamp(value, 1, 999999); }

// ---- configuration

void TMPrinter::ReadConfig() {
  if (OnReadConfig) {
    OnReadConfig(this);
    return;
  }
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKeyReadOnly(ConfigKey)) return;
  if (reg.GetDataType("Driver") == rdString) {
    const AnsiString wanted = Trim(reg.ReadString("Driver"));
    TPrinter* printer = Printer();
    const std::vector<AnsiString> names = printer->Printers();
    for (size_t i = 0; i < names.size(); ++i) {
      if (AnsiSameText(Trim(names[i]), wanted)) {
        if (printer->PrinterIndex() != static_cast<int>(i)) printer->SetPrinterIndex(static_cast<int>(i));
        break;
      }
    }
  }
  static const char* const kMargins[4] = {"DeadMarginLeft", "DeadMarginTop", "DeadMarginRight", "DeadMarginBottom"};
  bool all = true;
  for (const char* name : kMargins) all = all && reg.GetDataType(name) == rdInteger;
  if (all) {
    int values[4];
    for (int i = 0; i < 4; ++i) values[i] = reg.ReadInteger(kMargins[i]);
    for (int i = 0; i < 4; ++i) SetDeadMargins(i, values[i]);
  }
  if (reg.GetDataType("ScrollDiv") == rdInteger) SetScrollDiv(reg.ReadInteger("ScrollDiv"));
}

void TMPrinter::WriteConfig() {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  reg.OpenKey(ConfigKey, true);
  auto fresh = [&reg](const char* name) {
    if (reg.ValueExists(name)) reg.DeleteValue(name);
  };
  fresh("Driver");
  TPrinter* printer = Printer();
  const std::vector<AnsiString> names = printer->Printers();
  const int index = printer->PrinterIndex();
  if (index >= 0 && index < static_cast<int>(names.size())) reg.WriteString("Driver", names[static_cast<size_t>(index)]);
  static const char* const kMargins[4] = {"DeadMarginLeft", "DeadMarginTop", "DeadMarginRight", "DeadMarginBottom"};
  for (int i = 0; i < 4; ++i) {
    fresh(kMargins[i]);
    reg.WriteInteger(kMargins[i], GetDeadMargins(i));
  }
  fresh("ScrollDiv");
  reg.WriteInteger("ScrollDiv", scrollDiv_);
}

// ---- fitting

void TMPrinter::FittedGraphicSize(int& width, int& height) const {
  width = kFallbackWidth;
  height = kFallbackHeight;
  try {
    TPrinter* printer = Printer();
    const std::vector<AnsiString> names = printer->Printers();
    const int index = printer->PrinterIndex();
    if (names.empty() || index < 0 || index >= static_cast<int>(names.size())) return;
    std::unique_ptr<TPrintDocument> dc = printer->Open(names[static_cast<size_t>(index)], TPrinterPaper());
    if (!dc) return;
    const int dpiX = std::max(1, dc->DpiX());
    const int dpiY = std::max(1, dc->DpiY());
    const int w = static_cast<int>(static_cast<long long>(dc->PageWidth()) * 254 / dpiX);
    const int h = static_cast<int>(static_cast<long long>(dc->PageHeight()) * 254 / dpiY);
    const int hm = Clamp(deadMargins_[0] + deadMargins_[2], 0, 99);
    const int vm = Clamp(deadMargins_[1] + deadMargins_[3], 0, 99);
    width = w - static_cast<int>(static_cast<long long>(w) * hm / 100);
    height = h - static_cast<int>(static_cast<long long>(h) * vm / 100);
  } catch (...) {
    width = kFallbackWidth;
    height = kFallbackHeight;
  }
}

// ---- entry points

void TMPrinter::ModalPreview() {
  if (OnPreview) {
    OnPreview(this);
  } else if (StockPreview) {
    StockPreview(this);
  }
}

bool TMPrinter::ModalConfig() {
  if (OnConfig) {
    bool accepted = true;
    OnConfig(this, accepted);
    return accepted;
  }
  return StockConfig ? StockConfig(this) : false;
}

bool TMPrinter::IsAvaiablePrinter(bool showMessage) {
  const bool available = !Printer()->Printers().empty();
  if (!available && showMessage) {
    // This message exists in Polish only.
    TxTools::MsgBox(Utf8ToAnsi("Operacja nie może zostać wykonana, brak drukarek w systemie!"), "Uwaga", 16);
  }
  return available;
}
