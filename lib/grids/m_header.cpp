#include "lib/grids/m_header.h"

#include <algorithm>
#include <memory>

#include "lib/controls/wallpaper.h"
#include "lib/grids/m_grid_support.h"
#include "platform/gui/bitmap.h"
#include "platform/rtl/colors.h"
#include "platform/rtl/conversions.h"

TMHeader::TMHeader(TComponent* owner) : TMCustomHeader(owner) { Init(true); }

TMHeader* TMHeader::CreateParented(TWinControl* parent) {
  auto* h = new TMHeader(nullptr);
  h->section_border_color_ = 0;
  h->SetParent(parent);
  return h;
}

void TMHeader::Init(bool with_border_color) {
  hctrl_ = new THeaderControl(this);
  hctrl_->SetParent(this);
  hctrl_->OnSectionResize.Code = [this](THeaderControl* c, THeaderSection* s) { HCtrlSectionResize(c, s); };
  hctrl_->OnMouseMove.Code = [this](TObject* c, TShiftState sh, int x, int y) { HCtrlMouseMove(c, sh, x, y); };
  hctrl_->OnMouseDown.Code = [this](TObject* c, TMouseButton b, TShiftState sh, int x, int y) {
    HCtrlMouseDown(c, b, sh, x, y);
  };
  hctrl_->OnMouseUp.Code = [this](TObject* c, TMouseButton b, TShiftState sh, int x, int y) {
    HCtrlMouseUp(c, b, sh, x, y);
  };
  hctrl_->OnSectionDrag.Code = [this](TObject* c, THeaderSection* f, THeaderSection* t, bool& a) {
    HCtrlSectionDrag(c, f, t, a);
  };
  hctrl_->OnSectionEndDrag.Code = [this](TObject* c) { HCtrlSectionEndDrag(c); };
  hctrl_->OnSectionTrack.Code = [this](THeaderControl* c, THeaderSection* s, int w, TSectionTrackState st) {
    HCtrlSectionTrack(c, s, w, st);
  };
  hctrl_->OnDrawSection.Code = [this](THeaderControl* c, THeaderSection* s, const TRect& r, bool p) {
    HCtrlDrawSection(c, s, r, p);
  };
  hctrl_->SetParentFont(true);
  saved_font_change_ = hctrl_->OnFontChange;
  hctrl_->OnFontChange.Code = [this](TObject* s) { HCtrlFontChange(s); };
  hctrl_->SetAlign(alNone);
  SetAlign(alTop);
  SetParentColor(false);
  SetColor(clBtnFace);
  if (with_border_color) section_border_color_ = MakeSectionBorderColor(clBtnFace, -25);
  // What runs once the object is whole: the first full redraw and the
  // bounds that follow from it.
  SectionChanged(-1);
  SetBounds(Left(), Top(), Width(), Height());
}

TMHeader::~TMHeader() {
  Destroying();
  SetWallpaper(nullptr);
  // Slaves go while the header is whole, so nothing they do on leaving
  // reaches a part already gone.
  ReleaseLocalSlave();
  FreeAllSlaves();
  if (hctrl_) {
    THeaderControl* c = hctrl_;
    hctrl_ = nullptr;
    c->OnFontChange.Clear();
    c->OnSectionResize.Clear();
    c->OnMouseMove.Clear();
    c->OnMouseDown.Clear();
    c->OnMouseUp.Clear();
    c->OnSectionDrag.Clear();
    c->OnSectionEndDrag.Clear();
    c->OnSectionTrack.Clear();
    c->OnDrawSection.Clear();
    delete c;
  }
}

