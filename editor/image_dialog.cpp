/*
 * Edits a picture element held in image_exchange and previews its bitmap. FormShow fills the
 * controls and keeps a reference to the picture the element came with. Loading, clearing and the
 * size box then change image_exchange straight away, while the rectangle, size flag and layer are
 * read from the controls in b_okClick. b_cancelClick puts the kept picture back. Ticking or
 * unticking the size box in code also runs cb_originalClick, so the order of such calls decides
 * whether the end point is recalculated.
 */
#include "editor/image_dialog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "labeldoc/dib.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/canvas.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/shape_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/system/files.h"

Td_image* d_image = nullptr;

namespace {
constexpr const char* kModule = "QXEDYTOR_DIMAGE";

UnicodeString Loc(const char* id, const char* polish) { return TMLgTools::GetString(kModule, id, 0, W(polish)); }
}  // namespace

Td_image::Td_image(TComponent* owner)
    : TElementDialog(owner, "d_image", kModule, "Obrazek", 391, 228, TPoint(216, 181), TPoint(302, 181),
                     TPoint(8, 260), TPoint(96, 260)) {
  // Components created with the form as owner are freed along with it, so the raw pointers here
  // need no delete.
  Bevel3 = new TBevel(this);
  Bevel3->SetName("Bevel3");
  Bevel3->SetParent(this);
  Bevel3->SetBounds(10, 10, 164, 164);
  preview = new TPaintBox(this);
  preview->SetName("preview");
  preview->SetParent(this);
  preview->SetBounds(12, 12, 160, 160);
  preview->OnPaint = Bind(this, &Td_image::previewPaint);

  Label1 = AddLabel("Label1", 186, 27, "Początek:");
  Label2 = AddLabel("Label2", 200, 49, "Koniec:");
  Label3 = AddLabel("Label3", 259, 7, "X");
  Label4 = AddLabel("Label4", 335, 7, "Y");
  // Created in the order of the tab stops.
  e_xp = AddPositionEdit("e_xp", 251, 22, Bind(this, &Td_image::e_xpExit));
  e_yp = AddPositionEdit("e_yp", 326, 22, Bind(this, &Td_image::e_ypExit));
  e_xk = AddPositionEdit("e_xk", 250, 50, Bind(this, &Td_image::e_xkExit));
  e_yk = AddPositionEdit("e_yk", 326, 50, Bind(this, &Td_image::e_ykExit));
  Label6 = AddLabel("Label6", 282, 27, "mm");
  Label8 = AddLabel("Label8", 358, 27, "mm");
  Label7 = AddLabel("Label7", 282, 50, "mm");
  Label9 = AddLabel("Label9", 358, 50, "mm");
  // The position in this list is what b_okClick stores as the layer: 0 for "górna", 1 for "dolna".
  // Reordering the items would change the meaning of stored labels.
  rg_layer = AddRadioGroup("rg_layer", 186, 101, 80, 73, " Warstwa:  ", {"górna", "dolna"}, 1);
  // The two bitmap buttons differ only in name, height on the form, caption and handler; left edge
  // and size are fixed here.
  auto button = [this](const char* name, int top, const char* caption, TNotifyEvent on_click) {
    auto* b = new TButton(this);
    b->SetName(name);
    b->SetParent(this);
    b->SetBounds(272, top, 110, 30);
    b->SetCaption(W(caption));
    b->OnClick = on_click;
    return b;
  };
  b_loadfile = button("b_loadfile", 109, "Ładuj bitmapę", Bind(this, &Td_image::b_loadfileClick));
  cb_original = AddCheckBox("cb_original", 186, 78, 141, 17, "Rozmiar oryginalny");
  cb_original->OnClick = Bind(this, &Td_image::cb_originalClick);
  b_clearfile = button("b_clearfile", 145, "Kasuj bitmapę", Bind(this, &Td_image::b_clearfileClick));

  OpenFile = new TOpenDialog(this);
  OpenFile->SetName("OpenFile");
  OpenFile->SetDefaultExt(W("bmp"));
  OpenFile->SetFilter(W("bitmapy|*.bmp|wszystkie pliki|*.*"));
  OpenFile->SetTitle(W("Otwórz etykietę"));
  // ofNoChangeDir keeps browsing for a bitmap from changing the program's current directory, on
  // which relative paths elsewhere depend.
  OpenFile->SetOptions(TOpenOptions{ofNoChangeDir, ofPathMustExist, ofFileMustExist, ofNoTestFileCreate,
                                    ofNoNetworkButton});

  b_ok->OnClick = Bind(this, &Td_image::b_okClick);
  b_cancel->OnClick = Bind(this, &Td_image::b_cancelClick);
  OnCreate = Bind(this, &Td_image::FormCreate);
  OnShow = Bind(this, &Td_image::FormShow);

  DoCreate();
  Localise({{nullptr, "Caption"},      {"Label1", "Caption"},     {"Label2", "Caption"},    {"Label3", "Caption"},
            {"Label4", "Caption"},     {"Label6", "Caption"},     {"Label7", "Caption"},    {"Label8", "Caption"},
            {"Label9", "Caption"},     {"b_ok", "Caption"},       {"b_cancel", "Caption"},  {"cb_original", "Caption"},
            {"rg_layer", "Caption"},   {"rg_layer", "Items"},     {"b_loadfile", "Caption"}, {"b_clearfile", "Caption"}});
  // The file dialog's texts aren't in the list given to Localise, so they are fetched one by one,
  // each with the text set above as its fallback.
  OpenFile->SetDefaultExt(TMLgTools::GetString(kModule, "OpenFileDefaultE", 0, OpenFile->DefaultExt()));
  OpenFile->SetFilter(TMLgTools::GetString(kModule, "OpenFileFilter", 0, OpenFile->Filter()));
  OpenFile->SetTitle(TMLgTools::GetString(kModule, "OpenFileTitle", 0, OpenFile->Title()));
}

