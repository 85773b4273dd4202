// Combo boxes, list boxes and the report-style list view over Qt's item
// controls.
#include "platform/gui/list_controls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTreeWidget>

#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/std_private.h"

using namespace qx::gui;

namespace {

// Presents Qt's combo box, list widget and tree widget as controls that keep their own items,
// selection and text, so they can be used before a widget exists and after it is recreated.
// Setters change the stored state and push it to the widget with syncing_ set, which keeps the
// widget's signals from being taken for user input. User input comes back through Qt signals; the
// combo and list box turn it into notification commands that Dispatch maps to events, while the
// list view raises its events directly. WidgetCreated fills a new widget from the stored state,
// and DestroyWnd saves what a combo or list box widget alone knows.
TRect FromQ(const QRect& r) { return TRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }

// Items of owner-drawn lists: sized and painted by the control.
class OwnerDrawDelegate : public QStyledItemDelegate {
 public:
  using Paint = std::function<void(TCanvas*, int, TRect, TOwnerDrawState)>;
  using Height = std::function<int(int)>;
  // Both callbacks run whenever Qt paints or measures a row, so the control they capture must
  // outlive the delegate or the widget that uses it.
  OwnerDrawDelegate(QObject* parent, Paint paint, Height height)
      : QStyledItemDelegate(parent), paint_(std::move(paint)), height_(std::move(height)) {}
  // The item rectangle is in viewport coordinates, so the canvas must reach its far corner.
  // QRect's right() is left + width - 1, hence the + 1: a row at (0, 20) of 100 by 16 has right 99
  // and bottom 35, which gives a canvas of 100 by 36.
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
    PainterCanvas c(p, TSize{o.rect.right() + 1, o.rect.bottom() + 1});
    TOwnerDrawState s;
    if (o.state & QStyle::State_Selected) s << odSelected;
    if (o.state & QStyle::State_HasFocus) s << odFocused;
    if (!(o.state & QStyle::State_Enabled)) s << odDisabled;
    paint_(&c, index.row(), FromQ(o.rect), s);
  }
  // A measuring handler that answers zero or less still gets a row one pixel high, and the width
  // is at least 20.
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& index) const override {
    return QSize(std::max(o.rect.width(), 20), std::max(1, height_(index.row())));
  }

 private:
  Paint paint_;
  Height height_;
};

// Items of standard lists: the style's look, and the line that has the
// focus framed as Windows frames it, by a dotted outline and nothing else.
// A line can have the focus without being chosen (a list that takes the
// focus with no line chosen frames its first line), and the frame shows
// whether the focus came by the keyboard or otherwise; the style's own
// frame would show only after a Tab through Qt's focus chain.
class FocusFrameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base class paints from a copy without the focus flag, so the style draws no frame of its
  // own. The original option then decides whether the dotted frame is added. Saving and restoring
  // the painter keeps the canvas's pen and brush out of the next row.
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
    QStyleOptionViewItem plain(o);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(p, plain, index);
    if (!(o.state & QStyle::State_HasFocus)) return;
    p->save();
    PainterCanvas c(p, TSize{o.rect.right() + 1, o.rect.bottom() + 1});
    c.DrawFocusRect(FromQ(o.rect));
    p->restore();
  }
};

// The Qt list of a list box. A list of one choice with no line chosen
// takes its first navigation key to choose the line with the focus frame
// (the first line when no line has it), as a Windows list box does; the
// next keys move on from there.
class ListBoxWidget : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (selectionMode() == QAbstractItemView::SingleSelection && count() > 0 && selectedItems().isEmpty() &&
        IsNavigationKey(e->key())) {
      // currentRow() is -1 when no line has the frame, and max turns that into row 0. The
      // selection change raises itemSelectionChanged, so the key is reported to the control just
      // as a click would be.
      setCurrentRow(std::max(currentRow(), 0), QItemSelectionModel::ClearAndSelect);
      scrollToItem(currentItem());
      e->accept();
      return;
    }
    QListWidget::keyPressEvent(e);
  }

 private:
  static bool IsNavigationKey(int key) {
    switch (key) {
      case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Home: case Qt::Key_End:
      case Qt::Key_PageUp: case Qt::Key_PageDown:
        return true;
      default:
        return false;
    }
  }
};

// Sets the font and brush for one item before DrawItem runs. Assigning the control's font first
// drops the text colour left by the item before. Disabled wins over selected: an item with both
// gets the control's own background and grey text.
void PrepareItemCanvas(TCanvas* c, TWinControl* control, TOwnerDrawState state) {
  c->Font()->Assign(*control->Font());
  bool sel = state.Contains(odSelected) && !state.Contains(odDisabled);
  c->Brush()->SetColor(sel ? clHighlight : control->Color());
  c->Brush()->SetStyle(bsSolid);
  if (sel) c->Font()->SetColor(clHighlightText);
  if (state.Contains(odDisabled)) c->Font()->SetColor(clGrayText);
}

}  // namespace

// ---------------------------------------------------------------------------
// Combo box

namespace {

// The Qt side of a combo box. It tells its control when the list opens and closes and draws the
// field where Qt's own drawing does not do. After Detach it has no control and behaves as a plain
// QComboBox, so late events during teardown reach nobody.
class ComboWidget : public QComboBox {
 public:
  ComboWidget(TCustomComboBox* owner, QWidget* parent) : QComboBox(parent), owner_(owner) {}
  void Detach() { owner_ = nullptr; }
  // True from the end of showPopup until hidePopup; DroppedDown() answers from it.
  bool dropped = false;
  bool opening = false;  // CBN_DROPDOWN is being handled
  // Set for the owner-drawn styles alone. When present it draws the field's content in place of
  // the current item's text.
  std::function<void(QPainter*, QRect)> paint_field;

