/*
 * Edits the print page layout: paper, orientation, margins, gaps, label size and option flags,
 * with a scaled preview of how many labels fit on the sheet. FormShow loads the controls from
 * pagelayout_exchange, which must be filled before the dialog is shown. Each number goes straight
 * into that structure when its edit is left or Enter is pressed, while the option boxes are
 * gathered on OK. paper_cx and paper_cy hold the chosen paper before it is turned; DrawPreview
 * derives the sheet, the scale and the label counts from them at each painting.
 */
#include "editor/page_layout_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "editor/label_dialog.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/graphics.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/shape_controls.h"
#include "platform/gui/std_controls.h"

labelfile::PageLayout pagelayout_exchange = labelfile::PageLayout::NewLabel();
// The label size this dialog shows and draws. It is separate from label_exchange, which
// b_labelsizeClick uses to talk to the label size dialog, so cancelling there leaves this one
// untouched.
TLabelExchange2 label_exchange2;
Td_pagelayout* d_pagelayout = nullptr;

namespace {

// Limits in millimetres for a user-defined paper; both MakeShowable and the exit handlers of the
// size edits hold to them.
constexpr int kMinPaper = 10;
constexpr int kMaxPaperWidth = 914;
constexpr int kMaxPaperHeight = 1189;

UnicodeString SizeText(int mm) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%u mm", static_cast<unsigned>(mm));
  return AnsiToWide(buf);
}

// The picture behind the placement edits: a sheet corner with four labels.
std::unique_ptr<TBitmap> PlacementPicture(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(w, h);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(TRect(0, 0, w, h));
  c->Pen()->SetColor(clBlack);
  c->Brush()->SetColor(clWhite);
  c->Rectangle(0, 0, w, h);
  c->Brush()->SetColor(static_cast<TColor>(0xE0E0E0));
  // What is left after the margins and one gap is shared by two labels each way. For the 230 by
  // 118 picture a label is 85 by 34: columns start at 40 and 137, rows at 30 and 74, and the last
  // label ends at 222, 108, inside the frame.
  const int lw = (w - 60) / 2, lh = (h - 50) / 2;
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 2; ++k) c->Rectangle(40 + k * (lw + 12), 30 + r * (lh + 10), 40 + k * (lw + 12) + lw, 30 + r * (lh + 10) + lh);
  return b;
}

}  // namespace