void Td_image::FormCreate(TObject*) { LoadGlyphs(); }

// At the picture's own size the end point follows from the start point, so there is nothing to
// type and the row is hidden. The hidden edits still hold values that b_okClick reads.
void Td_image::ShowEndRow(bool visible) {
  for (TControl* c : {static_cast<TControl*>(Label2), static_cast<TControl*>(e_xk), static_cast<TControl*>(e_yk),
                      static_cast<TControl*>(Label7), static_cast<TControl*>(Label9)})
    c->SetVisible(visible);
}

void Td_image::FormShow(TObject*) {
  const Image& im = image_exchange;
  // Only a reference is kept, not a copy; it also keeps the picture alive if LoadBitmapA releases
  // it from image_exchange.
  shown_ = im.picture;
  ShowPosition(e_xp, im.x1);
  ShowPosition(e_yp, im.y1);
  ShowPosition(e_xk, im.x2);
  ShowPosition(e_yk, im.y2);
  // Both tests are needed: b_clearfileClick sets the flag but leaves the picture in place.
  if (im.no_picture || !im.picture) {
    // Check mark and end row stay as the last showing left them.
    cb_original->SetEnabled(false);
  } else {
    cb_original->SetEnabled(true);
    // Showing sets the box to the element's state without the size rule:
    // a stretched picture keeps the rectangle the user gave it.
    const bool natural = im.natural == 1;
    // While this is set, cb_originalClick returns at once. Without it, a stretched picture 80 mm
    // wide could be cut back to its natural width just by opening the dialog.
    showing_ = true;
    cb_original->SetChecked(natural);
    showing_ = false;
    ShowEndRow(!natural);
  }
  SelectItem(rg_layer, im.layer);
  preview->Invalidate();
}

bool Td_image::LoadBitmapA(const char* file_name) {
  Image& im = image_exchange;
  // The old picture goes before the file is even opened, so every failing return below leaves the
  // same state: flag set, no picture.
  im.no_picture = 1;
  im.ReleasePicture();
  // The picture is already released here, so the click handler this may run finds none and leaves
  // the rectangle alone. The box being off also lets b_loadfileClick tick it as a real change.
  cb_original->SetChecked(false);
  if (!file_name || !*file_name) return false;
  std::FILE* f = std::fopen(ToKernelPath(AnsiString(file_name)).c_str(), "rb");
  if (!f) return false;
  // The same checks as a picture read from a label file: the stated size
  // must be there in the file, and the header, colour table and rows must
  // fit in what was read. Only the stated bytes are taken.
  labelfile::DibPtr dib = labelfile::Dib::Read(f);
  // Closed before the result is judged, so refused files are closed too.
  std::fclose(f);
  // Nor a compressed picture larger than the label's reader allows.
  if (!dib || !labelfile::PictureAllowance(image_allowance).Admit(dib.get())) return false;
  im.SetPicture(std::move(dib));
  return true;
}

void Td_image::b_loadfileClick(TObject*) {
  if (!OpenFile->Execute()) return;
  const AnsiString name = WideToAnsi(OpenFile->FileName());
  if (LoadBitmapA(name.c_str())) {
    cb_original->SetEnabled(true);
    // Since LoadBitmapA left the box unticked, this is a change and runs cb_originalClick, which
    // works out the end point from the new picture. It must therefore follow a successful load.
    cb_original->SetChecked(true);
  } else {
    Application->MessageBox(Loc("ApplicatMessageBWideStri", "Nie mogę załadować bitmapy."),
                            Loc("ApplicatMessageBWideStri_00001", "Błąd"), MB_OK | MB_ICONERROR);
    cb_original->SetChecked(false);
    cb_original->SetEnabled(false);
  }
  preview->Invalidate();
}

