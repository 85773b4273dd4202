/*
 * Builds the barcode dialog in code and moves its settings between the controls and the shared
 * barcode_exchange. The constructor creates the controls, binds the handlers and then localises
 * the texts. FormShow fills the controls from the exchange barcode, and b_okClick writes the whole
 * set back into it. The ratio list follows the module width, and the Tag of its radio group
 * remembers which list is loaded: 1 for the long one, 0 for the short one.
 */
#include "editor/barcode_dialog.h"

#include "labeldoc/editor_view.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/shape_controls.h"
#include "platform/gui/std_controls.h"

Td_barcode* d_barcode = nullptr;

namespace {

constexpr const char* kModule = "QXEDYTOR_dbarcode";

// The barcode stores the item's index, not its text, so the order of both lists is part of the
// stored data. Indices 0 to 2 mean the same ratio in both, but index 3 is 2.3 in the long list and
// 1.8 in the short one.
constexpr const char* kLongRatios[] = {"2.0", "2.1", "2.2", "2.3", "2.4", "2.5",
                                       "2.6", "2.7", "2.8", "2.9", "3.0", "1.8"};
constexpr const char* kShortRatios[] = {"2.0", "2.1", "2.2", "1.8"};

// The field catalogue entry that names the barcode's field: field id 0
// stands for the product barcode, the third entry.
AnsiString FieldCaption(std::int32_t field_id) {
  // Id 0 is answered before the search. An id that no catalogue entry carries gives an empty
  // string, and the title then ends after its prefix.
  const EditorView& view = CurrentView();
  if (field_id == 0) return AnsiUpperCase(view.mok_info[2].caption);
  for (const _mok_info& info : view.mok_info)
    if (info.field_id == field_id) return AnsiUpperCase(info.caption);
  return AnsiString();
}

}  // namespace

