/*
 * Draws a speed button in one of two looks and can play a visible click on it. In the Classic look
 * the base class does the painting. In the Aero look Paint picks colours and effects from the
 * button's state, lays out picture, symbol and caption, and draws them over what the base class
 * left. Setters that go through Change end in Invalidate, which stays quiet while the component
 * loads. The picture list is only borrowed, so the button registers for news of its end and signs
 * off when it lets go.
 */
#include "lib/controls/mok_speed_button.h"

#include <algorithm>

#include "lib/foundation/class_tools.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/threads.h"

namespace {
constexpr TColor kFaceGrey = 0xB0B0B0;

// Only two effects select a picture variant. mokceffHide gives 0 just like mokceffNone, so
// PaintGraphic has to test for hiding itself.
TMNamedPictureEffect PictureEffectOf(TMokColorEffect e) {
  return e == mokceffGrayed ? 1 : e == mokceffHighlighted ? 2 : 0;
}
}  // namespace

TMokSpeedButton::TMokSpeedButton(TComponent* owner) : TSpeedButton(owner) {}

TMokSpeedButton::~TMokSpeedButton() {
  // Without this the list would keep a registration for a button that no longer exists.
  if (picture_list_) picture_list_->RemoveFreeNotification(this);
}

void TMokSpeedButton::Published(TPublisher<TMokSpeedButton>& p) {
  using B = TMokSpeedButton;
  // The names stand in the order of the enum values, from 0 up: mokceffHide is the fourth name and
  // has the value 3. The style and symbol names below follow the same rule.
  static const std::vector<AnsiString> effects{"mokceffNone", "mokceffGrayed", "mokceffHighlighted", "mokceffHide"};
  PublishStyleElements(p, &B::style_elements_);
  p.Enum("ControlDrawStyle", {"mokcdsClassic", "mokcdsAero"}, &B::ControlDrawStyle, &B::SetControlDrawStyle)
      .Default(mokcdsClassic);
  p.String("PictureName", &B::PictureName, &B::SetPictureName);
  p.Component<TMPicList>("PictureList", &B::PictureList, &B::SetPictureList);
  p.Boolean("WordWrap", &B::WordWrap, &B::SetWordWrap).Default(false);
  p.Color("AeroColorFocusFrame", &B::AeroColorFocusFrame, &B::SetAeroColorFocusFrame)
      .Default(AeroColorFocusFrameDefault);
  p.Color("AeroColorDisabledBk", &B::AeroColorDisabledBk, &B::SetAeroColorDisabledBk)
      .Default(AeroColorDisabledBkDefault);
  p.Color("AeroColorDisabledText", &B::AeroColorDisabledText, &B::SetAeroColorDisabledText)
      .Default(AeroColorDisabledTextDefault);
  p.Color("AeroColorDisabledFrame", &B::AeroColorDisabledFrame, &B::SetAeroColorDisabledFrame)
      .Default(AeroColorDisabledFrameDefault);
  // The defaults given here repeat the field initialisers in the header, so the two have to be
  // changed together.
  p.Enum("PictureEffectUp", effects, &B::PictureEffectUp, &B::SetPictureEffectUp).Default(mokceffHighlighted);
  p.Enum("PictureEffectPress", effects, &B::PictureEffectPress, &B::SetPictureEffectPress).Default(mokceffNone);
  p.Enum("PictureEffectDown", effects, &B::PictureEffectDown, &B::SetPictureEffectDown).Default(mokceffNone);
  p.Enum("PictureEffectHot", effects, &B::PictureEffectHot, &B::SetPictureEffectHot).Default(mokceffNone);
  p.Enum("PictureEffectDisabled", effects, &B::PictureEffectDisabled, &B::SetPictureEffectDisabled)
      .Default(mokceffGrayed);
  p.Enum("TextEffectUp", effects, &B::TextEffectUp, &B::SetTextEffectUp).Default(mokceffHighlighted);
  p.Enum("TextEffectPress", effects, &B::TextEffectPress, &B::SetTextEffectPress).Default(mokceffNone);
  p.Enum("TextEffectDown", effects, &B::TextEffectDown, &B::SetTextEffectDown).Default(mokceffNone);
  p.Enum("TextEffectHot", effects, &B::TextEffectHot, &B::SetTextEffectHot).Default(mokceffNone);
  p.Enum("TextEffectDisabled", effects, &B::TextEffectDisabled, &B::SetTextEffectDisabled).Default(mokceffGrayed);
  p.Enum("Symbol",
         {"fbsNothing", "fbsCheckboxChecked", "fbsCheckboxTriState", "fbsCheckboxUnchecked", "fbsRadioChoosen",
          "fbsRadioUnchoosen", "fbsLeftArrow", "fbsUpArrow", "fbsRightArrow", "fbsDownArrow", "fbsXCross",
          "fbsTreeBranch", "fbsTreeCollapsed", "fbsTreeExpanded", "fbsDots"},
         &B::Symbol, &B::SetSymbol)
      .Default(fbsNothing);
  p.Color("SymbolColor", &B::SymbolColor, &B::SetSymbolColor).Default(0);
  p.Integer("SymbolWidth", &B::SymbolWidth, &B::SetSymbolWidth).Default(16);
  p.Integer("SymbolHeight", &B::SymbolHeight, &B::SetSymbolHeight).Default(16);
}