void TMHeader::Published(TPublisher<TMHeader>& p) {
  using H = TMHeader;
  p.Component<TMWallpaper>("Wallpaper", &H::Wallpaper, &H::SetWallpaper);
  p.Boolean("AutoHeight", &H::AutoHeight, &H::SetAutoHeight).Default(true);
  p.Boolean("Flat", &H::Flat, &H::SetFlat).Default(false);
  p.Boolean("DragReorder", &H::DragReorder, &H::SetDragReorder).Default(false);
  p.Boolean("FullDrag", &H::FullDrag, &H::SetFullDrag).Default(false);
  p.Component<TWinControl>("FocusControl", &H::FocusControl, &H::SetFocusControl);
  p.Component<TCustomImageList>("Images", &H::Images, &H::SetImages);
  p.Event("OnSectionClick", static_cast<TMMasterSectionClickEvent H::*>(&H::OnSectionClick));
  p.Event("OnSectionResize", static_cast<TMMasterSectionResizeEvent H::*>(&H::OnSectionResize));
  p.Event("OnSectionDrag", static_cast<TMMasterSectionDragEvent H::*>(&H::OnSectionDrag));
  p.Event("OnSectionEndDrag", static_cast<TNotifyEvent H::*>(&H::OnSectionEndDrag));
  p.Event("OnSectionTrack", static_cast<TMMasterSectionTrackEvent H::*>(&H::OnSectionTrack));
  p.Event("OnDrawSection", static_cast<TMMasterDrawSectionEvent H::*>(&H::OnDrawSection));
  p.Enum("ControlDrawStyle", {"mokcdsClassic", "mokcdsAero"}, &H::ControlDrawStyle, &H::SetControlDrawStyle)
      .Default(mokcdsClassic);
  p.Color("SectionBorderColor", &H::SectionBorderColor, &H::SetSectionBorderColor);
}

// ---------------------------------------------------------------------------
// Settings

void TMHeader::SetWallpaper(TMWallpaper* w) {
  if (w == wallpaper_) return;
  if (wallpaper_) {
    wallpaper_->UnregisterControl(this);
    wallpaper_->RemoveFreeNotification(this);
  }
  wallpaper_ = w;
  if (w) {
    w->FreeNotification(this);
    w->RegisterControl(this, Bind(this, &TMHeader::WallpaperDetach));
  }
  if (hctrl_) hctrl_->Invalidate();
}

void TMHeader::WallpaperDetach(TMWallpaper* w) {
  if (w == wallpaper_)
    SetWallpaper(nullptr);
  else if (w)
    w->UnregisterControl(this);
}

void TMHeader::Notification(TComponent* component, TOperation operation) {
  TMCustomHeader::Notification(component, operation);
  if (operation == TOperation::opRemove && component == wallpaper_) wallpaper_ = nullptr;
}

void TMHeader::SetControlDrawStyle(TMokControlDrawStyle v) {
  if (v == draw_style_) return;
  draw_style_ = v;
  if (!HandleAllocated()) return;
  SetBounds(Left(), Top(), Width(), Height());
  Invalidate();
  if (hctrl_) hctrl_->Invalidate();
}

void TMHeader::SetSectionBorderColor(TColor c) {
  section_border_color_ = c;
  if (!HandleAllocated()) return;
  Invalidate();
  if (hctrl_) hctrl_->Invalidate();
}

TColor TMHeader::MakeSectionBorderColor(TColor color, int percent) {
  const TColor rgb = ColorToRGB(color);
  auto channel = [percent](int v) { return std::clamp(v * (100 + percent) / 100, 0, 255); };
  const int r = channel(rgb & 0xFF), g = channel((rgb >> 8) & 0xFF), b = channel((rgb >> 16) & 0xFF);
  return r + g * 256 + b * 65536;
}

// ---------------------------------------------------------------------------
// Mirroring and bounds

