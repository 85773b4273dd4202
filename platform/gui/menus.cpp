// Menus, pop-up menus over Qt's menu, action lists and short cuts.
#include "platform/gui/menus.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidgetAction>

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/forms.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/std_private.h"

using namespace qx::gui;

// ---------------------------------------------------------------------------
// Short cuts

namespace {

const char16_t* FixedKeyName(WORD vk) {
  switch (vk) {
    case VK_BACK: return u"BkSp";
    case VK_TAB: return u"Tab";
    case VK_ESCAPE: return u"Esc";
    case VK_RETURN: return u"Enter";
    case VK_SPACE: return u"Space";
    case VK_PRIOR: return u"PgUp";
    case VK_NEXT: return u"PgDn";
    case VK_END: return u"End";
    case VK_HOME: return u"Home";
    case VK_LEFT: return u"Left";
    case VK_UP: return u"Up";
    case VK_RIGHT: return u"Right";
    case VK_DOWN: return u"Down";
    case VK_INSERT: return u"Ins";
    case VK_DELETE: return u"Del";
    case VK_MULTIPLY: return u"Num *";
    case VK_ADD: return u"Num +";
    case VK_SUBTRACT: return u"Num -";
    case VK_DECIMAL: return u"Num Del";
    case VK_DIVIDE: return u"Num /";
    case VK_OEM_PLUS: return u"=";
    case VK_OEM_MINUS: return u"-";
    case VK_OEM_COMMA: return u",";
    case VK_OEM_PERIOD: return u".";
    case VK_OEM_1: return u";";
    case VK_OEM_2: return u"/";
    case VK_OEM_3: return u"`";
    case VK_OEM_4: return u"[";
    case VK_OEM_5: return u"\\";
    case VK_OEM_6: return u"]";
    case VK_OEM_7: return u"'";
    case VK_PAUSE: return u"Pause";
    case VK_SNAPSHOT: return u"Print Screen";
    case VK_APPS: return u"Menu";
    default: return nullptr;
  }
}

UnicodeString KeyName(WORD vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return UnicodeString(1, static_cast<char16_t>(vk));
  if (vk >= VK_F1 && vk <= VK_F24) {
    std::string s = "F" + std::to_string(vk - VK_F1 + 1);
    return UnicodeString(s.begin(), s.end());
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    UnicodeString s = u"Num ";
    s.push_back(static_cast<char16_t>(u'0' + (vk - VK_NUMPAD0)));
    return s;
  }
  if (const char16_t* n = FixedKeyName(vk)) return n;
  return UnicodeString();
}

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool StartsWithNoCase(const UnicodeString& s, size_t at, const char16_t* prefix) {
  size_t n = std::char_traits<char16_t>::length(prefix);
  if (s.size() - at < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Lower(s[at + i]) != Lower(prefix[i])) return false;
  return true;
}

bool EqualNoCase(const UnicodeString& a, const UnicodeString& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

TShortCut ShortCut(WORD key, TShiftState shift) {
  if (key & 0xFF00) return 0;
  TShortCut sc = key;
  if (shift.Contains(ssShift)) sc |= scShift;
  if (shift.Contains(ssCtrl)) sc |= scCtrl;
  if (shift.Contains(ssAlt)) sc |= scAlt;
  return sc;
}

void ShortCutToKey(TShortCut sc, WORD& key, TShiftState& shift) {
  key = sc & 0xFF;
  shift = TShiftState();
  if (sc & scShift) shift << ssShift;
  if (sc & scCtrl) shift << ssCtrl;
  if (sc & scAlt) shift << ssAlt;
}

UnicodeString ShortCutToText(TShortCut sc) {
  UnicodeString name = KeyName(sc & 0xFF);
  if (name.empty()) return UnicodeString();
  UnicodeString s;
  if (sc & scShift) s += u"Shift+";
  if (sc & scCtrl) s += u"Ctrl+";
  if (sc & scAlt) s += u"Alt+";
  return s + name;
}

TShortCut TextToShortCut(const UnicodeString& text) {
  TShortCut mods = 0;
  size_t at = 0;
  for (;;) {
    if (StartsWithNoCase(text, at, u"Shift+")) {
      mods |= scShift;
      at += 6;
    } else if (StartsWithNoCase(text, at, u"Ctrl+")) {
      mods |= scCtrl;
      at += 5;
    } else if (StartsWithNoCase(text, at, u"Alt+")) {
      mods |= scAlt;
      at += 4;
    } else {
      break;
    }
  }
  UnicodeString rest = text.substr(at);
  if (rest.empty()) return 0;
  for (int vk = 0x08; vk <= 0xFF; ++vk) {
    UnicodeString n = KeyName(static_cast<WORD>(vk));
    if (!n.empty() && EqualNoCase(n, rest)) return static_cast<TShortCut>(vk | mods);
  }
  return 0;
}

TShortCut TextToShortCut(const AnsiString& text) { return TextToShortCut(AnsiToWide(text)); }

TShortCut ShortCutFromMessage(const TMessage& m) {
  WORD vk = static_cast<WORD>(m.WParam & 0xFF);
  return ShortCut(vk, KeyDataToShiftState(m.LParam));
}

// ---------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  Destroying();
  while (!items_.empty()) {
    TMenuItem* i = items_.back();
    items_.pop_back();
    i->parent_ = nullptr;
    if (!i->Owner()) delete i;
  }
  if (parent_) parent_->Remove(this);
  if (action_) action_->RemoveFreeNotification(this);
  if (sub_menu_images_) sub_menu_images_->RemoveFreeNotification(this);
}

void TMenuItem::Published(TPublisher<TMenuItem>& p) {
  p.Boolean("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck).Default(false);
  p.WideString("Caption", &TMenuItem::Caption,
               static_cast<void (TMenuItem::*)(const UnicodeString&)>(&TMenuItem::SetCaption));
  p.Boolean("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false);
  p.Boolean("Default", &TMenuItem::Default, &TMenuItem::SetDefault).Default(false);
  p.Boolean("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true);
  p.Integer("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex).Default(0);
  p.Integer("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(-1);
  p.Boolean("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem).Default(false);
  p.Integer("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Default(0);
  p.Component<TCustomImageList>("SubMenuImages", &TMenuItem::SubMenuImages, &TMenuItem::SetSubMenuImages);
  p.Boolean("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true);
  p.Event("OnClick", &TMenuItem::OnClick);
}

void TMenuItem::SetCaption(const UnicodeString& s) {
  caption_ = s;
  Changed();
}

void TMenuItem::SetChecked(bool v) {
  checked_ = v;
  if (v && radio_item_ && parent_) {
    for (TMenuItem* i : parent_->items_)
      if (i != this && i->radio_item_ && i->group_index_ == group_index_) i->checked_ = false;
  }
  Changed();
}

void TMenuItem::SetAction(TBasicAction* a) {
  if (action_) action_->RemoveFreeNotification(this);
  action_ = a;
  if (a) a->FreeNotification(this);
}

void TMenuItem::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == TOperation::opRemove && c == action_) action_ = nullptr;
  if (op == TOperation::opRemove && c == sub_menu_images_) {
    sub_menu_images_ = nullptr;
    Changed();
  }
}

void TMenuItem::SetSubMenuImages(TCustomImageList* images) {
  if (images == sub_menu_images_) return;
  if (sub_menu_images_) sub_menu_images_->RemoveFreeNotification(this);
  sub_menu_images_ = images;
  if (images) images->FreeNotification(this);
  Changed();
}

void TMenuItem::Changed(bool rebuild) {
  TMenu* menu = GetParentMenu();
  if (menu && menu->OnChange && !menu->ComponentState().Contains(csDestroying))
    menu->OnChange(menu, rebuild ? nullptr : this, rebuild);
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item || item == this) return;
  if (item->parent_) item->parent_->Remove(item);
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  Changed(true);
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  item->parent_ = nullptr;
  Changed(true);
}

void TMenuItem::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  TMenuItem* i = items_[static_cast<size_t>(index)];
  Remove(i);
  delete i;
}

void TMenuItem::Clear() {
  while (!items_.empty()) Delete(Count() - 1);
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TMenuItem* TMenuItem::Find(const UnicodeString& caption) const {
  UnicodeString want = StripAccel(caption);
  for (TMenuItem* i : items_)
    if (EqualNoCase(StripAccel(i->caption_), want)) return i;
  return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* i = this;
  while (i->parent_) i = i->parent_;
  return i->menu_;
}

void TMenuItem::Click() {
  if (!enabled_) return;
  if (auto_check_) SetChecked(!checked_);
  if (OnClick) {
    OnClick(this);
    return;
  }
  if (action_) action_->Execute();
}

void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height) {
  UnicodeString text = StripAccel(caption_);
  if (IsLine()) {
    width = 10;
    height = 8;
  } else {
    TSize s = canvas->TextExtent(text.empty() ? UnicodeString(u" ") : text);
    width = s.cx + 28;
    height = std::max(s.cy + 6, 19);
  }
  if (OnMeasureItem) OnMeasureItem(this, canvas, width, height);
}

void TMenuItem::DrawItem(TCanvas* canvas, TRect rect, bool selected) {
  if (OnDrawItem) {
    OnDrawItem(this, canvas, rect, selected);
    return;
  }
  canvas->Brush()->SetColor(selected ? clHighlight : clMenu);
  canvas->FillRect(rect);
  if (IsLine()) {
    int y = (rect.Top + rect.Bottom) / 2;
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->MoveTo(rect.Left + 2, y);
    canvas->LineTo(rect.Right - 2, y);
    return;
  }
  canvas->Font()->SetColor(!enabled_ ? clGrayText : selected ? clHighlightText : clMenuText);
  SetBkMode(canvas, TRANSPARENT);
  TRect t = rect;
  t.Left += 20;
  UnicodeString text = caption_;
  DrawTextW(canvas, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

// ---------------------------------------------------------------------------
// TMenu

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(std::make_unique<TMenuItem>(nullptr)) {
  items_->menu_ = this;
  EnsureMenuHooks();
}

TMenu::~TMenu() {
  Destroying();
  items_.reset();
}

namespace {

TMenuItem* FindShortCut(TMenuItem* parent, TShortCut sc) {
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* it = parent->Items(i);
    if (!it->Visible()) continue;
    TShortCut s = it->ShortCut();
    if (auto* a = dynamic_cast<TCustomAction*>(it->Action()); a && s == 0) s = a->ShortCut();
    if (s == sc && sc != 0) return it;
    if (it->Count() > 0 && it->Enabled())
      if (TMenuItem* f = FindShortCut(it, sc)) return f;
  }
  return nullptr;
}

}  // namespace

TMenuItem* TMenu::FindItemByShortCut(TShortCut sc) const { return FindShortCut(items_.get(), sc); }

bool TMenu::IsShortCut(TMessage& key_message) {
  TShortCut sc = ShortCutFromMessage(key_message);
  TMenuItem* it = FindItemByShortCut(sc);
  if (!it) return false;
  if (auto* a = dynamic_cast<TCustomAction*>(it->Action())) {
    a->Update();
    if (!a->Enabled()) return true;
  }
  if (!it->Enabled()) return true;
  it->Click();
  return true;
}

// ---------------------------------------------------------------------------
// TPopupMenu

namespace {

std::mutex g_choice_mutex;
std::deque<std::function<TMenuItem*(TPopupMenu*)>> g_choices;

bool TakeChoice(std::function<TMenuItem*(TPopupMenu*)>& out) {
  std::lock_guard<std::mutex> lock(g_choice_mutex);
  if (g_choices.empty()) return false;
  out = std::move(g_choices.front());
  g_choices.pop_front();
  return true;
}

bool Shown(TMenuItem* i) {
  if (!i->Visible()) return false;
  if (auto* a = dynamic_cast<TCustomAction*>(i->Action())) return a->Visible();
  return true;
}

// An owner-drawn entry of a Qt menu: sized and painted by the item.
class OwnerDrawWidget : public QWidget {
 public:
  OwnerDrawWidget(TMenuItem* item, QAction* action, QWidget* parent)
      : QWidget(parent), item_(item), action_(action) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    int w = 0, h = 0;
    TCanvas* c = ScreenCanvas();
    c->Font()->SetName("Tahoma");
    c->Font()->SetHeight(-11);
    c->Font()->SetColor(clMenuText);
    Guarded(item, [&] { item->MeasureItem(c, w, h); });
    size_ = QSize(std::max(w, 1), std::max(h, 1));
    setMinimumSize(size_);
  }
  QSize sizeHint() const override { return size_; }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
      hover_ = e->type() == QEvent::HoverEnter;
      update();
    }
    return QWidget::event(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    PainterCanvas c(&p, TSize{width(), height()});
    c.Font()->SetName("Tahoma");
    c.Font()->SetHeight(-11);
    c.Font()->SetColor(clMenuText);
    c.Brush()->SetColor(clMenu);
    Guarded(item_, [&] { item_->DrawItem(&c, TRect(0, 0, width(), height()), hover_); });
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !item_->Enabled()) return;
    action_->trigger();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* m = qobject_cast<QMenu*>(w)) m->close();
  }

 private:
  TMenuItem* item_;
  QAction* action_;
  QSize size_;
  bool hover_ = false;
};

void FillMenu(QMenu* qm, TMenuItem* parent, bool owner_draw, TMenuItem** chosen) {
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* it = parent->Items(i);
    if (!Shown(it)) continue;
    auto* act = dynamic_cast<TCustomAction*>(it->Action());
    if (act) act->Update();
    UnicodeString caption = it->Caption();
    if (caption.empty() && act) caption = act->Caption();
    bool enabled = it->Enabled() && (!act || act->Enabled());
    if (caption == u"-" && !owner_draw) {
      qm->addSeparator();
      continue;
    }
    if (it->Count() > 0) {
      QMenu* sub = qm->addMenu(QString::fromStdU16String(caption));
      sub->setEnabled(enabled);
      FillMenu(sub, it, owner_draw, chosen);
      continue;
    }
    QAction* qa = nullptr;
    if (owner_draw && (it->OnDrawItem || it->OnMeasureItem)) {
      auto* wa = new QWidgetAction(qm);
      wa->setDefaultWidget(new OwnerDrawWidget(it, wa, qm));
      qa = wa;
      qm->addAction(wa);
    } else {
      TShortCut sc = it->ShortCut();
      if (sc == 0 && act) sc = act->ShortCut();
      QString text = QString::fromStdU16String(caption);
      if (sc) text += QStringLiteral("\t") + QString::fromStdU16String(ShortCutToText(sc));
      qa = qm->addAction(text);
      bool checked = it->Checked() || (act && act->Checked());
      if (checked) {
        qa->setCheckable(true);
        qa->setChecked(true);
      }
      if (it->Default()) {
        QFont f = qa->font();
        f.setBold(true);
        qa->setFont(f);
      }
    }
    qa->setEnabled(enabled);
    QPointer<QAction> guard(qa);
    QObject::connect(qa, &QAction::triggered, qm, [it, chosen] { *chosen = it; });
  }
}

}  // namespace

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}
TPopupMenu::~TPopupMenu() {
  if (popup_component_) popup_component_->RemoveFreeNotification(this);
}