// A setter that repaints: only a changed value is stored and shown.
template <class V>
void TMokSpeedButton::Change(V& field, V value) {
  if (field == value) return;
  field = value;
  Invalidate();
}

void TMokSpeedButton::Invalidate() {
  // While a component loads, its property setters would ask for one repaint after another, so the
  // request is dropped here.
  if (ComponentState().Contains(csLoading)) return;
  TSpeedButton::Invalidate();
}

void TMokSpeedButton::RepaintNow() {
  Invalidate();
  // Update paints at once instead of waiting for the message loop; ClickVisually depends on this
  // because it sleeps right afterwards.
  Update();
}

void TMokSpeedButton::Click() {
  // The button is painted before the base class handles the click, since a slow handler would hold
  // back a repaint that is merely queued.
  RepaintNow();
  TSpeedButton::Click();
}

void TMokSpeedButton::Dispatch(TMessage& m) {
  TSpeedButton::Dispatch(m);
  // The Aero frame shows the pointer over the button in every mode.
  if ((m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE) && draw_style_ == mokcdsAero && !Flat()) Invalidate();
}

void TMokSpeedButton::Notification(TComponent* component, TOperation operation) {
  TSpeedButton::Notification(component, operation);
  // The list is not ours: forget it when it goes.
  if (operation == TOperation::opRemove && component == picture_list_) {
    picture_list_ = nullptr;
    Invalidate();
  }
}

void TMokSpeedButton::SetControlDrawStyle(TMokControlDrawStyle v) { Change(draw_style_, v); }
// Change is not enough here because the registration has to move as well: it leaves the old list
// before the new one gets it. Null is allowed and leaves the button without a list.
void TMokSpeedButton::SetPictureList(TMPicList* v) {
  if (v == picture_list_) return;
  if (picture_list_) picture_list_->RemoveFreeNotification(this);
  picture_list_ = v;
  if (v) v->FreeNotification(this);
  Invalidate();
}
void TMokSpeedButton::SetPictureName(const AnsiString& v) { Change(picture_name_, v); }
void TMokSpeedButton::SetWordWrap(bool v) { Change(word_wrap_, v); }
void TMokSpeedButton::SetAeroColorFocusFrame(TColor v) { Change(aero_focus_frame_, v); }
void TMokSpeedButton::SetAeroColorDisabledBk(TColor v) { Change(aero_disabled_bk_, v); }
void TMokSpeedButton::SetAeroColorDisabledText(TColor v) { Change(aero_disabled_text_, v); }
void TMokSpeedButton::SetAeroColorDisabledFrame(TColor v) { Change(aero_disabled_frame_, v); }
void TMokSpeedButton::SetPictureEffectUp(TMokColorEffect v) { Change(pic_up_, v); }
void TMokSpeedButton::SetPictureEffectDown(TMokColorEffect v) { Change(pic_down_, v); }
void TMokSpeedButton::SetPictureEffectDisabled(TMokColorEffect v) { Change(pic_disabled_, v); }
void TMokSpeedButton::SetTextEffectUp(TMokColorEffect v) { Change(text_up_, v); }
void TMokSpeedButton::SetTextEffectDown(TMokColorEffect v) { Change(text_down_, v); }
void TMokSpeedButton::SetTextEffectDisabled(TMokColorEffect v) { Change(text_disabled_, v); }
void TMokSpeedButton::SetSymbol(TMokFunctionBtnSymbol v) { Change(symbol_, v); }