Td_pagelayout::Td_pagelayout(TComponent* owner)
    : TElementDialog(owner, "d_pagelayout", "QXEDYTOR_dlayout", "Układ strony wydruku", 631, 395, TPoint(456, 347),
                     TPoint(542, 347), TPoint(456, 420), TPoint(542, 420)) {
  // Builds a number edit with its hint and binds both ways of entering a value: on_exit when the
  // focus leaves, and EditKeyDown for Enter, which runs that same handler.
  auto hinted = [this](const char* name, int left, int top, int width, int digits, const char* hint,
                       void (Td_pagelayout::*on_exit)(TObject*)) {
    TEdit* e = AddEdit(name, left, top, width, 22, digits, "0");
    e->SetHint(A(hint));
    e->SetShowHint(true);
    e->OnExit = Bind(this, on_exit);
    e->OnKeyDown = Bind(this, &Td_pagelayout::EditKeyDown);
    return e;
  };
  Bevel3 = new TBevel(this);
  Bevel3->SetName("Bevel3");
  Bevel3->SetParent(this);
  Bevel3->SetBounds(6, 6, kPreviewSize + 4, kPreviewSize + 4);
  preview = new TPaintBox(this);
  preview->SetName("preview");
  preview->SetParent(this);
  preview->SetBounds(8, 8, kPreviewSize, kPreviewSize);
  preview->OnPaint = Bind(this, &Td_pagelayout::previewPaint);

  Label1 = AddLabel("Label1", 290, 12, "Format:");
  cb_pagesize = AddDropDownList("cb_pagesize", 360, 8, 190, 22);
  cb_pagesize->OnChange = Bind(this, &Td_pagelayout::cb_pagesizeChange);
  Label2 = AddLabel("Label2", 290, 42, "Szerokość:");
  e_paper_width = hinted("e_paper_width", 372, 38, 40, 3, "zakres [0, 914] - format A0+",
                         &Td_pagelayout::e_paper_widthExit);
  Label9 = AddLabel("Label9", 416, 42, "mm");
  Label3 = AddLabel("Label3", 290, 68, "Wysokość:");
  e_paper_height = hinted("e_paper_height", 372, 64, 40, 4, "zakres [0, 1189] - format A0+",
                          &Td_pagelayout::e_paper_heightExit);
  Label10 = AddLabel("Label10", 416, 68, "mm");
  rg_orientation = AddRadioGroup("rg_orientation", 460, 36, 160, 56, " orientacja: ", {"Pionowa", "Pozioma"}, 0);
  rg_orientation->OnClick = Bind(this, &Td_pagelayout::rg_orientationClick);

  Label7 = AddLabel("Label7", 290, 100, "Martwy margines:");
  Label4 = AddLabel("Label4", 300, 122, "- w poziomie");
  e_dead_x = hinted("e_dead_x", 400, 118, 40, 4, "zakres [-125, 125]", &Td_pagelayout::e_dead_xExit);
  Label11 = AddLabel("Label11", 444, 122, "mm");
  Label6 = AddLabel("Label6", 300, 146, "- w pionie");
  e_dead_y = hinted("e_dead_y", 400, 142, 40, 4, "zakres [-125, 125]", &Td_pagelayout::e_dead_yExit);
  Label12 = AddLabel("Label12", 444, 146, "mm");

  Label8 = AddLabel("Label8", 290, 174, "Rozmieszczenie na kartce, taśmie i szer. głowicy:");
  bk_preview = new TImage(this);
  bk_preview->SetName("bk_preview");
  bk_preview->SetParent(this);
  bk_preview->SetBounds(290, 194, 230, 118);
  bk_preview->SetTransparent(true);
  // Assign takes over the contents, so the temporary bitmap may be freed at the end of this
  // statement.
  bk_preview->Picture()->Bitmap()->Assign(PlacementPicture(230, 118).get());
  e_from_top = hinted("e_from_top", 340, 198, 34, 3, "zakres [0, 255]", &Td_pagelayout::e_from_topExit);
  Label13 = AddLabel("Label13", 378, 202, "mm");
  e_from_left = hinted("e_from_left", 294, 250, 34, 3, "zakres [0, 255]", &Td_pagelayout::e_from_leftExit);
  Label14 = AddLabel("Label14", 294, 274, "mm");
  e_between_x = hinted("e_between_x", 400, 230, 34, 3, "zakres [0, 255]", &Td_pagelayout::e_between_xExit);
  Label15 = AddLabel("Label15", 438, 234, "mm");
  e_between_y = hinted("e_between_y", 340, 284, 34, 3, "zakres [0, 255]", &Td_pagelayout::e_between_yExit);
  Label16 = AddLabel("Label16", 378, 288, "mm");
  e_head_size = hinted("e_head_size", 540, 210, 34, 3, "zakres [0, 255]", &Td_pagelayout::e_head_sizeExit);
  Label20 = AddLabel("Label20", 578, 214, "mm");
  e_between_l = hinted("e_between_l", 540, 260, 34, 3, "zakres [0, 255]", &Td_pagelayout::e_between_lExit);
  Label21 = AddLabel("Label21", 578, 264, "mm");
  // These unit labels lie on the placement picture, so they are painted opaque in the white of its
  // sheet.
  for (TLabel* l : {Label13, Label14, Label15, Label16}) {
    l->SetTransparent(false);
    l->SetColor(clWhite);
  }

  Label19 = AddLabel("Label19", 8, 284, "Rozmiar etykiety:");
  Label17 = AddLabel("Label17", 16, 306, "- poziomy");
  l_label_cx = AddLabel("l_label_cx", 96, 306, "mm");
  Label18 = AddLabel("Label18", 16, 328, "- pionowy");
  l_label_cy = AddLabel("l_label_cy", 96, 328, "mm");
  b_labelsize = new TButton(this);
  b_labelsize->SetName("b_labelsize");
  b_labelsize->SetParent(this);
  b_labelsize->SetBounds(8, 352, 170, 30);
  b_labelsize->SetCaption(A("Zmien rozmiar etykiety"));
  b_labelsize->OnClick = Bind(this, &Td_pagelayout::b_labelsizeClick);

  GroupBox = new TGroupBox(this);
  GroupBox->SetName("GroupBox");
  GroupBox->SetParent(this);
  GroupBox->SetBounds(290, 318, 150, 70);
  GroupBox->SetCaption(A("  Opcje specjalne: "));
  cb_opcja1 = AddCheckBox("cb_opcja1", 300, 340, 60, 17, "1.");
  cb_opcja2 = AddCheckBox("cb_opcja2", 370, 340, 60, 17, "2.");
  cb_opcja3 = AddCheckBox("cb_opcja3", 300, 362, 60, 17, "3.");
  cb_opcja4 = AddCheckBox("cb_opcja4", 370, 362, 60, 17, "4.");
  for (TCheckBox* b : {cb_opcja1, cb_opcja2, cb_opcja3, cb_opcja4}) b->SetAlignment(taLeftJustify);

  b_ok->OnClick = Bind(this, &Td_pagelayout::b_okClick);
  OnCreate = Bind(this, &Td_pagelayout::FormCreate);
  OnShow = Bind(this, &Td_pagelayout::FormShow);

  // FormCreate fills the paper list from here, so the combo box must exist and OnCreate be bound
  // beforehand.
  DoCreate();
  Localise({{nullptr, "Caption"},      {"Label1", "Caption"},   {"Label2", "Caption"},    {"Label3", "Caption"},
            {"Label4", "Caption"},     {"Label6", "Caption"},   {"Label7", "Caption"},    {"Label8", "Caption"},
            {"Label9", "Caption"},     {"Label10", "Caption"},  {"Label11", "Caption"},   {"Label12", "Caption"},
            {"Label13", "Caption"},    {"Label14", "Caption"},  {"Label15", "Caption"},   {"Label16", "Caption"},
            {"Label17", "Caption"},    {"Label18", "Caption"},  {"Label19", "Caption"},   {"Label20", "Caption"},
            {"Label21", "Caption"},    {"b_ok", "Caption"},     {"b_cancel", "Caption"},  {"GroupBox", "Caption"},
            {"b_labelsize", "Caption"}, {"rg_orientation", "Caption"}, {"rg_orientation", "Items"}});
  // Identifiers that come twice take a running number.
  const AnsiString& m = Module();
  // The caption set above serves as the fallback text; the hints below are handled the same way.
  l_label_cx->SetCaption(TMLgTools::GetString(m, "l_label_Caption", 0, l_label_cx->Caption()));
  l_label_cy->SetCaption(TMLgTools::GetString(m, "l_label_Caption_00001", 0, l_label_cy->Caption()));
  struct HintId {
    TEdit* edit;
    const char* id;
  };
  for (const HintId& h : {HintId{e_paper_width, "e_paper_Hint"}, HintId{e_paper_height, "e_paper_Hint_00001"},
                          HintId{e_from_top, "e_from_tHint"}, HintId{e_from_left, "e_from_lHint"},
                          HintId{e_dead_x, "e_dead_xHint"}, HintId{e_dead_y, "e_dead_yHint"},
                          HintId{e_head_size, "e_head_sHint"}, HintId{e_between_y, "e_betweeHint"},
                          HintId{e_between_x, "e_betweeHint_00001"}, HintId{e_between_l, "e_betweeHint_00002"}})
    h.edit->SetHint(TMLgTools::GetString(m, h.id, 0, h.edit->Hint()));
}