void TMHeader::RedrawSection(int index) {
  if (!hctrl_ || ComponentState().Contains(csDestroying)) return;
  THeaderSections* hs = hctrl_->Sections();
  if (index < 0) {
    const THeaderStyle style = Flat() ? hsFlat : hsButtons;
    if (hctrl_->Style() != style) hctrl_->SetStyle(style);
    if (hctrl_->DragReorder() != DragReorder()) hctrl_->SetDragReorder(DragReorder());
    if (hctrl_->FullDrag() != FullDrag()) hctrl_->SetFullDrag(FullDrag());
  }
  const int n = GetActiveSectionCount();
  while (hs->Count() > n) {
    if (n > 0)
      hs->Delete(hs->Count() - 1);
    else
      hs->Clear();
  }
  while (hs->Count() < n) {
    THeaderSection* s = hs->Add();
    s->SetStyle(hsOwnerDraw);
    s->SetText(AnsiString(std::to_string(s->Index()).c_str()));
  }
  int k = 0;
  for (int j = 0; j < Sections()->Count(); ++j) {
    TMSection* s = Sections()->GetSections(j);
    if (!s->Active()) continue;
    if (index < 0 || j == index) {
      THeaderSection* h = hs->Items(k);
      h->SetAllowClick(s->AllowClick());
      if (index < 0) {
        if (h->Style() != hsOwnerDraw) h->SetStyle(hsOwnerDraw);
        const AnsiString text(std::to_string(j).c_str());
        if (h->Text() != text) h->SetText(text);
        if (h->AutoSize()) h->SetAutoSize(false);
        if (h->MaxWidth() < s->MaxSize()) h->SetMaxWidth(s->MaxSize());
        const int mn = std::min(s->GetRealSize(), s->MinSize());
        if (h->MinWidth() != mn) h->SetMinWidth(mn);
        if (h->MaxWidth() != s->MaxSize()) h->SetMaxWidth(s->MaxSize());
        if (h->Width() != s->GetRealSize()) h->SetWidth(s->GetRealSize());
      }
    }
    ++k;
  }
  if (index < 0) SetBounds(Left(), Top(), Width(), Height());
  if (hctrl_) hctrl_->Invalidate();
}

void TMHeader::SetBounds(int left, int top, int width, int height) {
  const int old_left = Left(), old_width = Width();
  if (AutoHeight() && !ComponentState().Contains(csReading) && !ComponentState().Contains(csLoading)) {
    TBitmap measure(1, 1);
    measure.Canvas()->Font()->Assign(*Font());
    height = measure.Canvas()->TextHeight("Wg") + 4;
  }
  TMCustomHeader* f = GetHeader();
  if (HandleAllocated() && Align() == alNone && f && Parent() && f->Parent() == Parent()) {
    const int l = f->Left() + f->GetBeginPos();
    if (l != left) {
      left = l;
      const int w = left + f->GetFullSize();
      if (w != width) width = w;
    }
  }
  const bool repaint_wallpaper =
      wallpaper_ && wallpaper_->FormPosition() && (left != old_left || top != Top());
  TMCustomHeader::SetBounds(left, top, width, height);
  if (hctrl_) {
    const int p = GetSectionPositions(0);
    hctrl_->SetBounds(p, 0, Width() - p, Height());
  }
  if (Left() != old_left || Width() != old_width || repaint_wallpaper) SectionChanged(-1);
  if (repaint_wallpaper && hctrl_) hctrl_->Invalidate();
}

void TMHeader::ChangeScale(int m, int d) {
  TMCustomHeader::ChangeScale(m, d);
  if (d == 0 || m == d || Sections()->Count() == 0) return;
  if (d < 0) {
    if (m > 0) return;
    m = -m;
    d = -d;
  }
  Sections()->BeginUpdate();
  qx::grids::Finally end{[&] { Sections()->EndUpdate(); }};
  constexpr int kMax = TMSection::MaxSizeLimit;
  for (int i = 0; i < Sections()->Count(); ++i) {
    TMSection* s = Sections()->GetSections(i);
    const int mn0 = s->MinSize() == 0 ? 0 : std::clamp(static_cast<int>(1LL * s->MinSize() * m / d), 0, kMax);
    const int mx = s->MaxSize() >= kMax ? kMax : std::clamp(static_cast<int>(1LL * s->MaxSize() * m / d), 0, kMax);
    const int mn = std::min(mn0, mx);
    const int sz = std::min(std::max(static_cast<int>(1LL * s->Size() * m / d), mn), mx);
    s->SetMaxSize(kMax);
    s->SetMinSize(mn);
    s->SetMaxSize(mx);
    s->SetSize(sz);
  }
}

// ---------------------------------------------------------------------------
// Drawing