void TMokSpeedButton::SetSymbolWidth(int v) {
  // Negative sizes become 0, which Paint takes as a request to fill the inside of the button.
  // Without a symbol the size affects nothing, so no repaint is needed.
  v = std::clamp(v, 0, 9999);
  if (v == symbol_width_) return;
  symbol_width_ = v;
  if (symbol_ != fbsNothing) Invalidate();
}

void TMokSpeedButton::SetSymbolHeight(int v) {
  v = std::clamp(v, 0, 9999);
  if (v == symbol_height_) return;
  symbol_height_ = v;
  if (symbol_ != fbsNothing) Invalidate();
}

TMNamedPicture* TMokSpeedButton::GetNamedPicture() {
  // A name made only of blanks counts as no picture, but the lookup itself gets the name
  // untrimmed.
  if (!picture_list_ || Trim(picture_name_).empty()) return nullptr;
  return picture_list_->FindPicture(picture_name_);
}

bool TMokSpeedButton::GetGraphicSize(int& width, int& height) {
  width = height = 0;
  TMNamedPicture* pic = GetNamedPicture();
  TGraphic* g = pic && pic->Picture() ? pic->Picture()->Graphic() : nullptr;
  if (g && !g->Empty()) {
    width = g->Width();
    height = g->Height();
  } else if (Glyph() && !Glyph()->Empty()) {
    // The glyph is a strip of equal cells: 32 pixels with NumGlyphs 2 give a width of 16. The max
    // prevents a division by zero.
    width = Glyph()->Width() / std::max(1, NumGlyphs());
    height = Glyph()->Height();
  }
  return width > 0 && height > 0;
}

void TMokSpeedButton::PaintGraphic(TMokColorEffect effect, TColor faceColor, const TRect& graphicRect,
                                   const TRect& clipRect) {
  TCanvas* c = Canvas();
  TRect dest = graphicRect;
  TRect src(0, 0, graphicRect.Width(), graphicRect.Height());
  // Each side cut from the target is cut from the source by the same amount, so the copy is not
  // stretched. A 40 pixel wide graphic at -9, clipped to 1..21, copies source columns 10..30 to
  // 1..21.
  if (dest.Left < clipRect.Left) {
    src.Left += clipRect.Left - dest.Left;
    dest.Left = clipRect.Left;
  }
  if (dest.Top < clipRect.Top) {
    src.Top += clipRect.Top - dest.Top;
    dest.Top = clipRect.Top;
  }
  if (dest.Right > clipRect.Right) {
    src.Right -= dest.Right - clipRect.Right;
    dest.Right = clipRect.Right;
  }
  if (dest.Bottom > clipRect.Bottom) {
    src.Bottom -= dest.Bottom - clipRect.Bottom;
    dest.Bottom = clipRect.Bottom;
  }
  if (dest.Right <= dest.Left || dest.Bottom <= dest.Top) return;
  if (effect != mokceffHide) {
    const TMNamedPictureEffect pe = PictureEffectOf(effect);
    if (TMNamedPicture* pic = GetNamedPicture()) {
      // When the picture yields no bitmap, control falls through to the glyph and from there to
      // the plain fill.
      if (TBitmap* bmp = pic->GetBmpRes(pe, faceColor, -1, -1, nullptr)) {
        c->CopyRect(dest, bmp->Canvas(), src);
        return;
      }
    }
    if (Glyph() && !Glyph()->Empty()) {
      const int n = std::max(1, NumGlyphs());
      const int iw = Glyph()->Width() / n, ih = Glyph()->Height();
      // A strip without a cell for the effect shows its first one: with two cells, grayed (1) uses
      // cell 1, but highlighted (2) goes back to cell 0.
      const int index = pe > n - 1 ? 0 : pe;
      if (iw > 0 && ih > 0) {
        TBitmap tmp(iw, ih);
        // The face colour goes in first, so it remains wherever drawing the glyph leaves pixels
        // untouched.
        tmp.Canvas()->Brush()->SetStyle(bsSolid);
        tmp.Canvas()->Brush()->SetColor(faceColor);
        tmp.Canvas()->FillRect(Rect(0, 0, iw, ih));
        tmp.Canvas()->SetCopyMode(SRCCOPY);
        // The whole strip is drawn shifted to the left, so that the wanted cell lands at 0: cell 2
        // of 16 pixel cells is drawn at -32, and the bitmap's edges cut off the others.
        tmp.Canvas()->Draw(-index * iw, 0, Glyph());
        c->CopyRect(dest, tmp.Canvas(), src);
        return;
      }
    }
  }
  // Reached when the effect hides the picture or no image could be had.
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(faceColor);
  c->FillRect(dest);
}