void Td_pagelayout::FormCreate(TObject*) {
  LoadGlyphs();
  cb_pagesize->Items()->Clear();
  // The list keeps the order of kPaperTable with the user's paper appended last, because the item
  // index is stored as the paper number and used to look the size up in the table.
  for (const labelfile::PaperSize& p : labelfile::kPaperTable) cb_pagesize->Items()->Add(A(p.name));
  cb_pagesize->Items()->Add(TMLgTools::GetString(Module(), "mCreacb_pagesItemsAppend", 0, W("Użytkownika")));
}

// Brings a layout into the range the controls can show, before any of them is filled. A paper
// number beyond the list becomes the user's paper, and a user size of 5 by 2000 mm becomes 10 by
// 1189.
void Td_pagelayout::MakeShowable(labelfile::PageLayout& p) {
  p.paper = std::min<std::uint8_t>(p.paper, kUserPaper);
  p.user_width = static_cast<std::uint16_t>(std::clamp<int>(p.user_width, kMinPaper, kMaxPaperWidth));
  p.user_height = static_cast<std::uint16_t>(std::clamp<int>(p.user_height, kMinPaper, kMaxPaperHeight));
}

void Td_pagelayout::FormShow(TObject*) {
  labelfile::PageLayout& p = pagelayout_exchange;
  MakeShowable(p);
  cb_pagesize->SetItemIndex(p.paper);
  // Selecting an item from code does not raise OnChange, so the handler is called directly to set
  // the paper size, the size edits and the orientation.
  cb_pagesizeChange(this);
  ShowPosition(e_dead_x, p.dead_x);
  ShowPosition(e_dead_y, p.dead_y);
  ShowPosition(e_head_size, p.head_width);
  ShowPosition(e_between_l, p.tape_gap);
  ShowPosition(e_from_left, p.left);
  ShowPosition(e_from_top, p.top);
  ShowPosition(e_between_x, p.gap_x);
  ShowPosition(e_between_y, p.gap_y);
  e_paper_width->SetEnabled(p.paper == kUserPaper);
  e_paper_height->SetEnabled(p.paper == kUserPaper);
  ShowLabelSize();
  // The boxes run against the bits: box 4 is bit 0 and box 1 is bit 3, so options 9 ticks boxes 4
  // and 1. b_okClick packs them in the same order.
  cb_opcja4->SetChecked(p.options & 1);
  cb_opcja3->SetChecked(p.options & 2);
  cb_opcja2->SetChecked(p.options & 4);
  cb_opcja1->SetChecked(p.options & 8);
}