void TMHeader::DoPaintBackground(TCanvas* canvas, const TRect& rect, TPoint origin, TColor color) {
  canvas->Brush()->SetColor(color);
  canvas->Brush()->SetStyle(bsSolid);
  if (wallpaper_)
    wallpaper_->PaintControlBackground(this, canvas, rect, origin, color);
  else
    canvas->FillRect(rect);
}

namespace {
TRect Clip(const TRect& a, const TRect& b) {
  TRect r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom));
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}
}  // namespace

void TMHeader::DefaultDrawSection(TCanvas* canvas, TMSection* section, const TRect& rect, bool pressed) {
  const int w = section->GetRealSize();
  const int inner = std::max(w - 4, 0);
  const int tw = canvas->TextWidth(section->Title());
  const int th = canvas->TextHeight("Wg");
  TCustomImageList* images = Images();
  int ih = 0, iw1 = 0, iw2 = 0;
  if (images) {
    ih = images->Height();
    iw1 = section->FirstImageIndex() >= 0 ? images->Width() : 0;
    iw2 = section->SecondImageIndex() >= 0 ? images->Width() : 0;
  }
  int t = tw, a = iw1 > 0 ? iw1 + 3 : 0, b = iw2 > 0 ? iw2 + 3 : 0;
  while (a + t + b > inner) {
    if (t > 0) {
      --t;
    } else if (a <= 0 && b <= 0) {
      break;
    } else {
      if (a > 0) --a;
      if (b > 0) --b;
    }
  }
  int x0 = 3;
  if (section->TitleAlignment() == maRightBottom)
    x0 = w - (a + t + b + 3);
  else if (section->TitleAlignment() == maCenter)
    x0 = (w - (a + t + b)) / 2;
  TRect R = rect;
  const int text_top = (R.Height() - th) / 2;
  const int image_top = (R.Height() - ih) / 2;
  if (pressed) {
    ++R.Left;
    ++R.Top;
  }
  const int hpos = hctrl_ ? hctrl_->Left() : 0;
  TRect bg = R;
  if (draw_style_ == mokcdsClassic) bg = TRect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
  DoPaintBackground(canvas, bg, TPoint(bg.Left + hpos, bg.Top), Color());
  const int last = GetActiveSectionCount() > 0 ? GetActiveSectionIndexes(GetActiveSectionCount() - 1) : -1;
  canvas->Brush()->SetStyle(bsSolid);
  if (!(LastSectionAdjust() && section->Index() == last)) {
    canvas->Brush()->SetColor(section_border_color_);
    canvas->FillRect(TRect(R.Right - 1, R.Top, R.Right, R.Bottom));
  }
  if (draw_style_ == mokcdsAero) {
    canvas->Brush()->SetColor(section_border_color_);
    canvas->FillRect(TRect(R.Left, R.Bottom - 1, R.Right, R.Bottom));
  }
  auto draw_image = [&](const TRect& cell, int index) {
    if (cell.IsEmpty() || !images || index < 0) return;
    TBitmap bmp(cell.Width(), cell.Height());
    DoPaintBackground(bmp.Canvas(), TRect(0, 0, cell.Width(), cell.Height()), TPoint(cell.Left + hpos, cell.Top),
                      Color());
    images->Draw(bmp.Canvas(), (cell.Width() - images->Width()) / 2, (cell.Height() - images->Height()) / 2, index);
    canvas->Draw(cell.Left, cell.Top, &bmp);
  };
  draw_image(Clip(TRect(R.Left + x0, R.Top + image_top, R.Left + x0 + std::min(iw1, a), R.Top + image_top + ih), R),
             section->FirstImageIndex());
  const TRect cell(R.Left + x0 + a, R.Top + text_top, R.Left + x0 + a + t, R.Top + text_top + th);
  const TRect tc = Clip(cell, R);
  if (!tc.IsEmpty()) {
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextRect(tc, cell.Left, cell.Top, section->Title());
    canvas->Brush()->SetStyle(bsSolid);
  }
  const int right2 = R.Left + x0 + a + t + b;
  draw_image(Clip(TRect(right2 - std::min(b, iw2), R.Top + image_top, right2, R.Top + image_top + ih), R),
             section->SecondImageIndex());
}