Td_barcode::Td_barcode(TComponent* owner)
    : TElementDialog(owner, "d_barcode", kModule, "Kod kreskowy", 421, 459, TPoint(249, 412), TPoint(335, 412),
                     TPoint(8, 500), TPoint(96, 500)) {
  Label10 = AddLabel("Label10", 8, 12, "Położenie  X:");
  e_x = AddPositionEdit("e_x", 91, 9, Bind(this, &Td_barcode::e_xExit));
  Label12 = AddLabel("Label12", 126, 12, "mm");
  Label11 = AddLabel("Label11", 158, 12, "Y:");
  e_y = AddPositionEdit("e_y", 176, 9, Bind(this, &Td_barcode::e_yExit));
  Label13 = AddLabel("Label13", 211, 12, "mm");
  Label1 = AddLabel("Label1", 244, 12, "Wysokość kodu:");
  e_height = AddEdit("e_height", 344, 9, 22, 21, 2, "26");
  // Heights run from 4 to 60, so 4, 5 and 6 are the values below kDescriptionHeight that switch
  // the descriptions off.
  ud_height = AddUpDown("ud_height", e_height, 366, 9, 15, 21, 4, 60, 26);
  Label2 = AddLabel("Label2", 386, 12, "mm");

  auto bevel = [this](const char* name, int left, int top, int width, int height) {
    auto* b = new TBevel(this);
    b->SetName(name);
    b->SetParent(this);
    b->SetShape(bsFrame);
    b->SetBounds(left, top, width, height);
    return b;
  };
  Bevel1 = bevel("Bevel1", 8, 40, 210, 282);
  Bevel2 = bevel("Bevel2", 223, 40, 190, 282);
  Label5 = AddLabel("Label5", 16, 46, "Kody typu EAN");
  rg_size = AddRadioGroup("rg_size", 16, 68, 194, 164, " Rozmiar  (wsp. pow.)",
                          {"SC0   (0.80)", "SC1   (0.90)", "SC2   (1.00)", "SC3   (1.10)", "SC4   (1.20)",
                           "SC5   (1.40)", "SC6   (1.50)", "SC7   (1.70)", "SC8   (1.85)", "SC9   (2.00)",
                           "SC10 (2.12)", "SC11 (0.60)"},
                          2);
  rg_size->SetColumns(2);
  rg_dsc_ean = AddRadioGroup("rg_dsc_ean", 16, 240, 194, 74, "  Opis:  ", {"Nie", "Tak"}, 0);
  Label6 = AddLabel("Label6", 231, 46, "Kody typu CODE 39/128");
  Label3 = AddLabel("Label3", 231, 72, "Szer. modułu:");
  e_baseX = AddEdit("e_baseX", 318, 69, 22, 21, 2, "20");
  ud_baseX = AddUpDown("ud_baseX", e_baseX, 340, 69, 15, 21, 4, 50, 20);
  Label4 = AddLabel("Label4", 360, 72, "mils");
  // Starts empty with nothing selected; e_baseXChange fills it once the module width is known.
  rg_ratio = AddRadioGroup("rg_ratio", 231, 96, 174, 136, " Szeroki/Wąski", {}, -1);
  rg_dsc_39 = AddRadioGroup("rg_dsc_39", 231, 240, 174, 74, " Opis: ", {"Brak", "Nad kodem", "Pod kodem"}, 2);
  rg_layer = AddRadioGroup("rg_layer", 8, 330, 90, 72, " Warstwa:  ", {"górna", "dolna"}, 1);
  rg_rotation = AddRadioGroup("rg_rotation", 104, 330, 130, 72, " Orientacja : ", {"0°", "90°", "180°", "270°"}, 0);
  rg_rotation->SetColumns(2);
  Label14 = AddLabel("Label14", 242, 338, "Kolor:");
  ink_ = AddColorRow("s_ink", TPoint(306, 336), "b_ink", TPoint(376, 334), "cd_ink", clBlack,
                     Bind(this, &Td_barcode::b_inkClick));
  Label15 = AddLabel("Label15", 242, 366, "Kolor tła:");
  paper_ = AddColorRow("s_paper", TPoint(306, 364), "b_paper", TPoint(376, 362), "cd_paper", clWhite,
                       Bind(this, &Td_barcode::b_paperClick));
  // These fields point at the same objects as the colour rows; the loading, picking and storing of
  // colours goes through ink_ and paper_.
  s_ink = ink_.swatch;
  b_ink = ink_.button;
  cd_ink = ink_.dialog;
  s_paper = paper_.swatch;
  b_paper = paper_.button;
  cd_paper = paper_.dialog;

  e_height->OnChange = Bind(this, &Td_barcode::e_heightChange);
  e_height->OnExit = Bind(this, &Td_barcode::e_heightExit);
  e_baseX->OnChange = Bind(this, &Td_barcode::e_baseXChange);
  e_baseX->OnExit = Bind(this, &Td_barcode::e_baseXExit);
  rg_ratio->OnClick = Bind(this, &Td_barcode::rg_ratioClick);
  b_ok->OnClick = Bind(this, &Td_barcode::b_okClick);
  OnCreate = Bind(this, &Td_barcode::FormCreate);
  OnShow = Bind(this, &Td_barcode::FormShow);

  // OnCreate and the other handlers are bound before this call, so that FormCreate can run from
  // it.
  DoCreate();
  // The entries find controls by the name strings given above, so a renamed control needs its
  // entry changed too. The items of rg_size, rg_ratio and rg_rotation are not listed and keep the
  // texts from the code.
  Localise({{nullptr, "Caption"},      {"Label10", "Caption"},    {"Label11", "Caption"},   {"Label12", "Caption"},
            {"Label13", "Caption"},    {"Label1", "Caption"},     {"Label2", "Caption"},    {"Label5", "Caption"},
            {"Label6", "Caption"},     {"Label3", "Caption"},     {"Label4", "Caption"},    {"Label14", "Caption"},
            {"Label15", "Caption"},    {"b_ok", "Caption"},       {"b_cancel", "Caption"},  {"rg_ratio", "Caption"},
            {"rg_size", "Caption"},    {"rg_dsc_ean", "Caption"}, {"rg_dsc_ean", "Items"},  {"rg_dsc_39", "Caption"},
            {"rg_dsc_39", "Items"},    {"rg_rotation", "Caption"}, {"rg_layer", "Caption"}, {"rg_layer", "Items"}});
}

void Td_barcode::FormCreate(TObject*) { LoadGlyphs(); }

void Td_barcode::FormShow(TObject*) {
  const Barcode& b = barcode_exchange;
  SetCaption(WideToAnsi(TMLgTools::GetString(kModule, "Td_mokFormShowCaption", 0, W("Pole Mokvane: "))) +
             FieldCaption(b.field_id));
  ShowPosition(e_x, b.x1);
  ShowPosition(e_y, b.y1);
  // Set before the Tag and the list, since both are worked out from this position.
  ud_baseX->SetPosition(b.module);
  // The opposite of what the width needs, so the list is always rebuilt.
  rg_ratio->SetTag(ud_baseX->Position() < kLongRatioWidth ? 1 : 0);
  // For a stored module width of 15 the Tag is 1 at this point, so the short branch runs, loads
  // four ratios and selects the first. The stored ratio is selected further down, after the list
  // exists.
  e_baseXChange(this);
  ud_height->SetPosition(b.height);
  e_heightChange(this);
  SelectItem(rg_size, b.size);
  // The stored ratio is shown as stored, also on the short list; only the
  // user's click writes a ratio.
  SelectRatio(b.ratio);
  SelectItem(rg_dsc_ean, b.ean_text);
  SelectItem(rg_dsc_39, b.code_text);
  SelectItem(rg_rotation, b.orientation);
  SelectItem(rg_layer, b.layer);
  LoadColor(ink_, b.ink_color);
  LoadColor(paper_, b.paper_color);
}