void Td_pagelayout::ShowLabelSize() {
  l_label_cx->SetCaption(SizeText(label_exchange2.width));
  l_label_cy->SetCaption(SizeText(label_exchange2.height));
}

// Makes the selected paper current: takes its size from the table or from the user's own numbers,
// shows it, and opens the size edits for the user's paper alone.
void Td_pagelayout::cb_pagesizeChange(TObject*) {
  labelfile::PageLayout& p = pagelayout_exchange;
  const int index = std::clamp(cb_pagesize->ItemIndex(), 0, static_cast<int>(kUserPaper));
  const bool user = index == kUserPaper;
  if (user) {
    // The user's size has its own fields, which choosing a table paper does not overwrite, so it
    // comes back when the user's paper is selected again.
    paper_cx = p.user_width;
    paper_cy = p.user_height;
  } else {
    paper_cx = static_cast<std::uint16_t>(labelfile::kPaperTable[index].width_mm);
    paper_cy = static_cast<std::uint16_t>(labelfile::kPaperTable[index].height_mm);
  }
  ShowPosition(e_paper_width, paper_cx);
  ShowPosition(e_paper_height, paper_cy);
  e_paper_width->SetEnabled(user);
  e_paper_height->SetEnabled(user);
  rg_orientation->SetEnabled(true);
  SelectItem(rg_orientation, p.orientation);
  // Read back from the group, so that the stored orientation is the one shown.
  p.orientation = static_cast<std::uint8_t>(rg_orientation->ItemIndex());
  p.paper = static_cast<std::uint8_t>(index);
  preview->Invalidate();
}

void Td_pagelayout::rg_orientationClick(TObject*) {
  // With nothing selected the index is -1, which would become 255 in a byte; it counts as 0,
  // portrait.
  pagelayout_exchange.orientation = static_cast<std::uint8_t>(std::max(rg_orientation->ItemIndex(), 0));
  preview->Invalidate();
}

// Reads the edit, holds the number between low and high, and writes the result back so that the
// user sees what was stored. With limits 0 and 255 an entry of 300 becomes 255. The callers choose
// limits that fit the field they store to, so their narrowing casts lose nothing.
int Td_pagelayout::LeaveNumber(TEdit* edit, int digits, int low, int high) {
  edit->SelectAll();
  const int v = std::clamp<int>(ReadPositionText(edit->GetText(), digits), low, high);
  ShowPosition(edit, v);
  return v;
}