// ---------------------------------------------------------------------------
// The hosted control's events

int TMHeader::MapIndex(THeaderSection* s) const {
  return s ? const_cast<TMHeader*>(this)->GetActiveSectionIndexes(s->Index()) : -1;
}

void TMHeader::HCtrlSectionResize(THeaderControl*, THeaderSection* s) {
  const int i = MapIndex(s);
  if (i >= 0) DoSectionResize(i, s->Width());
}

void TMHeader::HCtrlSectionTrack(THeaderControl*, THeaderSection* s, int width, TSectionTrackState state) {
  const int i = MapIndex(s);
  if (!OnSectionTrack || i < 0 || i >= Sections()->Count()) return;
  static const TMSectionTrackState map[] = {mtsBegin, mtsMove, mtsEnd};
  OnSectionTrack(this, Sections()->GetSections(i), width, map[state]);
}

void TMHeader::HCtrlSectionDrag(TObject*, THeaderSection* from, THeaderSection* to, bool& allow) {
  const int i = MapIndex(from), j = MapIndex(to);
  const int n = Sections()->Count();
  if (!OnSectionDrag || i < 0 || i >= n || j < 0 || j >= n) return;
  OnSectionDrag(this, Sections()->GetSections(i), Sections()->GetSections(j), allow);
}

void TMHeader::HCtrlSectionEndDrag(TObject*) {
  qx::grids::AliveWatch watch(this);
  {
    Sections()->BeginUpdate();
    qx::grids::Finally end{[&] { Sections()->EndUpdate(); }};
    int k = 0;
    for (int j = 0; j < Sections()->Count(); ++j) {
      if (!Sections()->GetSections(j)->Active()) continue;
      THeaderSection* h = hctrl_->Sections()->Items(k);
      int n = -1;
      if (h) {
        const std::string text = Trim(std::string_view(h->Text().c_str())).c_str();
        if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() < 9)
          n = std::stoi(text);
      }
      if (n >= 0 && n < Sections()->Count() && n != j) {
        Sections()->GetSections(j)->SetIndex(n);
        break;
      }
      ++k;
    }
  }
  if (watch.Alive()) OnSectionEndDrag(this);
}

void TMHeader::FollowCursor() {
  if (hctrl_ && hctrl_->Cursor() != Cursor()) hctrl_->SetCursor(Cursor());
}

void TMHeader::HCtrlMouseMove(TObject*, TShiftState, int, int) { FollowCursor(); }

void TMHeader::HCtrlMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
  FollowCursor();
  qx::grids::AliveWatch watch(this);
  if (button != mbMiddle && FocusControl() && FocusControl()->CanFocus()) FocusControl()->SetFocus();
  if (!watch.Alive()) return;
  down_ = TPoint(x, y);
}

void TMHeader::HCtrlMouseUp(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
  FollowCursor();
  if (!OnSectionClick || !hctrl_) return;
  if (y < 2 || y > hctrl_->Height() - 2) return;
  if (std::abs(y - down_.y) > 3 || std::abs(x - down_.x) > 3) return;
  const int s1 = PositionToSection(hctrl_->Left() + down_.x);
  const int s2 = PositionToSection(hctrl_->Left() + x);
  if (s2 >= 0 && s2 == s1) OnSectionClick(this, Sections()->GetSections(s2), button, shift);
}

void TMHeader::HCtrlDrawSection(THeaderControl* c, THeaderSection* hs, const TRect& rect, bool pressed) {
  const int i = MapIndex(hs);
  if (i < 0 || i >= Sections()->Count()) return;
  TMSection* s = Sections()->GetSections(i);
  TCanvas* canvas = c->Canvas();
  canvas->Font()->Assign(*Font());
  if (!s->OwnerDraw()) DefaultDrawSection(canvas, s, rect, pressed);
  OnDrawSection(this, s, canvas, rect, pressed);
}

void TMHeader::HCtrlFontChange(TObject* sender) {
  saved_font_change_(sender);
  SetBounds(Left(), Top(), Width(), Height());
}