  // The drop-down notice goes out before the list is shown, so items added by its handler appear
  // in the list that opens.
  void showPopup() override {
    if (owner_) {
      TCustomComboBox* o = owner_;
      opening = true;
      Guarded(o, [&] { NotifyCommand(o, CBN_DROPDOWN); });
      opening = false;
    }
    // The handler may have destroyed or recreated the control's window, and DestroyWnd detaches
    // this widget. The pointer is therefore read again before the list is shown.
    if (!owner_) return;
    // The press that opens the list gave the field the mouse capture, but
    // its release (and the click that picks an item) goes to the list. A
    // field that kept the capture would take every later click in the form
    // and open the list again, so the list takes the mouse over here.
    if (owner_->MouseCapture()) owner_->SetMouseCapture(false);
    QComboBox::showPopup();
    dropped = true;
  }
  // Qt can call this with no list open, so the earlier state decides whether a close is reported.
  // The flag is cleared before the notice goes out, and a handler that asks DroppedDown() gets
  // false.
  void hidePopup() override {
    bool was = dropped;
    QComboBox::hidePopup();
    dropped = false;
    if (was && owner_) {
      TCustomComboBox* o = owner_;
      Guarded(o, [&] { NotifyCommand(o, CBN_CLOSEUP); });
    }
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    // A drop-down list without edit field shows the focus as Windows' does:
    // its text highlighted inside a focus rectangle. Qt's style would show
    // it only after a Tab that went through Qt's own focus chain.
    const bool focus_field = owner_ && !isEditable() && owner_->Focused() && !dropped;
    // Qt paints the whole control unless there is an owner-drawn field or a focused drop-down list
    // to show. Those two go on below, where the style draws the frame and arrow and the field is
    // filled in by hand.
    if (!owner_ || (!paint_field && !focus_field)) {
      QComboBox::paintEvent(e);
      if (owner_) PaintOverNative(owner_, this);
      return;
    }
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The text is kept aside and removed from the option. Otherwise the style could draw text and
    // icon beneath what is painted here.
    const QString text = opt.currentText;
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    QRect r = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    if (paint_field) {
      paint_field(&p, r);
    } else {
      PainterCanvas c(&p, TSize{width(), height()});
      const TRect field = FromQ(r);
      c.Font()->Assign(*owner_->Font());
      c.Font()->SetColor(clHighlightText);
      c.Brush()->SetColor(clHighlight);
      c.Brush()->SetStyle(bsSolid);
      c.FillRect(field);
      const UnicodeString t = text.toStdU16String();
      // The text starts 2 pixels in and is centred by height: a field 17 high with text 13 high
      // puts it (17 - 13) / 2 = 2 pixels down.
      c.TextRect(field, field.Left + 2, field.Top + (field.Height() - c.TextHeight(t)) / 2, t);
      c.DrawFocusRect(field);
    }
    // Qt allows one active painter on a widget at a time, so this one ends before PaintOverNative
    // is given the same widget.
    p.end();
    PaintOverNative(owner_, this);
  }

 private:
  TCustomComboBox* owner_;
};

}  // namespace

// The QPointer turns null by itself when Qt deletes the widget, for instance with its parent.
// draw_canvas is set while an item is being drawn; idle_canvas is made on first use outside
// drawing.
struct TCustomComboBox::Impl {
  QPointer<ComboWidget> combo;
  TCanvas* draw_canvas = nullptr;
  std::unique_ptr<TCanvas> idle_canvas;
};

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner), d_(std::make_unique<Impl>()), items_(std::make_unique<TStringList>()) {
  SetControlStyle(TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 145, 21);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
  items_->OnChange = [this](TObject*) {
    // The index is a position, not tied to an item's text. With item 2 chosen, a list that shrinks
    // to two items leaves no choice (-1), and this must be settled before SyncItems hands the
    // index to the widget.
    if (item_index_ >= items_->Count()) item_index_ = -1;
    SyncItems();
  };
}

// The items' handler captures this control, so it is removed before the window and the members go.
TCustomComboBox::~TCustomComboBox() {
  Destroying();
  items_->OnChange = nullptr;
  DestroyHandle();
}