// The paper size is read signed, so that a negative entry is below the
// smallest size rather than a huge one.
void Td_pagelayout::e_paper_widthExit(TObject*) {
  paper_cx = static_cast<std::uint16_t>(LeaveNumber(e_paper_width, 4, kMinPaper, kMaxPaperWidth));
  // The edit is enabled for the user's paper alone, so the entry belongs to the user's size as
  // well as to the current paper.
  pagelayout_exchange.user_width = paper_cx;
  preview->Invalidate();
}
void Td_pagelayout::e_paper_heightExit(TObject*) {
  paper_cy = static_cast<std::uint16_t>(LeaveNumber(e_paper_height, 4, kMinPaper, kMaxPaperHeight));
  pagelayout_exchange.user_height = paper_cy;
  preview->Invalidate();
}
void Td_pagelayout::e_dead_xExit(TObject*) {
  // No repaint here: DrawPreview does not use the dead margins, nor the head width and tape gap
  // further down.
  pagelayout_exchange.dead_x = static_cast<std::int8_t>(LeaveNumber(e_dead_x, 4, -125, 125));
}
void Td_pagelayout::e_dead_yExit(TObject*) {
  pagelayout_exchange.dead_y = static_cast<std::int8_t>(LeaveNumber(e_dead_y, 4, -125, 125));
}
void Td_pagelayout::e_from_leftExit(TObject*) {
  // The left margin shifts the labels and reduces the room for them, so the preview is painted
  // again; the top margin and the two sheet gaps do the same.
  pagelayout_exchange.left = static_cast<std::uint8_t>(LeaveNumber(e_from_left, 3, 0, 255));
  preview->Invalidate();
}
void Td_pagelayout::e_from_topExit(TObject*) {
  pagelayout_exchange.top = static_cast<std::uint8_t>(LeaveNumber(e_from_top, 3, 0, 255));
  preview->Invalidate();
}
void Td_pagelayout::e_between_xExit(TObject*) {
  pagelayout_exchange.gap_x = static_cast<std::uint8_t>(LeaveNumber(e_between_x, 3, 0, 255));
  preview->Invalidate();
}
void Td_pagelayout::e_between_yExit(TObject*) {
  pagelayout_exchange.gap_y = static_cast<std::uint8_t>(LeaveNumber(e_between_y, 3, 0, 255));
  preview->Invalidate();
}
void Td_pagelayout::e_head_sizeExit(TObject*) {
  pagelayout_exchange.head_width = static_cast<std::uint8_t>(LeaveNumber(e_head_size, 3, 0, 255));
}
void Td_pagelayout::e_between_lExit(TObject*) {
  pagelayout_exchange.tape_gap = static_cast<std::uint8_t>(LeaveNumber(e_between_l, 3, 0, 255));
}

void Td_pagelayout::EditKeyDown(TObject* sender, WORD& key, TShiftState) {
  if (key != VK_RETURN) return;
  // Enter applies the number without moving the focus. The handler runs again when the edit is
  // left, which does no harm because a number already within its limits stays as it is.
  if (auto* e = dynamic_cast<TEdit*>(sender); e && e->OnExit) e->OnExit(e);
}

void Td_pagelayout::b_labelsizeClick(TObject*) {
  // The label size dialog opens with its corner on the preview's, in screen coordinates.
  const TPoint at = preview->ClientToScreen(TPoint(0, 0));
  d_label->SetLeft(at.x);
  d_label->SetTop(at.y);
  // The label dialog works on label_exchange, so the current size is copied in before it opens and
  // copied out unless it was cancelled.
  label_exchange.width = label_exchange2.width;
  label_exchange.height = label_exchange2.height;
  if (d_label->ShowModal() == mrCancel) return;
  label_exchange2.width = label_exchange.width;
  label_exchange2.height = label_exchange.height;
  ShowLabelSize();
  preview->Invalidate();
}

void Td_pagelayout::previewPaint(TObject*) { DrawPreview(preview->Canvas()); }

