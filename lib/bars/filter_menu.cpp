// The menu of one filter button: the application supplies its entries one
// by one, the panel draws them itself and reports the chosen one by tag.
#include <algorithm>

#include "lib/bars/filter_panel.h"
#include "lib/foundation/class_tools.h"
#include "platform/rtl/conversions.h"

// Asks OnGetBtnMenuItem for entry 0, 1, 2 and so on, and shows the menu only if at least one entry
// came back. The old menu, its button and the measured width are dropped first, so a false result
// leaves no earlier menu behind.
bool TMAdvFilterPanel::ShowBtnMenu(TMFilterButton* button) {
  btn_menu_.reset();
  menu_button_ = nullptr;
  widest_menu_caption_ = 0;
  if (!HandleAllocated() || ComponentState().Contains(csLoading) || !button || !OnGetBtnMenuItem) return false;
  menu_button_ = button;
  // Both live outside the loop, so a value the handler leaves untouched carries over from the
  // entry before.
  int tag = 0;
  AnsiString caption;
  // A handler that never says stop would build entries for ever; a menu of
  // more entries than this could not be used anyway.
  for (int k = 0; k < MaxBtnMenuItems; ++k) {
    // Starts as true for each entry, so a handler has to clear it to add one; a handler that does
    // nothing ends the list.
    bool stop = true;
    OnGetBtnMenuItem(this, button, k, stop, tag, caption);
    if (stop) break;
    if (!btn_menu_) {
      btn_menu_ = std::make_unique<TPopupMenu>(nullptr);
      btn_menu_->SetAutoHotkeys(maManual);
      btn_menu_->SetAutoPopup(false);
      btn_menu_->SetOwnerDraw(true);
      btn_menu_->SetMenuAnimation(TMenuAnimation{maTopToBottom});
      btn_menu_->Items()->Clear();
    }
    auto item = std::make_unique<TMenuItem>(nullptr);
    item->SetName("MIFilterItem" + IntToStr(k));
    item->SetEnabled(true);
    item->SetCaption(caption);
    item->SetTag(tag);
    item->OnMeasureItem = Bind(this, &TMAdvFilterPanel::BtnMenuMeasureItem);
    item->OnDrawItem = Bind(this, &TMAdvFilterPanel::BtnMenuDrawItem);
    item->OnClick = Bind(this, &TMAdvFilterPanel::BtnMenuItemClick);
    // The parent item takes over the entry, so resetting btn_menu_ later frees the entries too.
    btn_menu_->Items()->Add(item.release());
  }
  if (!btn_menu_) return false;
  SetFilterEdit(-1, false, false);
  TRect r = button->BtnRect;
  // Scrolling can move the button, so the rectangle is turned into client coordinates only
  // afterwards; the other order would open the menu at the old place.
  if (ScrollInView(r)) Update();
  TotalRect2ClientRect(r);
  PopupMenuAtClientPoint(btn_menu_.get(), r.Left, r.Bottom, true);
  return true;
}

void TMAdvFilterPanel::PopupMenuAtClientPoint(TPopupMenu* menu, int x, int y, bool /*liftMenuHook*/) {
  // No style manager hooks menus here, so there is no hook to lift.
  if (!HandleAllocated() || !menu) return;
  // Keeps the point inside the client area: with a client width of 300, x = -20 becomes 0 and x =
  // 350 becomes 299.
  x = std::clamp(x, 0, std::max(ClientWidth() - 1, 0));
  y = std::clamp(y, 0, std::max(ClientHeight() - 1, 0));
  const TPoint s = ClientToScreen(TPoint(x, y));
  menu->SetMenuAnimation(TMenuAnimation{maTopToBottom});
  menu->Popup(s.x, s.y);
}

void TMAdvFilterPanel::BtnMenuMeasureItem(TObject* sender, TCanvas* canvas, int& width, int& height) {
  width = height = 6;
  if (!IsNameOfObjectParentClass(sender, "TMenuItem", true) || !canvas) return;
  canvas->SetFont(menu_font_.get());
  height = std::max(canvas->TextHeight("Wg") + 5, 6);
  // Zero means not measured yet. The first entry measured goes through all its siblings, and the
  // later ones reuse the result, so the entries share one width: a widest caption of 80 gives 85.
  if (widest_menu_caption_ < 1) {
    if (auto* item = static_cast<TMenuItem*>(sender); item->Parent()) {
      TMenuItem* parent = item->Parent();
      for (int i = 0; i < parent->Count(); ++i)
        SizeOrPaintBtnMenuItem(parent->Items(i), canvas, TRect(0, 0, 6, height), false, false);
    } else {
      SizeOrPaintBtnMenuItem(item, canvas, TRect(0, 0, 6, height), false, false);
    }
    // With empty captions the width would stay 0 and each entry would measure the whole menu
    // again.
    widest_menu_caption_ = std::max(widest_menu_caption_, 1);
  }
  width = widest_menu_caption_ + 5;
}

void TMAdvFilterPanel::BtnMenuDrawItem(TObject* sender, TCanvas* canvas, TRect rect, bool selected) {
  if (!IsNameOfObjectParentClass(sender, "TMenuItem", true) || !canvas) return;
  canvas->SetFont(menu_font_.get());
  SizeOrPaintBtnMenuItem(static_cast<TMenuItem*>(sender), canvas, rect, true, selected);
}

int TMAdvFilterPanel::SizeOrPaintBtnMenuItem(TMenuItem* item, TCanvas* canvas, const TRect& rect, bool paint,
                                             bool selected) {
  if (paint) {
    canvas->Brush()->SetColor(selected ? VexShiftColor(menu_color_, focus_color_, 20, 0) : menu_color_);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(rect);
  }
  // Centres the line: a rectangle 21 high with text 16 high gives an offset of 2.
  const int yoff = (rect.Height() - canvas->TextHeight("Wg")) / 2;
  int width;
  const AnsiString caption = WideToAnsi(item->Caption());
  if (paint) {
    canvas->TextOut(rect.Left + 3, rect.Top + yoff, caption);
    width = widest_menu_caption_;
  } else {
    width = canvas->TextWidth(caption);
    widest_menu_caption_ = std::max(widest_menu_caption_, width);
  }
  return 3 + width + 3;
}

void TMAdvFilterPanel::BtnMenuItemClick(TObject* sender) {
  if (!menu_button_ || !sender || !OnBtnMenuItemClick || !IsNameOfObjectParentClass(sender, "TMenuItem", true))
    return;
  bool present = false;
  // The application may have removed the button since the menu opened, so the stored pointer is
  // only compared with the present buttons, not followed, until it is found among them.
  for (int i = 0; i < buttons_->Count() && !present; ++i) present = buttons_->GetButtons(i) == menu_button_;
  if (!present) return;
  OnBtnMenuItemClick(this, menu_button_, static_cast<int>(static_cast<TMenuItem*>(sender)->Tag()));
}