void TCustomComboBox::Published(TPublisher<TCustomComboBox>& p) {
  p.Integer("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount).Default(8);
  p.Integer("ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex).Default(-1);
  p.StringList("Items", &TCustomComboBox::Items);
  p.Integer("MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength).Default(0);
  p.Boolean("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted).Default(false);
  p.Enum("Style", {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"},
         &TCustomComboBox::Style, &TCustomComboBox::SetStyle)
      .Default(csDropDown);
  p.Event("OnChange", &TCustomComboBox::OnChange);
  p.Event("OnCloseUp", &TCustomComboBox::OnCloseUp);
  p.Event("OnDropDown", &TCustomComboBox::OnDropDown);
  p.Event("OnSelect", &TCustomComboBox::OnSelect);
}

// While a widget exists it has the true index; item_index_ answers before the widget is made and
// after it is gone.
int TCustomComboBox::ItemIndex() const { return d_->combo ? d_->combo->currentIndex() : item_index_; }

// An index out of range means no choice. The change is made under syncing_, so setting the index
// from code sends no CBN_SELCHANGE and fires neither OnSelect nor OnChange.
void TCustomComboBox::SetItemIndex(int v) {
  if (v < -1 || v >= items_->Count()) v = -1;
  item_index_ = v;
  if (d_->combo) {
    syncing_ = true;
    d_->combo->setCurrentIndex(v);
    syncing_ = false;
  }
  // Choosing an item makes its text the stored text; -1 leaves the stored text as it was, which
  // SetText relies on for text that matches no item.
  if (v >= 0) TWinControl::SetText(items_->Strings(v));
}

// The answer comes from the widget when there is one. Without it, a style with no edit field
// answers the chosen item's text, and an editable one answers the stored text, which need not
// match any item.
UnicodeString TCustomComboBox::GetText() const {
  if (d_->combo) return d_->combo->currentText().toStdU16String();
  if (style_ != csDropDown && style_ != csSimple) {
    return item_index_ >= 0 ? items_->Strings(item_index_) : UnicodeString();
  }
  return TWinControl::GetText();
}

void TCustomComboBox::SetText(const UnicodeString& s) {
  bool editable = style_ == csDropDown || style_ == csSimple;
  if (!editable) {
    // Without an edit field the text can be nothing but an item's. Text that is not in the list
    // gives -1 and clears the choice.
    SetItemIndex(items_->IndexOf(s));
    return;
  }
  int idx = items_->IndexOf(s);
  if (d_->combo) {
    syncing_ = true;
    // Setting the index also changes the edit field's text, so the index goes first and the wanted
    // text after it. In the other order, text that matches no item would be lost.
    d_->combo->setCurrentIndex(idx);
    if (d_->combo->lineEdit()) d_->combo->lineEdit()->setText(QString::fromStdU16String(s));
    syncing_ = false;
  }
  item_index_ = idx;
  TWinControl::SetText(s);
}

void TCustomComboBox::SetStyle(TComboBoxStyle s) {
  if (s == style_) return;
  style_ = s;
  // The edit field, the item delegate and the field painter are chosen in CreateWidget, so a new
  // style needs a new widget. DestroyWnd carries text and index across.
  RecreateWnd();
}

void TCustomComboBox::SetDropDownCount(int v) {
  drop_down_count_ = std::max(1, v);
  if (d_->combo) d_->combo->setMaxVisibleItems(drop_down_count_);
}

void TCustomComboBox::SetItemHeight(int v) {
  if (v <= 0 || v == item_height_) return;
  item_height_ = v;
  if (d_->combo) d_->combo->view()->doItemsLayout();
}

void TCustomComboBox::SetSorted(bool v) {
  if (v == sorted_) return;
  sorted_ = v;
  items_->SetSorted(v);
}

void TCustomComboBox::SetMaxLength(int v) {
  max_length_ = std::max(0, v);
  // A limit of 0 means none; the edit field is then given 32767, QLineEdit's own default.
  if (d_->combo && d_->combo->lineEdit()) d_->combo->lineEdit()->setMaxLength(max_length_ > 0 ? max_length_ : 32767);
}

// Also true while the drop-down handler runs and the list is not yet on screen, so a handler can
// already size the list.
bool TCustomComboBox::ListOpenOrOpening() const {
  return d_ && d_->combo && (d_->combo->dropped || d_->combo->opening);
}

// The rectangle of field and list together, at the control's own position. A list height given
// through SetBounds is used as it is; otherwise it is estimated from the rows shown. With a field
// 21 high, rows of 16, three items and a limit of eight, the height is 21 + 3 * 16 + 2 = 71.
TRect TCustomComboBox::DroppedControlRect() {
  if (!ListOpenOrOpening()) list_height_ = 0;
  const int w = std::max(Width(), dropped_width_);
  if (list_height_ > 0) return Bounds(Left(), Top(), w, Height() + list_height_);
  const int shown = std::max(1, std::min(items_->Count(), drop_down_count_));
  return Bounds(Left(), Top(), w, Height() + shown * GetItemHt() + 2);
}

void TCustomComboBox::SetBounds(int left, int top, int width, int height) {
  // While a drop-down combo box opens or is open, Windows takes the height
  // it is given as the field and the list together: the field keeps its
  // own height and the list gets the rest.
  if (!ListOpenOrOpening()) list_height_ = 0;
  else if (style_ != csSimple && height != Height()) {
    // With a field 21 high, a request for 121 gives the list 100 and leaves the field at 21. A
    // request equal to the field's height does not come here and leaves the list height as it was.
    list_height_ = std::max(0, height - Height());
    height = Height();
  }
  TWinControl::SetBounds(left, top, width, height);
}

bool TCustomComboBox::DroppedDown() const { return d_->combo && d_->combo->dropped; }

// Goes through the widget's own methods, so opening and closing from code sends the same notices
// as the user's doing it. Nothing happens without a widget or when the state is already right.
void TCustomComboBox::SetDroppedDown(bool v) {
  if (!d_->combo || v == DroppedDown()) return;
  if (v) d_->combo->showPopup();
  else d_->combo->hidePopup();
}

void TCustomComboBox::SetDroppedWidth(int v) {
  dropped_width_ = std::max(0, v);
  if (d_->combo) d_->combo->view()->setMinimumWidth(dropped_width_);
}

void TCustomComboBox::Clear() {
  items_->Clear();
  SetItemIndex(-1);
  TWinControl::SetText(UnicodeString());
}

// While an item is being drawn this is the canvas over Qt's painter, so handlers draw into the
// row. At other times it is a canvas on the control itself.
TCanvas* TCustomComboBox::Canvas() {
  if (d_->draw_canvas) return d_->draw_canvas;
  if (!d_->idle_canvas) d_->idle_canvas = std::make_unique<TControlCanvas>(this);
  return d_->idle_canvas.get();
}

// The default drawing relies on the colours and font set by PrepareItemCanvas. The index is -1
// when the field is drawn with nothing chosen; then the background alone is filled.
void TCustomComboBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  TCanvas* c = Canvas();
  c->FillRect(rect);
  if (index >= 0 && index < items_->Count()) c->TextOut(rect.Left + 2, rect.Top, items_->Strings(index));
}

void TCustomComboBox::MeasureItem(int index, int& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}
// OnSelect takes the place of OnChange for a choice from the list: with a handler on OnSelect,
// Change is not called. Typing in the edit field goes to Change directly.
void TCustomComboBox::Select() {
  if (OnSelect) OnSelect(this);
  else Change();
}
void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}
void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

QWidget* TCustomComboBox::CreateWidget(QWidget* parent) {
  auto* c = new ComboWidget(this, parent);
  d_->combo = c;
  bool editable = style_ == csDropDown || style_ == csSimple;
  c->setEditable(editable);
  // By default Qt adds typed text to the list on Enter. That would leave the widget with an item
  // that items_ lacks, and the two must agree by index.
  c->setInsertPolicy(QComboBox::NoInsert);
  if (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable) {
    auto paint = [this](TCanvas* cv, int row, TRect r, TOwnerDrawState s) {
      PrepareItemCanvas(cv, this, s);
      // The canvas in use is put back afterwards instead of being cleared, so an item drawn while
      // another is being drawn does not take the outer one's canvas away.
      TCanvas* saved = d_->draw_canvas;
      d_->draw_canvas = cv;
      Guarded(this, [&] { DrawItem(row, r, s); });
      d_->draw_canvas = saved;
    };
    auto height = [this](int row) {
      int h = GetItemHt();
      // The handler starts from the common item height and may change it; the fixed style keeps
      // that height for all rows.
      if (style_ == csOwnerDrawVariable) Guarded(this, [&] { MeasureItem(row, h); });
      return h;
    };
    // A Qt view does not own its delegate. Giving the combo as parent has the delegate deleted
    // along with it.
    c->setItemDelegate(new OwnerDrawDelegate(c, paint, height));
    c->paint_field = [this, paint](QPainter* p, QRect r) {
      PainterCanvas cv(p, TSize{r.right() + 1, r.bottom() + 1});
      TOwnerDrawState s;
      s << odComboBoxEdit;
      // The field looks chosen while it has the focus and the list is closed. Once the list is
      // open, the highlight belongs to the rows in it.
      if (Focused() && !DroppedDown()) s << odSelected << odFocused;
      if (!Enabled()) s << odDisabled;
      paint(&cv, ItemIndex(), FromQ(r), s);
      // Windows frames the focused field of an owner-drawn list after the
      // item is drawn.
      if (s.Contains(odFocused)) cv.DrawFocusRect(FromQ(r));
    };
  }
  QObject::connect(c, &QComboBox::currentIndexChanged, c, [this](int i) {
    // Changes made by the control itself end here. Without this check, filling the list would
    // report choices the user never made.
    if (syncing_) return;
    item_index_ = i;
    Guarded(this, [&] { NotifyCommand(this, CBN_SELCHANGE); });
  });
  if (c->lineEdit()) {
    // textEdited is raised by typing and not by setText, so text set from code is not reported as
    // an edit.
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [this](const QString&) {
      if (syncing_) return;
      Guarded(this, [&] { NotifyCommand(this, CBN_EDITCHANGE); });
    });
  }
  return c;
}

void TCustomComboBox::WidgetCreated() {
  if (!d_->combo) return;
  // Keys and clicks in an editable combo go to its inner line edit, so that widget gets a bridge
  // as well.
  if (QLineEdit* e = d_->combo->lineEdit()) InstallBridge(WindowData(), e);
  SyncItems();
  // Choosing the item in SyncItems puts that item's text in the edit field. The stored text is
  // written afterwards, as it may be something the user typed.
  if (d_->combo->lineEdit()) {
    syncing_ = true;
    d_->combo->lineEdit()->setText(QString::fromStdU16String(TWinControl::GetText()));
    syncing_ = false;
  }
  SyncWidget();
}

// Text and index are read while the widget is still there. Detaching and disconnecting come before
// the base class destroys it, so nothing sent during teardown reaches the control. The text is
// stored at the end for the next widget to take up.
void TCustomComboBox::DestroyWnd() {
  if (d_->combo) {
    UnicodeString t = GetText();
    item_index_ = d_->combo->currentIndex();
    d_->combo->Detach();
    QObject::disconnect(d_->combo, nullptr, nullptr, nullptr);
    if (d_->combo->lineEdit()) QObject::disconnect(d_->combo->lineEdit(), nullptr, nullptr, nullptr);
    d_->combo = nullptr;
    TWinControl::SetText(t);
  }
  TWinControl::DestroyWnd();
}

void TCustomComboBox::FontChanged() {
  TWinControl::FontChanged();
  SyncWidget();
}

void TCustomComboBox::SyncWidget() {
  if (!d_->combo) return;
  ApplyLook(d_->combo, this, true);
  d_->combo->setMaxVisibleItems(drop_down_count_);
  if (d_->combo->lineEdit()) d_->combo->lineEdit()->setMaxLength(max_length_ > 0 ? max_length_ : 32767);
  if (dropped_width_ > 0) d_->combo->view()->setMinimumWidth(dropped_width_);
}

// Replaces the widget's whole list. clear() empties an edit field too, and adding items to an
// empty combo can make the first one current. The typed text is therefore saved first, the index
// is set after filling, and the text is put back when no item is chosen.
void TCustomComboBox::SyncItems() {
  if (!d_->combo) return;
  syncing_ = true;
  QString edit_text = d_->combo->lineEdit() ? d_->combo->lineEdit()->text() : QString();
  d_->combo->clear();
  QStringList l;
  for (int i = 0; i < items_->Count(); ++i) l << QString::fromStdU16String(items_->Strings(i));
  d_->combo->addItems(l);
  d_->combo->setCurrentIndex(item_index_);
  if (d_->combo->lineEdit() && item_index_ < 0) d_->combo->lineEdit()->setText(edit_text);
  syncing_ = false;
}

void TCustomComboBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      // With the list open the control asks for all keys, so that Enter and Escape act on the list
      // and not on the form's buttons.
      m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (DroppedDown() ? DLGC_WANTALLKEYS : 0);
      return;
    case CN_COMMAND:
      switch (HIWORD(m.WParam)) {
        case CBN_SELCHANGE: {
          int i = ItemIndex();
          // The stored text is brought up to date before Click and Select run, so that handlers
          // find it matching the new choice.
          if (i >= 0) TWinControl::SetText(items_->Strings(i));
          Click();
          Select();
          break;
        }
        case CBN_EDITCHANGE: Change(); break;
        case CBN_DROPDOWN: DropDown(); break;
        case CBN_CLOSEUP: CloseUp(); break;
        default: break;
      }
      return;
    case CB_GETCOUNT: m.Result = items_->Count(); return;
    case CB_GETCURSEL: m.Result = ItemIndex(); return;
    case CB_SETCURSEL:
      // WParam is unsigned; going through a signed type of the same width keeps -1, which clears
      // the choice, as -1.
      SetItemIndex(static_cast<int>(static_cast<std::intptr_t>(m.WParam)));
      m.Result = ItemIndex();
      return;
    case CB_SHOWDROPDOWN: SetDroppedDown(m.WParam != 0); m.Result = 1; return;
    case CB_GETDROPPEDSTATE: m.Result = DroppedDown() ? 1 : 0; return;
    case CB_GETDROPPEDCONTROLRECT:
      if (m.LParam) *reinterpret_cast<TRect*>(m.LParam) = DroppedControlRect();
      m.Result = m.LParam ? 1 : 0;
      return;
    case CB_SETITEMHEIGHT: {
      int h = static_cast<int>(m.LParam);
      // An index of -1 means the field and other values the rows of the list. The control is 6
      // pixels higher than its field: a field height of 16 makes the control 22 high.
      if (static_cast<std::intptr_t>(m.WParam) == -1) {
        field_height_ = h;
        if (h > 0) SetHeight(h + 6);
      } else {
        SetItemHeight(h);
      }
      m.Result = 0;
      return;
    }
    case CB_GETITEMHEIGHT:
      // With no field height set, the answer is worked out the other way: a control 21 high has a
      // field of 15.
      m.Result = static_cast<std::intptr_t>(m.WParam) == -1 ? (field_height_ ? field_height_ : Height() - 6)
                                                           : item_height_;
      return;
    case CB_SETDROPPEDWIDTH: SetDroppedWidth(static_cast<int>(m.WParam)); m.Result = dropped_width_; return;
    case CM_COLORCHANGED: case CM_ENABLEDCHANGED:
      // The base class handles the change first, so that SyncWidget applies the look with the new
      // state.
      TWinControl::Dispatch(m);
      SyncWidget();
      return;
    case WM_SETFOCUS: case WM_KILLFOCUS:
      // The field shows whether the list has the focus.
      TWinControl::Dispatch(m);
      if (d_->combo) d_->combo->update();
      return;
    default: break;
  }
  TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// List box

struct TCustomListBox::Impl {
  QPointer<QListWidget> list;
  TCanvas* draw_canvas = nullptr;
  std::unique_ptr<TCanvas> idle_canvas;
};

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner), d_(std::make_unique<Impl>()), items_(std::make_unique<TStringList>()) {
  SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks, csOpaque});
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
  items_->OnChange = [this](TObject*) {
    // The index and the flags are fitted to the new count before SyncItems reads them. New lines
    // start unselected.
    if (item_index_ >= items_->Count()) item_index_ = -1;
    selected_.resize(static_cast<size_t>(items_->Count()));
    SyncItems();
  };
}

