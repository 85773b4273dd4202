/*
 * Shows the sample value of each catalogue field in 22 rows that a scroll bar or the mouse wheel
 * slides over the whole list. Opening the dialog copies the view's values and the barcode letter
 * into a working copy; a row is checked and taken into that copy when it is left, scrolled away or
 * confirmed. A row's Tag plus first_ gives the field index, so first_ may change only after the
 * focused row has been committed. OK alone writes the copy back, first to the view and then to the
 * registry.
 */
#include "editor/moks_dialog.h"

#include <algorithm>
#include <memory>
#include <string>

#include "editor/editor_settings.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"

Td_moks* d_moks = nullptr;

namespace {

// The place in this list is the barcode letter counted from 'A': EAN-13 is 'A' and CODE128, the
// sixth, is 'F'. Reordering the list would change what stored letters mean.
constexpr const char* kFormats[] = {"EAN-13", "EAN-8", "UPC-A", "UPC-E", "CODE39", "CODE128"};
constexpr const char* kHint = "Maksymalna ilość znaków dla tego pola:";
constexpr const char* kPriceMessage =
    "Błąd formatu ceny ! \n\nDozwolone znaki to: cyfry i jeden przecinek lub kropka.\nNp.:999,99 lun 999.99";
constexpr const char* kDateMessage =
    "Błąd formatu daty ! \n\nDozwolone znaki to: cyfry i dwie kropki.\nNp.:01.01.2 lub 01.01.2002";

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Td_moks::Td_moks(TComponent* owner)
    : TElementDialog(owner, "d_moks", "QXEDYTOR_Dmoks", "Przykładowe pola", 525, 503, TPoint(350, 456),
                     TPoint(436, 456), TPoint(8, 520), TPoint(96, 520)) {
  for (int r = 0; r < kRows; ++r) {
    auto* st = new TStaticText(this);
    st->SetName(AnsiString("st_mok_box") + std::to_string(r));
    st->SetParent(this);
    st->SetBounds(8, 8 + r * 20, 250, 19);
    st->SetAutoSize(false);
    st->SetBorderStyle(sbsSingle);
    st->SetParentFont(false);
    st->Font()->SetName("Arial");
    st->Font()->SetHeight(-12);
    st->Font()->SetStyle(TFontStyles() << fsBold);
    st->Font()->SetCharset(EASTEUROPE_CHARSET);
    st->SetTag(r);
    st->SetCaption("...");
    auto* e = AddEdit((AnsiString("e_txt_box") + std::to_string(r)).c_str(), 262, 7 + r * 20, 240, 21, 50);
    e->SetParentFont(false);
    e->Font()->SetName("Arial");
    e->Font()->SetHeight(-12);
    e->Font()->SetCharset(EASTEUROPE_CHARSET);
    // The row number, not the field index: e_txt_boxExit adds first_ to it to find the field now
    // shown in the row.
    e->SetTag(r);
    e->SetShowHint(true);
    e->OnExit = Bind(this, &Td_moks::e_txt_boxExit);
  }
  scb_moks = new TScrollBar(this);
  scb_moks->SetName("scb_moks");
  scb_moks->SetParent(this);
  scb_moks->SetKind(sbVertical);
  scb_moks->SetBounds(505, 7, 17, 442);
  // The position is the index of the field in the top row, so it stops at 317, where the bottom
  // row shows field 338.
  scb_moks->SetParams(0, 0, kLastFirst);
  scb_moks->SetPageSize(0);
  scb_moks->SetTabStop(false);
  scb_moks->OnChange = Bind(this, &Td_moks::scb_moksChange);
  lb_barcode = AddLabel("lb_barcode", 8, 466, "Format kodu:");
  lb_barcode->Font()->SetHeight(-12);
  cb_code_type = AddDropDownList("cb_code_type", 96, 462, 100, 22);
  for (const char* f : kFormats) cb_code_type->Items()->Add(f);
  cb_code_type->OnChange = Bind(this, &Td_moks::cb_code_typeChange);
  b_default = new TButton(this);
  b_default->SetName("b_default");
  b_default->SetParent(this);
  b_default->SetBounds(206, 460, 130, 26);
  b_default->SetCaption(A("Wartości domyślne"));
  b_default->OnClick = Bind(this, &Td_moks::b_defaultClick);

  b_ok->OnClick = Bind(this, &Td_moks::b_okClick);
  OnCreate = Bind(this, &Td_moks::FormCreate);
  OnShow = Bind(this, &Td_moks::FormShow);
  OnMouseWheel = Bind(this, &Td_moks::FormMouseWheel);

  // FormCreate finds the row controls by name, so the rows must be built and named, and OnCreate
  // bound, before this call.
  DoCreate();
  Localise({{nullptr, "Caption"},
            {"b_ok", "Caption"},
            {"b_cancel", "Caption"},
            {"b_default", "Caption"},
            {"cb_code_type", "Items"}});
}

void Td_moks::FormCreate(TObject*) {
  LoadGlyphs();
  for (int r = 0; r < kRows; ++r) {
    st_mok_box[r] = dynamic_cast<TStaticText*>(FindComponent(AnsiString("st_mok_box") + std::to_string(r)));
    e_txt_box[r] = dynamic_cast<TEdit*>(FindComponent(AnsiString("e_txt_box") + std::to_string(r)));
  }
}

EditorView& Td_moks::View() const { return source_view ? *source_view : CurrentView(); }

bool Td_moks::IsLongField(int index) {
  return index == 45 || index == 226 || index == 227 || (index >= 243 && index <= 300);
}

int Td_moks::MaxLengthOf(int index) const {
  return IsLongField(index) ? 1024 : View().mok_info[index].max_length;
}

// The same edits serve different fields as the list moves, so limit, hint and read-only state are
// set anew each time. A row that showed the fixed field 34 becomes editable again once it shows
// another.
void Td_moks::FillRow(int row, int index, const char* hint_id) {
  const _mok_info& info = View().mok_info[index];
  st_mok_box[row]->SetCaption(info.caption);
  TEdit* e = e_txt_box[row];
  e->SetMaxLength(MaxLengthOf(index));
  e->SetText(AnsiToWide(working_[index]));
  e->SetHint(TMLgTools::GetString(Module(), hint_id, 0, W(kHint)) +
             AnsiToWide(std::to_string(MaxLengthOf(index))));
  e->SetReadOnly(IsFixedField(index));
}

void Td_moks::FillRows() {
  for (int r = 0; r < kRows; ++r) {
    const int i = first_ + r;
    FillRow(r, i, IsLongField(i) ? "moksFormShowHintAnsiStri" : "moksscb_moksHintAnsiStri");
  }
}

void Td_moks::FormShow(TObject*) {
  EditorView& v = View();
  working_ = v.moks;
  letter_ = source_bc_type ? *source_bc_type : 'A';
  first_ = 0;
  // Moving the scroll bar runs scb_moksChange. The flag keeps that from committing text left in a
  // focused edit by the previous showing into the fresh working copy.
  showing_ = true;
  if (scb_moks->Position() != 0) scb_moks->SetPosition(0);
  showing_ = false;
  for (int r = 0; r < kRows; ++r) FillRow(r, r, "moksFormShowHintAnsiStri");
  // 'C' selects item 2; 'F' and letters outside the range select item 5, CODE128.
  cb_code_type->SetItemIndex(letter_ >= 'A' && letter_ <= 'E' ? letter_ - 'A' : 5);
}

// The wheel or a keyboard confirmation can leave the focus in an edit, so that no exit event
// comes; the handler is then run by hand. This must happen while first_ still matches the rows on
// screen.
void Td_moks::CommitFocusedRow() {
  TWinControl* focused = ActiveControl();
  for (TEdit* e : e_txt_box) {
    if (e != focused) continue;
    // A row left as it was shown has nothing to take (and nothing to warn of).
    const int i = static_cast<int>(e->Tag()) + first_;
    if (i >= 0 && i < kFieldCount && WideToAnsi(e->GetText()) != working_[i]) e_txt_boxExit(e);
  }
}

void Td_moks::scb_moksChange(TObject*) {
  // Typed text is kept: the focused row counts as left before the list
  // moves under it.
  if (!showing_) CommitFocusedRow();
  first_ = std::clamp(scb_moks->Position(), 0, kLastFirst);
  FillRows();
}

void Td_moks::FormMouseWheel(TObject*, TShiftState, int wheel_delta, TPoint, bool& handled) {
  // Five fields for each wheel event, however large the delta, and held at the ends: from 3
  // upwards gives 0, from 315 downwards gives 317. The rows are refilled by scb_moksChange when
  // the position changes.
  const int to = std::clamp(scb_moks->Position() + (wheel_delta > 0 ? -5 : 5), 0, kLastFirst);
  if (to != scb_moks->Position()) scb_moks->SetPosition(to);
  handled = true;
}

// Takes the row's text into the working copy or, if the field's kind refuses it, warns and puts
// back the last accepted value. Kind 1 is checked as a price, kind 2 as a date, and other kinds
// are taken as typed.
void Td_moks::e_txt_boxExit(TObject* sender) {
  auto* e = dynamic_cast<TEdit*>(sender);
  if (!e) return;
  const int i = static_cast<int>(e->Tag()) + first_;
  if (i < 0 || i >= kFieldCount) return;
  // The fixed rows show the clock's values and cannot be edited: nothing to
  // check or take.
  if (IsFixedField(i)) return;
  const _mok_info& info = View().mok_info[i];
  const AnsiString text = WideToAnsi(e->GetText());
  const char* message_id = nullptr;
  const char* message = nullptr;
  if (info.value_kind == 1) {
    // One separator at most: "12,50" passes, "1.234,50" is refused for having two. Empty text
    // passes, having neither a separator nor a wrong character.
    const auto separators = std::count_if(text.begin(), text.end(), [](char c) { return c == ',' || c == '.'; });
    if (separators >= 2) {
      message_id = "ApplicatMessageBWideStri";
    } else if (!std::all_of(text.begin(), text.end(),
                            [](char c) { return Digit(c) || c == ',' || c == '.' || c == ' '; })) {
      message_id = "ApplicatMessageBWideStri_00001";
    }
    message = kPriceMessage;
  } else if (info.value_kind == 2) {
    // Exactly two dots are needed, so "01.01.2" passes and "01.2002" does not; empty text is
    // refused here, unlike for a price.
    if (std::count(text.begin(), text.end(), '.') != 2) {
      message_id = "ApplicatMessageBWideStri_00002";
    } else if (!std::all_of(text.begin(), text.end(), [](char c) { return Digit(c) || c == '.' || c == ' '; })) {
      message_id = "ApplicatMessageBWideStri_00003";
    }
    message = kDateMessage;
  }
  // The message text is set for both kinds even when the value is good; message_id alone marks a
  // refusal.
  if (message_id) {
    Application->MessageBox(TMLgTools::GetString(Module(), message_id, 0, W(message)), AnsiToWide(info.caption),
                            MB_OK | MB_ICONWARNING);
    e->SetText(AnsiToWide(working_[i]));
    return;
  }
  working_[i] = text;
}

void Td_moks::cb_code_typeChange(TObject*) {
  const int i = cb_code_type->ItemIndex();
  // No selection (-1) gives 'F', the same rule by which b_okClick forms the stored type.
  letter_ = i >= 0 && i < 6 ? static_cast<char>('A' + i) : 'F';
}

// Changes the working copy and the visible rows, while the view and the registry wait for OK.
// Fixed fields keep the values copied in FormShow.
void Td_moks::b_defaultClick(TObject*) {
  const EditorView& v = View();
  for (int i = 0; i < kFieldCount; ++i) {
    if (IsFixedField(i)) continue;
    working_[i] = v.mok_info[i].example;
    if (IsBarcodeField(i)) letter_ = 'A';
  }
  for (int r = 0; r < kRows; ++r) e_txt_box[r]->SetText(AnsiToWide(working_[first_ + r]));
  cb_code_type->SetItemIndex(0);
}

void Td_moks::b_okClick(TObject*) {
  // What is typed in the focused row counts as entered.
  CommitFocusedRow();
  EditorView& v = View();
  // Memory comes before the registry, so the new samples hold for this session even if the writing
  // below fails.
  v.moks = working_;
  if (source_bc_type) *source_bc_type = letter_;
  const int item = cb_code_type->ItemIndex();
  const AnsiString type(1, item >= 0 && item < 6 ? static_cast<char>('A' + item) : 'F');
  try {
    auto reg = std::make_unique<TRegistry>();
    reg->SetRootKey(HKEY_LOCAL_MACHINE);
    reg->OpenKey(kEditorKey, true);
    // Each value is written over the old one: a failure part way leaves
    // every value there, old or new, never a missing one.
    for (int n = 0; n < kFieldCount; ++n) {
      if (IsFixedField(n)) continue;
      const AnsiString name = AnsiString("mok_") + std::to_string(n);
      // The barcode fields share one format, so the same letter is written for each, under names
      // such as mok_2_type.
      if (IsBarcodeField(n)) reg->WriteString(name + "_type", type);
      reg->WriteString(name, working_[n]);
    }
    reg->CloseKey();
  } catch (Exception& ex) {
    // The failure is wrapped with a prefix and shown here instead of being thrown on, so the
    // handler still ends normally.
    Exception reported(A("Błąd zapisu pola: ") + WideToAnsi(ex.Message()));
    Application->ShowException(&reported);
  } catch (std::exception& ex) {
    Exception reported(A("Błąd zapisu pola: ") + AnsiString(ex.what()));
    Application->ShowException(&reported);
  }
}