void TPopupMenu::Notification(TComponent* c, TOperation op) {
  TMenu::Notification(c, op);
  if (op == TOperation::opRemove && c == popup_component_) popup_component_ = nullptr;
}

void TPopupMenu::Popup(int x, int y) {
  EnsureGuiApplication();
  if (OnPopup) OnPopup(this);
  std::function<TMenuItem*(TPopupMenu*)> choose;
  TMenuItem* chosen = nullptr;
  if (TakeChoice(choose)) {
    chosen = choose(this);
  } else if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
    QMenu qm;
    FillMenu(&qm, Items(), OwnerDraw(), &chosen);
    qm.exec(QPoint(x, y));
  }
  if (OnClose) OnClose(this);
  if (chosen) Guarded(chosen, [&] { chosen->Click(); });
}

// ---------------------------------------------------------------------------
// Actions

bool TBasicAction::Execute() {
  if (OnExecute) {
    OnExecute(this);
    return true;
  }
  return false;
}

bool TBasicAction::Update() {
  if (OnUpdate) {
    OnUpdate(this);
    return true;
  }
  return false;
}

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

void TContainedAction::SetActionList(TCustomActionList* list) {
  if (list == action_list_) return;
  if (action_list_) {
    auto& v = action_list_->actions_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  action_list_ = list;
  if (list) list->actions_.push_back(this);
}

int TContainedAction::Index() const {
  if (!action_list_) return -1;
  auto& v = action_list_->actions_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

bool TContainedAction::Execute() {
  if (action_list_ && action_list_->ExecuteAction(this)) return true;
  return TBasicAction::Execute();
}

bool TContainedAction::Update() {
  if (action_list_ && action_list_->UpdateAction(this)) return true;
  return TBasicAction::Update();
}

void TCustomAction::Published(TPublisher<TCustomAction>& p) {
  p.Boolean("Checked", &TCustomAction::Checked, &TCustomAction::SetChecked).Default(false);
  p.Boolean("DisableIfNoHandler", &TCustomAction::DisableIfNoHandler, &TCustomAction::SetDisableIfNoHandler)
      .Default(true);
  p.Boolean("Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled).Default(true);
  p.Integer("ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex).Default(-1);
  p.Integer("ShortCut", &TCustomAction::ShortCut, &TCustomAction::SetShortCut).Default(0);
  p.Boolean("Visible", &TCustomAction::Visible, &TCustomAction::SetVisible).Default(true);
}

bool TCustomAction::Execute() {
  bool handled_update = TContainedAction::Update();
  if (!handled_update && disable_if_no_handler_ && !(ActionList() && ActionList()->OnExecute))
    enabled_ = static_cast<bool>(OnExecute);
  if (!enabled_) return false;
  return TContainedAction::Execute();
}

bool TCustomAction::HandleShortCut() { return Execute(); }

TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) { EnsureMenuHooks(); }

TCustomActionList::~TCustomActionList() {
  Destroying();
  // Actions without an owner belong to the list.
  while (!actions_.empty()) {
    TContainedAction* a = actions_.back();
    actions_.pop_back();
    a->action_list_ = nullptr;
    if (!a->Owner()) delete a;
  }
}

bool TCustomActionList::ExecuteAction(TBasicAction* action) {
  bool handled = false;
  if (OnExecute) OnExecute(action, handled);
  return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* action) {
  bool handled = false;
  if (OnUpdate) OnUpdate(action, handled);
  return handled;
}

bool TCustomActionList::IsShortCut(TMessage& key_message) {
  if (!enabled_) return false;
  TShortCut sc = ShortCutFromMessage(key_message);
  if ((sc & 0xFF) == 0) return false;
  std::vector<TContainedAction*> copy = actions_;
  for (TContainedAction* c : copy) {
    auto* a = dynamic_cast<TCustomAction*>(c);
    if (!a) continue;
    bool match = a->ShortCut() == sc ||
                 std::find(a->SecondaryShortCuts().begin(), a->SecondaryShortCuts().end(), sc) !=
                     a->SecondaryShortCuts().end();
    if (match) return a->HandleShortCut();
  }
  return false;
}

// ---------------------------------------------------------------------------
// Hooks

namespace {

bool IsModifierKey(WORD vk) {
  return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LSHIFT || vk == VK_RSHIFT ||
         vk == VK_LCONTROL || vk == VK_RCONTROL || vk == VK_LMENU || vk == VK_RMENU;
}

template <class T>
void OwnedOf(TComponent* owner, std::vector<T*>& out) {
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    TComponent* c = owner->Components(i);
    if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  }
}

bool ShortCutHook(TWinControl* focused, TMessage& m) {
  if (m.Msg != CN_KEYDOWN && m.Msg != CN_SYSKEYDOWN && m.Msg != WM_KEYDOWN && m.Msg != WM_SYSKEYDOWN) return false;
  WORD vk = static_cast<WORD>(m.WParam & 0xFF);
  if (vk == 0 || IsModifierKey(vk)) return false;
  TShortCut sc = ShortCutFromMessage(m);
  for (TControl* c = focused; c; c = c->Parent())
    if (TPopupMenu* pm = c->PopupMenu(); pm && pm->IsShortCut(m)) return true;
  TCustomForm* form = GetParentForm(focused);
  if (!form) return false;
  std::vector<TMainMenu*> menus;
  OwnedOf(form, menus);
  for (TMainMenu* mm : menus)
    if (mm->IsShortCut(m)) return true;
  std::vector<TCustomActionList*> lists;
  OwnedOf(form, lists);
  for (TCustomActionList* l : lists)
    if (l->IsShortCut(m)) return true;
  // Alt with a letter or digit: the accelerators of the form's controls.
  if ((sc & scAlt) && !(sc & scCtrl) && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
    char16_t ch = (vk >= 'A' && vk <= 'Z') ? static_cast<char16_t>(vk + 32) : static_cast<char16_t>(vk);
    if (form->Perform(CM_DIALOGCHAR, ch, m.LParam) != 0) return true;
  }
  return false;
}

bool PopupHook(TPopupMenu* menu, TControl* control, TPoint screen) {
  if (!menu || !menu->AutoPopup()) return false;
  menu->SetPopupComponent(control);
  menu->Popup(screen.x, screen.y);
  return true;
}

}  // namespace

namespace qx::gui {
void EnsureMenuHooks() {
  static bool done = [] {
    SetShortCutHook(ShortCutHook);
    SetPopupMenuHook(PopupHook);
    return true;
  }();
  (void)done;
}
}  // namespace qx::gui

namespace qx::gui::testing {

void ChooseNextPopupItem(std::function<TMenuItem*(TPopupMenu* menu)> choose) {
  std::lock_guard<std::mutex> lock(g_choice_mutex);
  g_choices.push_back(std::move(choose));
}

void ClearPopupChoices() {
  std::lock_guard<std::mutex> lock(g_choice_mutex);
  g_choices.clear();
}

bool SavePopupMenuToPng(TPopupMenu* menu, const UnicodeString& file_name) {
  EnsureGuiApplication();
  TMenuItem* chosen = nullptr;
  QMenu qm;
  FillMenu(&qm, menu->Items(), menu->OwnerDraw(), &chosen);
  qm.ensurePolished();
  qm.adjustSize();
  QImage img = qm.grab().toImage();
  if (img.isNull()) return false;
  return img.save(QString::fromStdU16String(file_name), "PNG");
}

}  // namespace qx::gui::testing
