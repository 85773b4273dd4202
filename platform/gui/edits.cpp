// Edits and memos.
#include "platform/gui/edits.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTextCursor>
#include <QTextOption>

#include <algorithm>

#include "platform/gui/control_private.h"
#include "platform/gui/std_private.h"

using qx::gui::Window;
using namespace qx::gui;

namespace {
// Qt's styles show a line editor's text cursor whenever it holds a
// selection, with the focus or without; a Windows edit shows its caret only
// while it has the focus.
class CaretWithFocusStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_BlinkCursorWhenTextSelected && widget && !widget->hasFocus()) return 0;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

QStyle* LineEditStyle() {
  static QPointer<QStyle> style;
  if (!style) {
    style = new CaretWithFocusStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(qApp);
  }
  return style;
}

// The Qt line editor of an edit; derived classes may paint over it.
class LineEditWidget : public QLineEdit {
 public:
  LineEditWidget(TCustomEdit* owner, QWidget* parent) : QLineEdit(parent), owner_(owner) { setStyle(LineEditStyle()); }
  void Detach() { owner_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QLineEdit::paintEvent(e);
    if (owner_) PaintOverNative(owner_, this);
  }

 private:
  TCustomEdit* owner_;
};
}  // namespace

struct TCustomEdit::Impl {
  QPointer<QLineEdit> line;
  QPointer<QPlainTextEdit> plain;
  bool setting = false;
};

namespace {

QString ToQt(const UnicodeString& s, bool multi_line) {
  if (!multi_line) return QString::fromStdU16String(s);
  UnicodeString t;
  t.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\r') {
      t.push_back(u'\n');
      if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
    } else {
      t.push_back(s[i]);
    }
  }
  return QString::fromStdU16String(t);
}

UnicodeString FromQt(const QString& q, bool multi_line) {
  UnicodeString s = q.toStdU16String();
  if (!multi_line) return s;
  UnicodeString t;
  t.reserve(s.size() + 16);
  for (char16_t ch : s) {
    if (ch == u'\n' || ch == 0x2029) {
      t += u"\r\n";
    } else {
      t.push_back(ch);
    }
  }
  return t;
}