TCustomListBox::~TCustomListBox() {
  Destroying();
  items_->OnChange = nullptr;
  DestroyHandle();
}

void TCustomListBox::Published(TPublisher<TCustomListBox>& p) {
  p.Boolean("ExtendedSelect", &TCustomListBox::ExtendedSelect, &TCustomListBox::SetExtendedSelect).Default(true);
  p.Integer("ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight).Default(13);
  p.StringList("Items", &TCustomListBox::Items);
  p.Boolean("MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect).Default(false);
  p.Boolean("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted).Default(false);
  p.Enum("Style", {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual", "lbVirtualOwnerDraw"},
         &TCustomListBox::Style, &TCustomListBox::SetStyle)
      .Default(lbStandard);
}

int TCustomListBox::ItemIndex() const {
  if (!d_->list) return item_index_;
  // A list of many choices answers the line with the focus frame; a list of
  // one choice answers its chosen line, and none while only the frame
  // stands on a line.
  const int row = d_->list->currentRow();
  if (multi_select_) return row;
  if (row >= 0 && row < d_->list->count() && d_->list->item(row)->isSelected()) return row;
  // The line with the frame may be unselected while another line is the chosen one, so the
  // selection itself is asked next.
  const QList<QListWidgetItem*> chosen = d_->list->selectedItems();
  return chosen.isEmpty() ? -1 : d_->list->row(chosen.first());
}

// In a list of one choice the flags are rewritten so that line v alone is set. In a list of many
// choices, an index of 0 or more just moves the frame, and NoUpdate leaves the selected lines
// alone. Neither sends LBN_SELCHANGE, because of syncing_.
void TCustomListBox::SetItemIndex(int v) {
  if (v < -1 || v >= items_->Count()) v = -1;
  item_index_ = v;
  if (!multi_select_) std::fill(selected_.begin(), selected_.end(), false);
  if (v >= 0 && !multi_select_) selected_[static_cast<size_t>(v)] = true;
  if (d_->list) {
    syncing_ = true;
    if (v < 0) {
      d_->list->clearSelection();
      d_->list->setCurrentRow(-1);
    } else {
      d_->list->setCurrentRow(v, multi_select_ ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
    }
    syncing_ = false;
  }
}

void TCustomListBox::SetMultiSelect(bool v) {
  if (v == multi_select_) return;
  multi_select_ = v;
  SyncWidget();
}
void TCustomListBox::SetExtendedSelect(bool v) {
  if (v == extended_select_) return;
  extended_select_ = v;
  SyncWidget();
}

// An index out of range throws here and in SetSelected, whereas SetItemIndex takes it as no
// choice. The widget answers while it exists; the flags do so without one.
bool TCustomListBox::Selected(int index) const {
  if (index < 0 || index >= items_->Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  if (d_->list) return d_->list->item(index)->isSelected();
  return selected_[static_cast<size_t>(index)];
}

void TCustomListBox::SetSelected(int index, bool v) {
  if (index < 0 || index >= items_->Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  // Selecting in a list of one choice goes through SetItemIndex, which drops the choice made
  // before.
  if (!multi_select_ && v) {
    SetItemIndex(index);
    return;
  }
  selected_[static_cast<size_t>(index)] = v;
  if (d_->list) {
    syncing_ = true;
    d_->list->item(index)->setSelected(v);
    syncing_ = false;
  }
}

// A list of one choice answers -1 and not a count, as Windows does for LB_GETSELCOUNT.
int TCustomListBox::SelCount() const {
  if (!multi_select_) return -1;
  int n = 0;
  for (int i = 0; i < items_->Count(); ++i)
    if (Selected(i)) ++n;
  return n;
}

void TCustomListBox::SetSorted(bool v) {
  if (v == sorted_) return;
  sorted_ = v;
  items_->SetSorted(v);
}

void TCustomListBox::SetStyle(TListBoxStyle s) {
  if (s == style_) return;
  style_ = s;
  RecreateWnd();
}

// A standard list takes its row height from Qt and not from item_height_. An empty list has no row
// to measure, so the font's height stands in, and item_height_ is the last resort.
int TCustomListBox::ItemHeight() const {
  if (style_ == lbStandard && d_->list) {
    int h = d_->list->sizeHintForRow(0);
    if (h <= 0) h = QFontMetrics(d_->list->font()).height();
    return h > 0 ? h : item_height_;
  }
  return item_height_;
}

void TCustomListBox::SetIntegralHeight(bool v) {
  if (v == integral_height_) return;
  integral_height_ = v;
  // Setting the same bounds again makes SetBounds round the height now, without waiting for the
  // next resize.
  if (v) SetBounds(Left(), Top(), Width(), Height());
}

void TCustomListBox::SetBounds(int left, int top, int width, int height) {
  if (integral_height_) {
    TCreateParams p;
    CreateParams(p);
    const int border = (p.ExStyle & WS_EX_CLIENTEDGE) ? 4 : 0;
    const int ih = std::max(1, ItemHeight());
    // Rounds down to whole rows inside the border. A height of 97 with a border of 4 and rows of
    // 13 has room for 93 / 13 = 7 rows, which makes 4 + 91 = 95. A height no greater than the
    // border is left alone.
    if (height > border) height = border + (height - border) / ih * ih;
  }
  TWinControl::SetBounds(left, top, width, height);
}

void TCustomListBox::SetItemHeight(int v) {
  if (v <= 0 || v == item_height_) return;
  item_height_ = v;
  if (d_->list) d_->list->doItemsLayout();
}

int TCustomListBox::TopIndex() const {
  if (!d_->list) return 0;
  QListWidgetItem* it = d_->list->itemAt(2, 2);
  // With no item at that point, as in an empty list, the answer is 0.
  return it ? d_->list->row(it) : 0;
}

void TCustomListBox::SetTopIndex(int v) {
  if (!d_->list || v < 0 || v >= items_->Count()) return;
  d_->list->scrollToItem(d_->list->item(v), QAbstractItemView::PositionAtTop);
}

void TCustomListBox::SetBorderStyle(TBorderStyle s) {
  if (s == border_style_) return;
  border_style_ = s;
  RecreateWnd();
}

void TCustomListBox::Clear() {
  items_->Clear();
  item_index_ = -1;
}

// Finds the line under a client point. Where there is none, the answer is -1, or the item count
// when existing is false, which is the place after the last line.
int TCustomListBox::ItemAtPos(TPoint p, bool existing) const {
  int n = items_->Count();
  if (d_->list) {
    TRect in = const_cast<TCustomListBox*>(this)->NonClientInsets();
    // Qt looks up items in viewport coordinates, so the client point is first moved by the insets
    // into the widget and then mapped to the viewport. ItemRect goes the same way in reverse.
    QPoint vp = d_->list->viewport()->mapFrom(d_->list, QPoint(p.x + in.Left, p.y + in.Top));
    QModelIndex idx = d_->list->indexAt(vp);
    if (idx.isValid()) return idx.row();
    return existing ? -1 : n;
  }
  int i = item_height_ > 0 ? p.y / item_height_ : -1;
  if (p.y >= 0 && i >= 0 && i < n) return i;
  return existing ? -1 : n;
}

TRect TCustomListBox::ItemRect(int index) const {
  if (d_->list && index >= 0 && index < items_->Count()) {
    QRect r = d_->list->visualItemRect(d_->list->item(index));
    QPoint tl = d_->list->viewport()->mapTo(d_->list, r.topLeft());
    TRect in = const_cast<TCustomListBox*>(this)->NonClientInsets();
    return Bounds(tl.x() - in.Left, tl.y() - in.Top, r.width(), r.height());
  }
  return Bounds(0, index * item_height_, Width(), item_height_);
}

TCanvas* TCustomListBox::Canvas() {
  if (d_->draw_canvas) return d_->draw_canvas;
  if (!d_->idle_canvas) d_->idle_canvas = std::make_unique<TControlCanvas>(this);
  return d_->idle_canvas.get();
}

void TCustomListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  TCanvas* c = Canvas();
  c->FillRect(rect);
  if (index >= 0 && index < items_->Count()) c->TextOut(rect.Left + 2, rect.Top, items_->Strings(index));
}

void TCustomListBox::MeasureItem(int index, int& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomListBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  if (border_style_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

QWidget* TCustomListBox::CreateWidget(QWidget* parent) {
  auto* l = new ListBoxWidget(parent);
  d_->list = l;
  // A list box scrolls up and down only: a sideways bar would take the
  // room of a row from a list sized to its items.
  l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With uniform sizes Qt measures one row and uses its height for the rest, so this must be off
  // when rows differ in height.
  l->setUniformItemSizes(style_ != lbOwnerDrawVariable);
  if (style_ == lbOwnerDrawFixed || style_ == lbOwnerDrawVariable) {
    auto paint = [this](TCanvas* cv, int row, TRect r, TOwnerDrawState s) {
      PrepareItemCanvas(cv, this, s);
      TCanvas* saved = d_->draw_canvas;
      d_->draw_canvas = cv;
      Guarded(this, [&] { DrawItem(row, r, s); });
      d_->draw_canvas = saved;
    };
    auto height = [this](int row) {
      int h = item_height_;
      if (style_ == lbOwnerDrawVariable) Guarded(this, [&] { MeasureItem(row, h); });
      return h;
    };
    l->setItemDelegate(new OwnerDrawDelegate(l, paint, height));
  } else {
    l->setItemDelegate(new FocusFrameDelegate(l));
  }
  QObject::connect(l, &QListWidget::itemSelectionChanged, l, [this] {
    if (syncing_) return;
    // The index is stored before the notice goes out, so a handler run by it finds the new value.
    // Changes the control makes itself stop at the check above.
    item_index_ = ItemIndex();
    Guarded(this, [&] { NotifyCommand(this, LBN_SELCHANGE); });
  });
  // Qt puts the focus on the first line when the list takes the focus with
  // no line chosen, and chooses nothing: the line is framed, not chosen,
  // until a click or an arrow key chooses one.
  QObject::connect(l, &QListWidget::currentRowChanged, l, [this](int) {
    if (syncing_) return;
    // Moving the frame updates the index but sends no notice; a change of selection is reported by
    // the other handler.
    item_index_ = ItemIndex();
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [this](QListWidgetItem*) {
    Guarded(this, [&] { NotifyCommand(this, LBN_DBLCLK); });
  });
  return l;
}

void TCustomListBox::WidgetCreated() {
  if (!d_->list) return;
  // Qt delivers a scrolling view's mouse and paint events to its viewport, not to the view.
  InstallBridge(WindowData(), d_->list->viewport());
  // The selection mode must be set before the lines are filled in. A new list allows one choice,
  // and restoring several selected lines in that mode would keep just one.
  SyncWidget();
  SyncItems();
}

// Index and flags are taken from the widget while it still exists, since the user's selection is
// kept there. The loop stops at the shorter of the two lists, and lines without a counterpart stay
// unselected.
void TCustomListBox::DestroyWnd() {
  if (d_->list) {
    item_index_ = ItemIndex();
    selected_.assign(static_cast<size_t>(items_->Count()), false);
    for (int i = 0; i < items_->Count() && i < d_->list->count(); ++i)
      selected_[static_cast<size_t>(i)] = d_->list->item(i)->isSelected();
    QObject::disconnect(d_->list, nullptr, nullptr, nullptr);
    d_->list = nullptr;
  }
  TWinControl::DestroyWnd();
}

void TCustomListBox::FontChanged() {
  TWinControl::FontChanged();
  SyncWidget();
}

void TCustomListBox::SyncWidget() {
  if (!d_->list) return;
  ApplyLook(d_->list, this, true);
  d_->list->setFrameStyle(border_style_ == bsSingle ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
  // With extended selection a plain click replaces the selection and Ctrl or Shift adds to it;
  // without it, a click switches one line on or off.
  d_->list->setSelectionMode(!multi_select_      ? QAbstractItemView::SingleSelection
                             : extended_select_ ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::MultiSelection);
}

// Fills the widget from items_ and restores the selection: from the flags in a list of many
// choices, from the index in a list of one. Clearing and filling move Qt's current row, so
// syncing_ covers the whole of it.
void TCustomListBox::SyncItems() {
  if (!d_->list) return;
  syncing_ = true;
  d_->list->clear();
  // An emptied list starts again at its top: filled anew, it shows its
  // first line first.
  if (items_->Count() == 0) d_->list->scrollToTop();
  for (int i = 0; i < items_->Count(); ++i) {
    d_->list->addItem(QString::fromStdU16String(items_->Strings(i)));
    if (i < static_cast<int>(selected_.size()) && selected_[static_cast<size_t>(i)] && multi_select_)
      d_->list->item(i)->setSelected(true);
  }
  // In a list of many choices NoUpdate places the frame without disturbing the lines just
  // selected.
  if (item_index_ >= 0 && item_index_ < items_->Count())
    d_->list->setCurrentRow(item_index_,
                            multi_select_ ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
  syncing_ = false;
}

void TCustomListBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return;
    case CN_COMMAND:
      if (HIWORD(m.WParam) == LBN_SELCHANGE) Click();
      else if (HIWORD(m.WParam) == LBN_DBLCLK) DblClick();
      return;
    case LB_GETCOUNT: m.Result = items_->Count(); return;
    case LB_GETCURSEL: m.Result = ItemIndex(); return;
    case LB_SETCURSEL: SetItemIndex(static_cast<int>(static_cast<std::intptr_t>(m.WParam))); m.Result = ItemIndex(); return;
    case LB_GETTOPINDEX: m.Result = TopIndex(); return;
    case LB_SETTOPINDEX: SetTopIndex(static_cast<int>(m.WParam)); return;
    case LB_GETITEMHEIGHT: m.Result = ItemHeight(); return;
    // Looks for the first line that starts with the text, ignoring case, and chooses it. The text
    // is read as zero-terminated UTF-16.
    case LB_SELECTSTRING: {
      const int n = items_->Count();
      if (n == 0 || !m.LParam) {
        m.Result = LB_ERR;
        return;
      }
      const QString want = QString::fromStdU16String(reinterpret_cast<const char16_t*>(m.LParam));
      int start = static_cast<int>(static_cast<std::intptr_t>(m.WParam));
      if (start < 0 || start >= n) start = -1;
      for (int k = 1; k <= n; ++k) {
        // The search begins after the start line, wraps round and tries the start line last. With
        // five lines and a start of 3 the order is 4, 0, 1, 2, 3; a start of -1 gives 0 to 4.
        const int i = (start + k) % n;
        if (QString::fromStdU16String(items_->Strings(i)).startsWith(want, Qt::CaseInsensitive)) {
          SetItemIndex(i);
          m.Result = i;
          return;
        }
      }
      m.Result = LB_ERR;
      return;
    }
    case CM_COLORCHANGED: case CM_ENABLEDCHANGED:
      TWinControl::Dispatch(m);
      SyncWidget();
      return;
    default: break;
  }
  TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// List view

void TListColumn::SetCaption(const UnicodeString& s) {
  caption_ = s;
  if (view_) view_->RebuildHeader();
}
void TListColumn::SetWidth(int w) {
  width_ = w;
  if (view_) view_->RebuildHeader();
}
// Alignment is stored in the cells of the rows, so the header alone would not do and the rows are
// built anew.
void TListColumn::SetAlignment(TAlignment a) {
  alignment_ = a;
  if (view_) view_->Rebuild();
}

// The column belongs to this list. The pointer returned stays valid as more columns are added,
// because the vector moves the owning pointers and not the columns; Delete and Clear end it.
TListColumn* TListColumns::Add() {
  auto c = std::make_unique<TListColumn>();
  c->view_ = view_;
  c->index_ = Count();
  columns_.push_back(std::move(c));
  view_->Rebuild();
  return columns_.back().get();
}

void TListColumns::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  columns_.erase(columns_.begin() + index);
  // Columns after the deleted one move down by one, so their stored indexes are renumbered before
  // the view is rebuilt.
  for (int i = 0; i < Count(); ++i) columns_[static_cast<size_t>(i)]->index_ = i;
  view_->Rebuild();
}

void TListColumns::Clear() {
  columns_.clear();
  view_->Rebuild();
}

TListItem::TListItem(TListItems* owner) : owner_(owner), sub_items_(std::make_unique<TStringList>()) {
  // A change to the sub-items updates the row as a change of caption does. The destructor removes
  // the handler, since it captures the item.
  sub_items_->OnChange = [this](TObject*) { Changed(); };
}

TListItem::~TListItem() { sub_items_->OnChange = nullptr; }

void TListItem::SetCaption(const UnicodeString& s) {
  caption_ = s;
  Changed();
}

// Between BeginUpdate and EndUpdate the change is just kept in the item; the rebuild at the end
// shows it.
void TListItem::Changed() {
  if (owner_ && owner_->view_ && owner_->update_count_ == 0) owner_->view_->UpdateRow(this);
}

// With one choice allowed, items selected before are cleared and reported first, and then this one
// is set and reported. Setting the state an item already has does nothing and fires no event.
void TListItem::SetSelected(bool v) {
  if (v == selected_) return;
  TListView* view = owner_ ? owner_->view_ : nullptr;
  if (v && view && !view->MultiSelect()) {
    for (auto& i : owner_->items_)
      if (i.get() != this && i->selected_) {
        i->selected_ = false;
        if (view->OnSelectItem) view->OnSelectItem(view, i.get(), false);
      }
  }
  selected_ = v;
  if (view) {
    view->PushSelection();
    if (view->OnSelectItem) view->OnSelectItem(view, this, v);
  }
}

bool TListItem::Focused() const { return owner_ && owner_->view_ && owner_->view_->focused_ == this; }

// The view holds one pointer to the focused item, so giving the focus takes it from the item
// before. Removing it works just for the item that has it.
void TListItem::SetFocused(bool v) {
  if (!owner_ || !owner_->view_) return;
  if (v) owner_->view_->focused_ = this;
  else if (owner_->view_->focused_ == this) owner_->view_->focused_ = nullptr;
  owner_->view_->PushSelection();
}

int TListItem::Index() const { return owner_ ? owner_->IndexOf(this) : -1; }

void TListItem::Delete() {
  if (owner_) owner_->Delete(Index());
}

TListItems::~TListItems() { items_.clear(); }

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int index) {
  // An index out of range is moved to the nearer end: with four items, -3 inserts at the front and
  // 99 at the back.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, std::make_unique<TListItem>(this));
  if (update_count_ == 0) view_->Rebuild();
  return items_[static_cast<size_t>(index)].get();
}

void TListItems::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  TListItem* it = items_[static_cast<size_t>(index)].get();
  // The view's focus pointer is cleared before the item is destroyed, or it would point to freed
  // memory. Clear does the same.
  if (view_->focused_ == it) view_->focused_ = nullptr;
  items_.erase(items_.begin() + index);
  if (update_count_ == 0) view_->Rebuild();
}

void TListItems::Clear() {
  view_->focused_ = nullptr;
  items_.clear();
  if (update_count_ == 0) view_->Rebuild();
}

// Searches from the front by address. Items keep no index of their own, so Index(), and with it
// UpdateRow, costs more the further down the item stands.
int TListItems::IndexOf(const TListItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

void TListItems::BeginUpdate() { ++update_count_; }

// Calls nest: two BeginUpdate calls need two EndUpdate calls before the view is rebuilt. A call
// without a matching BeginUpdate is ignored, so the count never drops below zero.
void TListItems::EndUpdate() {
  if (update_count_ > 0 && --update_count_ == 0) view_->Rebuild();
}

struct TListView::Impl {
  QPointer<QTreeWidget> tree;
};

TListView::TListView(TComponent* owner)
    : TWinControl(owner), d_(std::make_unique<Impl>()), columns_(std::make_unique<TListColumns>(this)),
      items_(std::make_unique<TListItems>(this)) {
  SetBounds(0, 0, 250, 150);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
}

TListView::~TListView() {
  Destroying();
  DestroyHandle();
  items_.reset();
}

void TListView::SetColumnClick(bool v) {
  column_click_ = v;
  if (d_->tree) d_->tree->header()->setSectionsClickable(v);
}
void TListView::SetRowSelect(bool v) {
  row_select_ = v;
  if (d_->tree) d_->tree->setSelectionBehavior(v ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}
void TListView::SetGridLines(bool v) {
  grid_lines_ = v;
  if (d_->tree) d_->tree->setStyleSheet(v ? QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }") : QString());
}
void TListView::SetMultiSelect(bool v) {
  multi_select_ = v;
  if (d_->tree)
    d_->tree->setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}
void TListView::SetShowColumnHeaders(bool v) {
  show_headers_ = v;
  if (d_->tree) d_->tree->setHeaderHidden(!v);
}

// With several items selected this is the first in list order.
TListItem* TListView::Selected() const {
  for (auto& i : items_->items_)
    if (i->selected_) return i.get();
  return nullptr;
}

void TListView::SetSelected(TListItem* item) {
  if (!item) {
    // Each selected item is cleared through its own setter, so OnSelectItem is fired for it.
    for (auto& i : items_->items_)
      if (i->selected_) i->SetSelected(false);
    return;
  }
  item->SetSelected(true);
  focused_ = item;
  // SetSelected pushed the selection before focused_ was changed, and pushed nothing if the item
  // was already selected. This second push brings the focus to the tree.
  PushSelection();
}

int TListView::ItemIndex() const {
  TListItem* s = Selected();
  return s ? s->Index() : -1;
}

void TListView::SetItemIndex(int v) {
  if (v < 0 || v >= items_->Count()) SetSelected(nullptr);
  else SetSelected(items_->Item(v));
}

int TListView::SelCount() const {
  int n = 0;
  for (auto& i : items_->items_)
    if (i->selected_) ++n;
  return n;
}

TListItem* TListView::ItemFocused() const { return focused_; }

void TListView::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ExStyle |= WS_EX_CLIENTEDGE;
}

QWidget* TListView::CreateWidget(QWidget* parent) {
  auto* t = new QTreeWidget(parent);
  d_->tree = t;
  t->setRootIsDecorated(false);
  t->setItemsExpandable(false);
  t->setUniformRowHeights(true);
  t->setAllColumnsShowFocus(true);
  t->header()->setSectionsClickable(column_click_);
  t->header()->setStretchLastSection(false);
  QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [this] {
    if (syncing_) return;
    Guarded(this, [&] { SelectionFromWidget(); });
  });
  QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [this](QTreeWidgetItem*, int) {
    Guarded(this, [&] { DblClick(); });
  });
  QObject::connect(t->header(), &QHeaderView::sectionClicked, t, [this](int col) {
    // The column is checked against the list because the tree shows one column even when none is
    // defined, and a click there has no column to report.
    if (!column_click_ || col < 0 || col >= columns_->Count()) return;
    Guarded(this, [&] {
      if (OnColumnClick) OnColumnClick(this, columns_->Items(col));
    });
  });
  return t;
}

void TListView::WidgetCreated() {
  if (!d_->tree) return;
  InstallBridge(WindowData(), d_->tree->viewport());
  ApplyLook(d_->tree, this, true);
  // The setters are called with the values they already hold, since each also passes its value to
  // the tree, which did not exist when they were first set.
  SetRowSelect(row_select_);
  SetGridLines(grid_lines_);
  SetMultiSelect(multi_select_);
  SetShowColumnHeaders(show_headers_);
  Rebuild();
}

// Nothing is read back from the tree: the items hold the selection and focused_ the focus, so the
// next tree can be filled from them.
void TListView::DestroyWnd() {
  if (d_->tree) {
    QObject::disconnect(d_->tree, nullptr, nullptr, nullptr);
    QObject::disconnect(d_->tree->header(), nullptr, nullptr, nullptr);
    d_->tree = nullptr;
  }
  TWinControl::DestroyWnd();
}

void TListView::FontChanged() {
  TWinControl::FontChanged();
  if (d_->tree) ApplyLook(d_->tree, this, true);
}

void TListView::RebuildHeader() {
  QTreeWidget* t = d_->tree;
  if (!t) return;
  // The tree keeps at least one column, so that captions show in a list without defined columns.
  int n = std::max(1, columns_->Count());
  t->setColumnCount(n);
  QStringList labels;
  for (int i = 0; i < columns_->Count(); ++i) labels << QString::fromStdU16String(columns_->Items(i)->Caption());
  t->setHeaderLabels(labels);
  for (int i = 0; i < columns_->Count(); ++i) t->setColumnWidth(i, std::max(0, columns_->Items(i)->Width()));
}

namespace {
// The first column shows the caption and column c shows sub-item c - 1. With three columns and one
// sub-item the cells are the caption, that sub-item and an empty text. Sub-items beyond the last
// column are not shown.
void FillRow(QTreeWidgetItem* row, TListItem* item, TListColumns* cols) {
  int n = std::max(1, cols->Count());
  for (int c = 0; c < n; ++c) {
    UnicodeString text = c == 0 ? item->Caption()
                                : (c - 1 < item->SubItems()->Count() ? item->SubItems()->Strings(c - 1) : UnicodeString());
    row->setText(c, QString::fromStdU16String(text));
    if (c < cols->Count()) {
      TAlignment a = cols->Items(c)->Alignment();
      row->setTextAlignment(c, (a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    }
  }
}
}  // namespace

void TListView::Rebuild() {
  QTreeWidget* t = d_->tree;
  if (!t || items_->update_count_ > 0) return;
  // Clearing and filling can raise selection signals. If these reached SelectionFromWidget, the
  // selection of a half-built tree would overwrite the items' flags, from which PushSelection
  // restores it at the end.
  syncing_ = true;
  RebuildHeader();
  t->clear();
  QList<QTreeWidgetItem*> rows;
  for (auto& i : items_->items_) {
    auto* row = new QTreeWidgetItem();
    FillRow(row, i.get(), columns_.get());
    rows << row;
  }
  t->addTopLevelItems(rows);
  syncing_ = false;
  PushSelection();
}

void TListView::UpdateRow(TListItem* item) {
  QTreeWidget* t = d_->tree;
  int i = item->Index();
  // An item added during an update has no row yet, so its index may lie beyond the tree's rows.
  if (!t || i < 0 || i >= t->topLevelItemCount()) return;
  syncing_ = true;
  FillRow(t->topLevelItem(i), item, columns_.get());
  syncing_ = false;
  if (OnChange) OnChange(this);
}

// Copies selection and focus from the items to the tree; SelectionFromWidget copies them back
// after user input. Nothing is pushed during an update, as the rebuild at its end does it.
void TListView::PushSelection() {
  QTreeWidget* t = d_->tree;
  if (!t || items_->update_count_ > 0) return;
  syncing_ = true;
  for (int i = 0; i < items_->Count() && i < t->topLevelItemCount(); ++i) {
    t->topLevelItem(i)->setSelected(items_->Item(i)->selected_);
    // NoUpdate makes the row current without selecting it, so the flags stay the one source of the
    // selection.
    if (items_->Item(i) == focused_) t->setCurrentItem(t->topLevelItem(i), 0, QItemSelectionModel::NoUpdate);
  }
  syncing_ = false;
}

// All flags and the focus are brought up to date before a handler runs, so handlers see the
// finished selection and not a state halfway. Rows whose state did not change are not reported.
void TListView::SelectionFromWidget() {
  QTreeWidget* t = d_->tree;
  if (!t) return;
  std::vector<std::pair<TListItem*, bool>> changes;
  for (int i = 0; i < items_->Count() && i < t->topLevelItemCount(); ++i) {
    bool s = t->topLevelItem(i)->isSelected();
    TListItem* it = items_->Item(i);
    if (s != it->selected_) {
      it->selected_ = s;
      changes.push_back({it, s});
    }
  }
  if (QTreeWidgetItem* cur = t->currentItem()) {
    int i = t->indexOfTopLevelItem(cur);
    if (i >= 0 && i < items_->Count()) focused_ = items_->Item(i);
  }
  // Deselections first, as the system reports them.
  std::stable_sort(changes.begin(), changes.end(), [](auto& a, auto& b) { return !a.second && b.second; });
  for (auto& [item, sel] : changes)
    if (OnSelectItem) OnSelectItem(this, item, sel);
  // However many items changed, OnChange fires once, after their OnSelectItem events.
  if (!changes.empty() && OnChange) OnChange(this);
}

// Without a tree there is nothing to scroll and the call has no effect; the position is not
// remembered for later.
void TListItem::MakeVisible(bool) {
  if (!owner_ || !owner_->view_ || !owner_->view_->d_->tree) return;
  QTreeWidget* t = owner_->view_->d_->tree;
  int i = Index();
  if (i >= 0 && i < t->topLevelItemCount()) t->scrollToItem(t->topLevelItem(i));
}