void TMokSpeedButton::Paint() {
  TSpeedButton::Paint();
  if (draw_style_ != mokcdsAero) return;
  TCanvas* c = Canvas();
  TColor parent = kFaceGrey;
  TMokComboBox::GetColorOfControlsParent(parent, this);
  const TColor base = kFaceGrey;
  const TColor lighter = VexShiftColor(kFaceGrey, clWhite, 40, 0);
  const TColor pressed = VexShiftColor(kFaceGrey, clBlack, 20, 0);
  TColor face, frame;
  TMokColorEffect pe, te;
  const bool hot = MouseInControl();
  // The order of the tests sets the precedence: disabled, pressed, pointer over the button, down,
  // at rest. A down button under the pointer thus takes the hot effects but keeps the lighter
  // face.
  if (!Enabled()) {
    face = Down() ? lighter : base;
    frame = face;
    pe = pic_disabled_;
    te = text_disabled_;
  } else if (pressing_ || State() == bsDown) {
    face = pressed;
    // With the pointer elsewhere the frame takes the face colour and disappears. Under the
    // pointer, a click played by ClickVisually gets a colour derived from both the pressed face
    // and the focus colour, while a real press gets the focus colour itself.
    frame = !hot ? face : pressing_ ? VexShiftColor(pressed, aero_focus_frame_, 30, 0) : aero_focus_frame_;
    pe = pic_press_;
    te = text_press_;
  } else if (hot) {
    face = Down() ? lighter : base;
    frame = aero_focus_frame_;
    pe = pic_hot_;
    te = text_hot_;
  } else if (Down()) {
    face = lighter;
    frame = face;
    pe = pic_down_;
    te = text_down_;
  } else {
    face = base;
    frame = face;
    pe = pic_up_;
    te = text_up_;
  }
  const TRect client(0, 0, Width(), Height());
  // The caption of the last paint left the brush clear.
  c->Brush()->SetStyle(bsSolid);
  // With fbsNothing this call paints just frame and face; the symbol follows later, once its place
  // is known.
  TMokComboBox::PaintFunctionBtn(c, client, fbsNothing, parent, frame, face, clNone, 1, true, true, true, true);

  // Layout inside the one-pixel frame.
  TRect inner = client;
  InflateRect(&inner, -1, -1);
  const int iw = inner.Width(), ih = inner.Height();
  int gw = 0, gh = 0;
  if (!GetGraphicSize(gw, gh)) gw = gh = 0;
  int sw = 0, sh = 0;
  if (symbol_ != fbsNothing) {
    // A size of 0 fills the inside less 2 pixels: a button 24 high has ih 22 and so a symbol 20
    // high.
    sw = symbol_width_ > 0 ? symbol_width_ : iw - 2;
    sh = symbol_height_ > 0 ? symbol_height_ : ih - 2;
  }
  // Picture and symbol share one block and are each centred in it. A 24x24 picture with a 16x16
  // symbol makes a 24x24 block, with the symbol 4 pixels in from its edges.
  const int bw = std::max(sw, gw), bh = std::max(sh, gh);
  const bool side = Layout() == blGlyphLeft || Layout() == blGlyphRight;
  const AnsiString caption = CaptionA();
  int tw = 0, th = 0;
  if (!caption.empty()) {
    c->SetFont(Font());
    // Both values go in as the room available beside or below the block, and the layout then uses
    // what comes back as the size of the text.
    tw = side ? iw - bw : iw;
    th = side ? ih : ih - bh;
    if (!TMokComboBox::CalcTextRectSize(c, caption, tw, th, word_wrap_, false)) tw = th = 0;
  }
  // Spacing counts only when there is both a caption and a block to keep apart.
  const int s = tw && th && bw && bh ? Spacing() : 0;
  int m = Margin();
  int bx, by, tx, ty;
  if (side) {
    if (m < 0) {
      // A negative margin asks for centring. lo and hi span block and text, measured from the
      // block's left edge. With iw 98, bw 16, s 4 and tw 40 the span is 0..60, so m is 19, the
      // block starts at 19 and the text at 39.
      const int lo = std::min(bw + s, 0), hi = std::max(bw + s + tw, bw);
      m = (iw - (hi - lo) + 1) / 2;
    }
    if (Layout() == blGlyphLeft) {
      bx = m;
      tx = m + bw + s;
    } else {
      // Here the margin counts from the right edge: the same numbers put the block at 63 and the
      // text at 19.
      bx = iw - m - bw;
      tx = bx - s - tw;
    }
    by = (ih - bh + 1) / 2;
    ty = (ih - th + 1) / 2;
  } else {
    bx = (iw - bw + 1) / 2;
    tx = (iw - tw + 1) / 2;
    if (m < 0) {
      const int lo = std::min(bh + s, 0), hi = std::max(bh + s + th, bh);
      m = (ih - (hi - lo) + 1) / 2;
    }
    if (Layout() == blGlyphTop) {
      by = m;
      ty = m + bh + s;
    } else {
      by = ih - m - bh;
      ty = by - s - th;
    }
  }
  const TRect pic = Bounds(inner.Left + bx + (bw - gw) / 2, inner.Top + by + (bh - gh) / 2, gw, gh);
  const TRect sym = Bounds(inner.Left + bx + (bw - sw) / 2, inner.Top + by + (bh - sh) / 2, sw, sh);
  const TRect text = Bounds(inner.Left + tx, inner.Top + ty, tw, th);

  if (!IsRectEmpty(&pic)) PaintGraphic(pe, face, pic, inner);
  if (symbol_ != fbsNothing && !IsRectEmpty(&sym)) {
    // The symbol has no effect of its own and follows the picture's. mokceffHide does not hide it;
    // it then appears in the symbol colour.
    const TColor sc = pe == mokceffGrayed ? aero_disabled_text_ : pe == mokceffHighlighted ? aero_focus_frame_
                                                                                            : symbol_color_;
    TMokComboBox::PaintFunctionBtn(c, sym, symbol_, clNone, clNone, clNone, sc, 1, true, true, true, true);
  }
  // A hidden caption has already been counted in the layout, so picture and symbol keep their
  // places.
  if (!caption.empty() && !IsRectEmpty(&text) && te != mokceffHide) {
    TRect clipped;
    if (!IntersectRect(&clipped, &text, &inner)) return;
    c->SetFont(Font());
    if (te == mokceffGrayed) c->Font()->SetColor(aero_disabled_text_);
    else if (te == mokceffHighlighted) c->Font()->SetColor(aero_focus_frame_);
    // Only the brush colour is put back afterwards; the style stays clear until the next Paint
    // sets it.
    const TColor saved = c->Brush()->Color();
    c->Brush()->SetColor(face);
    c->Brush()->SetStyle(bsClear);
    TMokComboBox::PaintTextInRect(c, caption, clipped, word_wrap_, false);
    c->Brush()->SetColor(saved);
  }
}