UnicodeString ApplyCase(const UnicodeString& s, TEditCharCase c) {
  if (c == ecNormal) return s;
  QString q = QString::fromStdU16String(s);
  return (c == ecUpperCase ? q.toUpper() : q.toLower()).toStdU16String();
}

}  // namespace

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner), d_(std::make_unique<Impl>()) {
  SetControlStyle(TControlStyle{csClickEvents, csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
}

TCustomEdit::~TCustomEdit() {
  Destroying();
  DestroyHandle();
}

void TCustomEdit::Published(TPublisher<TCustomEdit>& p) {
  p.Boolean("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
  p.Enum("BorderStyle", {"bsNone", "bsSingle"}, &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle)
      .Default(bsSingle);
  p.Enum("CharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}, &TCustomEdit::CharCase, &TCustomEdit::SetCharCase)
      .Default(ecNormal);
  p.Boolean("HideSelection", &TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection).Default(true);
  p.Integer("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
  p.Boolean("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
  p.Event("OnChange", &TCustomEdit::OnChange);
  // An edit keeps its text under Text (a memo under Lines), not Caption;
  // Caption is still read.
  p.WideString("Caption", [](const TCustomEdit* e) { return e->GetText(); },
               [](TCustomEdit* e, const UnicodeString& s) { e->SetText(s); })
      .Stored(false);
}

void TEdit::Published(TPublisher<TEdit>& p) {
  p.WideChar("PasswordChar", &TEdit::PasswordChar, &TEdit::SetPasswordChar).Default(0);
  // Stored whenever there is a text, even one equal to the edit's name.
  p.WideString("Text", [](const TEdit* e) { return e->GetText(); },
               [](TEdit* e, const UnicodeString& s) { e->SetText(s); });
}

UnicodeString TCustomEdit::GetText() const {
  if (d_->line) return d_->line->text().toStdU16String();
  if (d_->plain) return FromQt(d_->plain->toPlainText(), true);
  return TWinControl::GetText();
}

void TCustomEdit::SetText(const UnicodeString& value) {
  UnicodeString s = ApplyCase(value, char_case_);
  if (max_length_ > 0 && !multi_line_ && static_cast<int>(s.size()) > max_length_) s.resize(max_length_);
  if (d_->line || d_->plain) {
    if (GetText() == s) {
      TWinControl::SetText(s);
      return;
    }
    modified_ = false;
    if (d_->line) d_->line->setText(QString::fromStdU16String(s));
    else d_->plain->setPlainText(ToQt(s, true));
    TWinControl::SetText(s);
    return;
  }
  if (s == TWinControl::GetText()) return;
  TWinControl::SetText(s);
  Change();
}

void TCustomEdit::SetReadOnly(bool v) {
  if (v == read_only_) return;
  read_only_ = v;
  SyncWidget();
}
void TCustomEdit::SetMaxLength(int v) {
  if (v == max_length_) return;
  max_length_ = std::max(0, v);
  SyncWidget();
}
void TCustomEdit::SetPasswordChar(char16_t c) {
  if (c == password_char_) return;
  password_char_ = c;
  SyncWidget();
}
void TCustomEdit::SetCharCase(TEditCharCase c) {
  if (c == char_case_) return;
  char_case_ = c;
  if (c != ecNormal) SetText(GetText());
}
void TCustomEdit::SetBorderStyle(TBorderStyle s) {
  if (s == border_style_) return;
  border_style_ = s;
  RecreateWnd();
}

int TCustomEdit::SelStart() const {
  if (d_->line) return d_->line->hasSelectedText() ? d_->line->selectionStart() : d_->line->cursorPosition();
  if (d_->plain) {
    QTextCursor c = d_->plain->textCursor();
    // Positions count CR LF as two characters, as the system's edits do.
    QString before = d_->plain->toPlainText().left(c.selectionStart());
    return static_cast<int>(FromQt(before, true).size());
  }
  return 0;
}

namespace {
int QtPos(const QString& text, int win_pos) {
  int pos = 0, w = 0;
  while (pos < text.size() && w < win_pos) {
    w += (text[pos] == QChar(u'\n')) ? 2 : 1;
    ++pos;
  }
  return pos;
}
}  // namespace

void TCustomEdit::SetSelStart(int v) {
  if (d_->line) {
    d_->line->deselect();
    d_->line->setCursorPosition(std::max(0, v));
  } else if (d_->plain) {
    QTextCursor c = d_->plain->textCursor();
    c.setPosition(QtPos(d_->plain->toPlainText(), std::max(0, v)));
    d_->plain->setTextCursor(c);
  }
}

int TCustomEdit::SelLength() const { return static_cast<int>(SelText().size()); }

void TCustomEdit::SetSelLength(int v) {
  if (d_->line) {
    int start = SelStart();
    d_->line->setSelection(start, std::max(0, v));
  } else if (d_->plain) {
    QTextCursor c = d_->plain->textCursor();
    int start = c.selectionStart();
    QString text = d_->plain->toPlainText();
    int win_start = static_cast<int>(FromQt(text.left(start), true).size());
    c.setPosition(start);
    c.setPosition(QtPos(text, win_start + std::max(0, v)), QTextCursor::KeepAnchor);
    d_->plain->setTextCursor(c);
  }
}

UnicodeString TCustomEdit::SelText() const {
  if (d_->line) return d_->line->selectedText().toStdU16String();
  if (d_->plain) return FromQt(d_->plain->textCursor().selectedText(), true);
  return UnicodeString();
}

void TCustomEdit::SetSelText(const UnicodeString& s) {
  if (d_->line) d_->line->insert(QString::fromStdU16String(ApplyCase(s, char_case_)));
  else if (d_->plain) d_->plain->textCursor().insertText(ToQt(ApplyCase(s, char_case_), true));
  else SetText(GetText() + s);
}

void TCustomEdit::SelectAll() {
  if (d_->line) d_->line->selectAll();
  else if (d_->plain) d_->plain->selectAll();
}

void TCustomEdit::CopyToClipboard() {
  if (d_->line) d_->line->copy();
  else if (d_->plain) d_->plain->copy();
}
void TCustomEdit::CutToClipboard() {
  if (d_->line) d_->line->cut();
  else if (d_->plain) d_->plain->cut();
}
void TCustomEdit::PasteFromClipboard() {
  if (d_->line) d_->line->paste();
  else if (d_->plain) d_->plain->paste();
}
void TCustomEdit::Undo() {
  if (d_->line) d_->line->undo();
  else if (d_->plain) d_->plain->undo();
}

TRect TCustomEdit::EditRect() {
  TRect cr = ClientRect();
  if (d_->line) {
    QMargins m = d_->line->textMargins();
    return TRect(m.left(), m.top(), cr.Right - m.right(), cr.Bottom - m.bottom());
  }
  return cr;
}

void TCustomEdit::SetEditRect(const TRect& r) {
  if (!d_->line) return;
  TRect cr = ClientRect();
  d_->line->setTextMargins(std::max(0, r.Left), std::max(0, r.Top), std::max(0, cr.Right - r.Right),
                           std::max(0, cr.Bottom - r.Bottom));
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  if (border_style_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

QWidget* TCustomEdit::CreateWidget(QWidget* parent) {
  auto* e = new LineEditWidget(this, parent);
  d_->line = e;
  e->setText(QString::fromStdU16String(TWinControl::GetText()));
  QObject::connect(e, &QLineEdit::textEdited, e, [this](const QString&) { modified_ = true; });
  QObject::connect(e, &QLineEdit::textChanged, e, [this](const QString&) {
    Guarded(this, [&] { NotifyCommand(this, EN_CHANGE); });
  });
  return e;
}

void TCustomEdit::WidgetCreated() { SyncWidget(); }

void TCustomEdit::DestroyWnd() {
  if (d_->line || d_->plain) {
    UnicodeString text = GetText();
    QWidget* w = d_->line ? static_cast<QWidget*>(d_->line.data()) : d_->plain.data();
    if (auto* le = dynamic_cast<LineEditWidget*>(w)) le->Detach();
    QObject::disconnect(w, nullptr, nullptr, nullptr);
    d_->line = nullptr;
    d_->plain = nullptr;
    TWinControl::SetText(text);
  }
  TWinControl::DestroyWnd();
}

void TCustomEdit::SyncWidget() {
  if (d_->line) {
    QLineEdit* e = d_->line;
    ApplyLook(e, this, true);
    SyncSelectionShown();
    e->setReadOnly(read_only_);
    e->setMaxLength(max_length_ > 0 ? max_length_ : 32767);
    e->setFrame(border_style_ == bsSingle);
    e->setEchoMode(password_char_ ? QLineEdit::Password : QLineEdit::Normal);
  }
}

// As Windows' edit does, the selection shows only while the edit has the
// focus (unless HideSelection is off); it stays selected all the same.
void TCustomEdit::SyncSelectionShown() {
  QWidget* w = d_->line ? static_cast<QWidget*>(d_->line.data()) : d_->plain.data();
  if (w) ShowSelection(w, !hide_selection_ || Focused());
}

void TCustomEdit::SetHideSelection(bool v) {
  hide_selection_ = v;
  SyncSelectionShown();
}

void TCustomEdit::FontChanged() {
  TWinControl::FontChanged();
  SyncWidget();
}

void TCustomEdit::DoEnter() {
  if (auto_select_ && !multi_line_ && d_->line) d_->line->selectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::KeyPress(char16_t& key) {
  TWinControl::KeyPress(key);
  if (key >= 32 && char_case_ != ecNormal) {
    QChar q(key);
    key = (char_case_ == ecUpperCase ? q.toUpper() : q.toLower()).unicode();
  }
}

void TCustomEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      m.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
      return;
    case CN_COMMAND:
      if (HIWORD(m.WParam) == EN_CHANGE) {
        UnicodeString t = GetText();
        Change();
      }
      return;
    case CM_COLORCHANGED:
      TWinControl::Dispatch(m);
      SyncWidget();
      return;
    case CM_ENABLEDCHANGED:
      TWinControl::Dispatch(m);
      SyncWidget();
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TWinControl::Dispatch(m);
      SyncSelectionShown();
      return;
    case WM_SETTEXT:
      SetText(m.LParam ? UnicodeString(reinterpret_cast<const char16_t*>(m.LParam)) : UnicodeString());
      m.Result = 1;
      return;
    case WM_GETTEXTLENGTH:
      m.Result = static_cast<LRESULT>(GetText().size());
      return;
    case EM_GETSEL: {
      int start = SelStart(), end = start + SelLength();
      if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = static_cast<DWORD>(start);
      if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = static_cast<DWORD>(end);
      m.Result = MAKELRESULT(std::min(start, 0xFFFF), std::min(end, 0xFFFF));
      return;
    }
    case EM_SETSEL: {
      auto start = static_cast<std::intptr_t>(m.WParam), end = static_cast<std::intptr_t>(m.LParam);
      int len = static_cast<int>(GetText().size());
      if (start < 0) {
        // -1 removes the selection, leaving the caret where it is.
        SetSelLength(0);
        return;
      }
      if (end < 0 || end > len) end = len;
      if (start > len) start = len;
      if (end < start) std::swap(start, end);
      SetSelStart(static_cast<int>(start));
      SetSelLength(static_cast<int>(end - start));
      return;
    }
    case EM_SCROLLCARET:
      if (d_->plain) d_->plain->ensureCursorVisible();
      m.Result = 1;
      return;
    case EM_GETMODIFY: m.Result = modified_ ? 1 : 0; return;
    case EM_SETMODIFY: modified_ = m.WParam != 0; return;
    case EM_GETLINECOUNT: {
      UnicodeString t = GetText();
      int n = 1;
      for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == u'\n') ++n;
      m.Result = n;
      return;
    }
    case EM_REPLACESEL:
      if (m.LParam) SetSelText(UnicodeString(reinterpret_cast<const char16_t*>(m.LParam)));
      return;
    case EM_LIMITTEXT: SetMaxLength(static_cast<int>(m.WParam)); return;
    case EM_CANUNDO:
      m.Result = d_->line ? d_->line->isUndoAvailable() : d_->plain ? d_->plain->document()->isUndoAvailable() : 0;
      return;
    case EM_UNDO: case WM_UNDO: Undo(); m.Result = 1; return;
    case WM_CUT: CutToClipboard(); return;
    case WM_COPY: CopyToClipboard(); return;
    case WM_PASTE: PasteFromClipboard(); return;
    case WM_CLEAR: ClearSelection(); return;
    case EM_SETREADONLY: SetReadOnly(m.WParam != 0); m.Result = 1; return;
    case EM_GETRECT:
      if (m.LParam) *reinterpret_cast<TRect*>(m.LParam) = EditRect();
      return;
    case EM_SETRECT: case EM_SETRECTNP:
      if (m.LParam) SetEditRect(*reinterpret_cast<const TRect*>(m.LParam));
      return;
    default: break;
  }
  TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TMemoStrings

std::vector<UnicodeString> TMemoStrings::Split() const {
  std::vector<UnicodeString> lines;
  UnicodeString t = memo_->GetText();
  UnicodeString cur;
  for (size_t i = 0; i < t.size(); ++i) {
    char16_t ch = t[i];
    if (ch == u'\r' || ch == u'\n') {
      lines.push_back(cur);
      cur.clear();
      if (ch == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') ++i;
    } else {
      cur.push_back(ch);
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

void TMemoStrings::Join(const std::vector<UnicodeString>& lines) {
  UnicodeString t;
  for (const auto& l : lines) {
    t += l;
    t += u"\r\n";
  }
  memo_->SetText(t);
}

int TMemoStrings::GetCount() const { return static_cast<int>(Split().size()); }

UnicodeString TMemoStrings::Get(int index) const {
  auto l = Split();
  if (index < 0 || index >= static_cast<int>(l.size())) IndexError(index);
  return l[static_cast<size_t>(index)];
}

void TMemoStrings::Put(int index, const UnicodeString& s) {
  auto l = Split();
  if (index < 0 || index >= static_cast<int>(l.size())) IndexError(index);
  l[static_cast<size_t>(index)] = s;
  Join(l);
}

void TMemoStrings::DoInsert(int index, const UnicodeString& s, TObject*) {
  auto l = Split();
  if (index < 0 || index > static_cast<int>(l.size())) IndexError(index);
  l.insert(l.begin() + index, s);
  Join(l);
}

void TMemoStrings::DoDelete(int index) {
  auto l = Split();
  if (index < 0 || index >= static_cast<int>(l.size())) IndexError(index);
  l.erase(l.begin() + index);
  Join(l);
}

void TMemoStrings::DoClear() { memo_->SetText(UnicodeString()); }

// ---------------------------------------------------------------------------
// TCustomMemo

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner), lines_(std::make_unique<TMemoStrings>(this)) {
  multi_line_ = true;
  SetAutoSelect(false);
  SetBounds(0, 0, 185, 89);
}

TCustomMemo::~TCustomMemo() {
  Destroying();
  DestroyHandle();
}

void TCustomMemo::Published(TPublisher<TCustomMemo>& p) {
  p.Enum("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, &TCustomMemo::Alignment,
         &TCustomMemo::SetAlignment)
      .Default(taLeftJustify);
  p.StringList("Lines", &TCustomMemo::Lines);
  p.Enum("ScrollBars", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, &TCustomMemo::ScrollBars,
         &TCustomMemo::SetScrollBars)
      .Default(ssNone);
  p.Boolean("WantReturns", &TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns).Default(true);
  p.Boolean("WantTabs", &TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs).Default(false);
  p.Boolean("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap).Default(true);
}

void TCustomMemo::SetScrollBars(TScrollStyle s) {
  if (s == scroll_bars_) return;
  scroll_bars_ = s;
  RecreateWnd();
}
void TCustomMemo::SetWordWrap(bool v) {
  if (v == word_wrap_) return;
  word_wrap_ = v;
  SyncWidget();
}
void TCustomMemo::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  SyncWidget();
}

TPoint TCustomMemo::CaretPos() const {
  if (!d_->plain) return {0, 0};
  QTextCursor c = d_->plain->textCursor();
  return {c.positionInBlock(), c.blockNumber()};
}

void TCustomMemo::CreateParams(TCreateParams& params) {
  TCustomEdit::CreateParams(params);
  if (scroll_bars_ == ssVertical || scroll_bars_ == ssBoth) params.Style |= WS_VSCROLL;
  if (scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth) params.Style |= WS_HSCROLL;
}

QWidget* TCustomMemo::CreateWidget(QWidget* parent) {
  auto* e = new QPlainTextEdit(parent);
  d_->plain = e;
  e->setPlainText(ToQt(TWinControl::GetText(), true));
  e->setTabChangesFocus(false);
  QObject::connect(e, &QPlainTextEdit::textChanged, e, [this] {
    Guarded(this, [&] { NotifyCommand(this, EN_CHANGE); });
  });
  QObject::connect(e->document(), &QTextDocument::contentsChange, e, [this](int, int removed, int added) {
    if (removed || added) SetModified(true);
  });
  return e;
}

void TCustomMemo::SyncWidget() {
  if (!d_->plain) return;
  QPlainTextEdit* e = d_->plain;
  if (Window* w = WindowData()) InstallBridge(w, e->viewport());
  ApplyLook(e, this, true);
  SyncSelectionShown();
  e->setReadOnly(ReadOnly());
  e->setFrameStyle(BorderStyle() == bsSingle ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
  bool v = scroll_bars_ == ssVertical || scroll_bars_ == ssBoth;
  bool h = scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth;
  e->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  e->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // A horizontal scroll bar turns word wrap off, as it does for the system's memo.
  e->setLineWrapMode(word_wrap_ && !h ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  QTextOption opt = e->document()->defaultTextOption();
  opt.setAlignment(alignment_ == taRightJustify ? Qt::AlignRight : alignment_ == taCenter ? Qt::AlignHCenter
                                                                                         : Qt::AlignLeft);
  e->document()->setDefaultTextOption(opt);
  e->document()->setDocumentMargin(1);
}

void TCustomMemo::Dispatch(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    m.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    if (want_returns_) m.Result |= DLGC_WANTALLKEYS;
    if (want_tabs_) m.Result |= DLGC_WANTTAB;
    return;
  }
  if (m.Msg == WM_CHAR && !want_tabs_ && m.WParam == u'\t') {
    m.WParam = 0;
    return;
  }
  TCustomEdit::Dispatch(m);
}