void Td_pagelayout::DrawPreview(TCanvas* c) {
  const labelfile::PageLayout& p = pagelayout_exchange;
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetWidth(1);
  c->Pen()->SetColor(clBlack);
  c->Brush()->SetColor(clWhite);
  // The previous painting may have left the hatched brush on this canvas, and the sheet must be
  // filled solid.
  c->Brush()->SetStyle(bsSolid);
  // The paper is never below 10 mm, so the scale is always defined.
  const int cx = std::max<int>(paper_cx, kMinPaper), cy = std::max<int>(paper_cy, kMinPaper);
  // Orientation 1 turns the paper: 210 by 297 mm becomes a sheet 297 wide and 210 high. paper_cx
  // and paper_cy stay unturned, so switching back needs no other data.
  sheet_cx = static_cast<std::uint16_t>(p.orientation == 1 ? cy : cx);
  sheet_cy = static_cast<std::uint16_t>(p.orientation == 1 ? cx : cy);
  // The longer side fills the preview square and the shorter one follows at the same scale, so
  // proportions are kept. A square sheet takes the second branch and fills the whole area.
  if (sheet_cx > sheet_cy) {
    scale = static_cast<float>(static_cast<double>(kPreviewSize) / sheet_cx);
    c->Rectangle(0, 0, kPreviewSize, static_cast<int>(scale * sheet_cy));
  } else {
    scale = static_cast<float>(static_cast<double>(kPreviewSize) / sheet_cy);
    c->Rectangle(0, 0, static_cast<int>(scale * sheet_cx), kPreviewSize);
  }
  const int label_cx = std::max(label_exchange2.width, 0), label_cy = std::max(label_exchange2.height, 0);
  // A label of 0 mm with no gap would step nowhere: one millimetre at least.
  const int step_x = std::max(label_cx + p.gap_x, 1), step_y = std::max(label_cy + p.gap_y, 1);
  // Computed as signed int, so a margin wider than the sheet gives negative room instead of
  // wrapping round: a 10 mm sheet with a 20 mm margin has -10, which counts as no labels.
  const int room_x = sheet_cx - p.left, room_y = sheet_cy - p.top;
  // Whole steps of label plus gap that go into the room: a 210 mm sheet with a 5 mm margin, 50 mm
  // labels and a 2 mm gap gives 205 / 52 = 3. The cap at 255 keeps the count within its byte.
  labels_across = static_cast<std::uint8_t>(room_x > 0 ? std::min(room_x / step_x, 255) : 0);
  labels_down = static_cast<std::uint8_t>(room_y > 0 ? std::min(room_y / step_y, 255) : 0);
  // When not even one label fits, the preview area is crossed out corner to corner, and the loops
  // below draw nothing.
  if (labels_across == 0 || labels_down == 0) {
    c->MoveTo(0, 0);
    c->LineTo(kPreviewSize, kPreviewSize);
    c->MoveTo(0, kPreviewSize);
    c->LineTo(kPreviewSize, 0);
  }
  c->Brush()->SetColor(clBlack);
  c->Brush()->SetStyle(bsFDiagonal);
  labels_drawn = 0;
  // Both loops test kMaxDrawn, so tiny labels on a large sheet cannot make the painting slow;
  // labels_across and labels_down still hold the full counts.
  for (int r = 0; r < labels_down && labels_drawn < kMaxDrawn; ++r) {
    for (int k = 0; k < labels_across && labels_drawn < kMaxDrawn; ++k) {
      // Positions are kept in millimetres and each edge is scaled on its own, so rounding to
      // pixels does not add up along a row. With a 5 mm margin and a 52 mm step the third label
      // starts at 109 mm.
      const int x = p.left + k * step_x, y = p.top + r * step_y;
      c->Rectangle(static_cast<int>(scale * x), static_cast<int>(scale * y), static_cast<int>(scale * (x + label_cx)),
                   static_cast<int>(scale * (y + label_cy)));
      ++labels_drawn;
    }
  }
}

void Td_pagelayout::b_okClick(TObject*) {
  // A number typed in the focused edit counts as entered.
  ApplyFocusedExit();
  // The option boxes have no handler of their own, so this is where their state reaches the
  // layout. Boxes 4 and 2 ticked give 1 + 4 = 5, which FormShow unpacks to the same boxes.
  pagelayout_exchange.options = static_cast<std::uint8_t>((cb_opcja4->Checked() ? 1 : 0) | (cb_opcja3->Checked() ? 2 : 0) |
                                                          (cb_opcja2->Checked() ? 4 : 0) | (cb_opcja1->Checked() ? 8 : 0));
}