void Td_image::cb_originalClick(TObject*) {
  Image& im = image_exchange;
  if (showing_ || !im.picture) return;
  // Example with a start of 10 and a natural width of 25.4: ticked gives an end of 10 + 25 = 35,
  // unticked 36. The fraction is dropped, not rounded.
  const int extra = cb_original->Checked() ? 0 : 1;
  im.x2 = static_cast<std::int16_t>(im.x1 + static_cast<int>(std::trunc(im.natural_width)) + extra);
  im.y2 = static_cast<std::int16_t>(im.y1 + static_cast<int>(std::trunc(im.natural_height)) + extra);
  ShowEndRow(extra == 1);
  // The edits have to follow, visible or not: b_okClick takes the end point from them and would
  // otherwise put the old one back.
  ShowPosition(e_xk, im.x2);
  ShowPosition(e_yk, im.y2);
}

void Td_image::b_clearfileClick(TObject*) {
  // The picture stays with the work element; it is simply not drawn or
  // stored any more.
  image_exchange.no_picture = 1;
  cb_original->SetEnabled(false);
  // The picture is still held, so unticking a ticked box runs cb_originalClick: the end point
  // becomes start + size + 1 and the end row reappears.
  cb_original->SetChecked(false);
  preview->Invalidate();
}

void Td_image::previewPaint(TObject*) {
  TCanvas* c = preview->Canvas();
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetColor(clBlack);
  c->Pen()->SetWidth(1);
  const Image& im = image_exchange;
  // With nothing to show, a crossed-out square takes the picture's place, so an empty element can
  // be told from a white bitmap.
  if (im.no_picture || !im.picture) {
    c->Brush()->SetColor(clBlack);
    c->Brush()->SetStyle(bsDiagCross);
    c->Rectangle(0, 0, kPreviewSize, kPreviewSize);
    return;
  }
  // A compressed picture is unpacked once, not at every paint.
  const labelfile::DibPtr shown = im.picture->Unpacked();
  // Refers into the picture held by `shown`, which must therefore live until the drawing call
  // below is done.
  const labelfile::Dib& dib = *shown;
  // A picture stored top-down shows upright at its absolute height.
  const int height = static_cast<int>(std::abs(static_cast<long long>(dib.Height())));
  int w = static_cast<std::uint16_t>(dib.Width());
  int h = static_cast<std::uint16_t>(height);
  // Both sides are halved together, which keeps the proportions apart from rounding: 400 x 300
  // becomes 200 x 150, then 100 x 75. Smaller pictures are never enlarged.
  while (w > kPreviewSize || h > kPreviewSize) {
    w /= 2;
    h /= 2;
  }
  // The source is the whole picture and only the target is reduced. The block starts with the
  // bitmap header and colour table, which is why it can serve as the BITMAPINFO.
  StretchDIBits(c->Handle(), 0, 0, w, h, 0, 0, dib.Width(), height, dib.Bits(),
                reinterpret_cast<const BITMAPINFO*>(dib.block().data()), DIB_RGB_COLORS, SRCCOPY, dib.block().size(),
                dib.BitsSize());
}

void Td_image::b_okClick(TObject*) {
  ApplyFocusedExit();
  Image& im = image_exchange;
  // All four values come from the edits, the hidden end row included, which is why
  // cb_originalClick keeps those edits up to date.
  im.x1 = ReadPosition(e_xp);
  im.x2 = ReadPosition(e_xk);
  im.y1 = ReadPosition(e_yp);
  im.y2 = ReadPosition(e_yk);
  im.natural = cb_original->Checked() ? 1 : 0;
  im.layer = static_cast<unsigned char>(rg_layer->ItemIndex());
  // The earlier picture is no longer needed once the new state is accepted; holding on would keep
  // its memory until the next showing.
  shown_.reset();
}

void Td_image::b_cancelClick(TObject*) {
  // A picture loaded in this showing goes with the work element's next
  // use; the element on the label still holds its own.
  image_exchange.picture = shown_;
  shown_.reset();
}

void Td_image::e_xpExit(TObject*) { LeavePosition(e_xp, image_exchange.x1); }
void Td_image::e_ypExit(TObject*) { LeavePosition(e_yp, image_exchange.y1); }
void Td_image::e_xkExit(TObject*) { LeavePosition(e_xk, image_exchange.x2); }
void Td_image::e_ykExit(TObject*) { LeavePosition(e_yk, image_exchange.y2); }