bool TMokSpeedButton::ClickVisually(int groupIndex, int milliseconds) {
  if (!Enabled() || !OnClick) return false;
  milliseconds = std::clamp(milliseconds, 50, 1000);
  const bool allowAllUp = AllowAllUp();
  const int group = GroupIndex();
  // The button is released while AllowAllUp is still true, because a group without it does not let
  // its down button come up. Only then do the group and the flag return to their former values.
  auto restore = [&] {
    pressing_ = false;
    SetDown(false);
    SetGroupIndex(group);
    SetAllowAllUp(allowAllUp);
  };
  try {
    // Makes Paint choose the pressed look whatever State says.
    pressing_ = true;
    SetAllowAllUp(true);
    SetGroupIndex(groupIndex);
    SetDown(true);
    RepaintNow();
    Sleep(static_cast<std::uint32_t>(milliseconds));
  } catch (...) {
    // The borrowed group settings must not outlive a failure, so they are put back before the
    // exception travels on.
    restore();
    throw;
  }
  restore();
  RepaintNow();
  // The handler may free the button or its form: nothing is touched after it.
  TNotifyEvent handler = OnClick;
  // The call goes through a local copy, which stays valid even if the handler assigns a new
  // OnClick or destroys the button.
  handler(this);
  return true;
}