// Setting the item can raise the group's click event. While the flag is up, rg_ratioClick returns
// at once and the stored ratio stays as it was. The flag is lowered on the way out, so a caller
// that raised it for its own list changes has to be done with them before calling this.
void Td_barcode::SelectRatio(int index) {
  selecting_ratio_ = true;
  SelectItem(rg_ratio, index);
  selecting_ratio_ = false;
}

// Testing the Tag together with the width makes the rebuild happen on a crossing and not on each
// change. Going from 25 to 19 loads the short list and shows 2.0 without storing it. Going back to
// 20 loads the long list and selects the ratio still held in barcode_exchange, for example index
// 7, which is 2.7.
void Td_barcode::e_baseXChange(TObject*) {
  const int width = ud_baseX->Position();
  if (width >= kLongRatioWidth && rg_ratio->Tag() == 0) {
    rg_ratio->SetTag(1);
    selecting_ratio_ = true;
    rg_ratio->Items()->Clear();
    for (const char* r : kLongRatios) rg_ratio->Items()->Add(W(r));
    rg_ratio->SetColumns(2);
    selecting_ratio_ = false;
    SelectRatio(barcode_exchange.ratio);
  } else if (width < kLongRatioWidth && rg_ratio->Tag() == 1) {
    rg_ratio->SetTag(0);
    // Raised around the clearing as well, because emptying the list may disturb the selection and
    // be taken for a click.
    selecting_ratio_ = true;
    rg_ratio->Items()->Clear();
    for (const char* r : kShortRatios) rg_ratio->Items()->Add(W(r));
    rg_ratio->SetColumns(1);
    selecting_ratio_ = false;
    SelectRatio(0);
  }
}

// At 6 both groups fall back to their first item, no description, and are locked. Raising the
// height to 7 unlocks them but does not bring back the earlier choice.
void Td_barcode::e_heightChange(TObject*) {
  if (ud_height->Position() >= kDescriptionHeight) {
    rg_dsc_ean->SetEnabled(true);
    rg_dsc_39->SetEnabled(true);
  } else {
    rg_dsc_ean->SetItemIndex(0);
    rg_dsc_39->SetItemIndex(0);
    rg_dsc_ean->SetEnabled(false);
    rg_dsc_39->SetEnabled(false);
  }
}

void Td_barcode::rg_ratioClick(TObject*) {
  // An index of -1 means that nothing is selected; without this test the cast to a byte would
  // store it as 255.
  if (selecting_ratio_ || rg_ratio->ItemIndex() < 0) return;
  barcode_exchange.ratio = static_cast<unsigned char>(rg_ratio->ItemIndex());
}

void Td_barcode::b_okClick(TObject*) {
  // Runs before anything is read, so that the edit still holding the focus gets its exit step and
  // the values below are taken after it.
  ApplyFocusedExit();
  Barcode& b = barcode_exchange;
  b.x1 = ReadPosition(e_x);
  b.y1 = ReadPosition(e_y);
  b.height = static_cast<unsigned char>(ud_height->Position());
  b.module = static_cast<unsigned char>(ud_baseX->Position());
  b.size = static_cast<unsigned char>(rg_size->ItemIndex());
  b.ratio = static_cast<unsigned char>(rg_ratio->ItemIndex());
  b.ean_text = static_cast<unsigned char>(rg_dsc_ean->ItemIndex());
  b.code_text = static_cast<unsigned char>(rg_dsc_39->ItemIndex());
  b.orientation = static_cast<unsigned char>(rg_rotation->ItemIndex());
  b.layer = static_cast<unsigned char>(rg_layer->ItemIndex());
  b.ink_color = StoredColor(ink_);
  b.paper_color = StoredColor(paper_);
}

void Td_barcode::e_xExit(TObject*) { LeavePosition(e_x, barcode_exchange.x1); }
void Td_barcode::e_yExit(TObject*) { LeavePosition(e_y, barcode_exchange.y1); }
void Td_barcode::e_heightExit(TObject*) { ud_height->Normalize(); }
void Td_barcode::e_baseXExit(TObject*) { ud_baseX->Normalize(); }
void Td_barcode::b_inkClick(TObject*) { PickColor(ink_); }
void Td_barcode::b_paperClick(TObject*) { PickColor(paper_); }
