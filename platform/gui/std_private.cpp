// What the standard controls share: Qt fonts and colours of a control,
// command notifications, accelerators, caption drawing.
#include "platform/gui/std_private.h"

#include <QAbstractSpinBox>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <algorithm>

#include "platform/gui/gdi_private.h"
#include "platform/gui/nonclient_private.h"

namespace qx::gui {

QColor QColorOf(TColor c) {
  TColor v = ColorToRGB(c);
  return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
}

QFont QFontOf(TFont* font) {
  const UnicodeString n = qx::gdi::PlainFamilyName(font->Name());
  std::u16string low;
  for (char16_t ch : n) low.push_back(ch < 128 ? static_cast<char16_t>(std::tolower(ch)) : ch);
  QString family;
  if (low.empty() || low == u"arial" || low == u"tahoma" || low == u"ms sans serif" || low == u"microsoft sans serif" ||
      low == u"ms shell dlg" || low == u"ms shell dlg 2" || low == u"segoe ui" || low == u"verdana" ||
      low == u"helvetica" || low == u"system")
    family = QStringLiteral("Liberation Sans");
  else if (low == u"times new roman" || low == u"times" || low == u"ms serif")
    family = QStringLiteral("Liberation Serif");
  else if (low == u"courier new" || low == u"courier" || low == u"lucida console" || low == u"consolas")
    family = QStringLiteral("Liberation Mono");
  else
    family = QString::fromStdU16String(n);
  QFont f(family);
  int h = font->Height();
  if (h < 0) f.setPixelSize(std::max(1, -h));
  else if (h > 0) f.setPixelSize(std::max(1, h * 5 / 6));
  else f.setPixelSize(11);
  TFontStyles s = font->Style();
  f.setBold(s.Contains(fsBold));
  f.setItalic(s.Contains(fsItalic));
  f.setUnderline(s.Contains(fsUnderline));
  f.setStrikeOut(s.Contains(fsStrikeOut));
  return f;
}

void ApplyLook(QWidget* w, TControl* c, bool base_is_color) {
  if (!w) return;
  w->setFont(QFontOf(c->Font()));
  QPalette pal = w->palette();
  QColor text = QColorOf(c->Font()->Color());
  pal.setColor(QPalette::Text, text);
  pal.setColor(QPalette::WindowText, text);
  pal.setColor(QPalette::ButtonText, text);
  if (base_is_color) pal.setColor(QPalette::Base, QColorOf(c->Color()));
  pal.setColor(QPalette::Window, QColorOf(c->Color()));
  pal.setColor(QPalette::Highlight, QColorOf(clHighlight));
  pal.setColor(QPalette::HighlightedText, QColorOf(clHighlightText));
  KeepDisabledEditColours(w, pal);
  w->setPalette(pal);
}

void KeepDisabledEditColours(QWidget* w, QPalette& pal) {
  const auto* combo = qobject_cast<QComboBox*>(w);
  if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w) &&
      !(combo && combo->isEditable()))
    return;
  pal.setColor(QPalette::Disabled, QPalette::Base, QColorOf(clBtnFace));
  pal.setColor(QPalette::Disabled, QPalette::Text, QColorOf(clGrayText));
}

void ShowSelection(QWidget* w, bool shown) {
  if (!w) return;
  QPalette pal = w->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(g, QPalette::Highlight, shown ? QColorOf(clHighlight) : pal.color(g, QPalette::Base));
    pal.setColor(g, QPalette::HighlightedText, shown ? QColorOf(clHighlightText) : pal.color(g, QPalette::Text));
  }
  if (pal != w->palette()) w->setPalette(pal);
}

void NotifyCommand(TWinControl* c, WORD code) {
  if (!c->HandleAllocated()) return;
  HWND h = c->Handle();
  if (TWinControl* p = c->Parent(); p && p->HandleAllocated())
    SendMessage(p->Handle(), WM_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(h));
  else
    c->Perform(CN_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(h));
}

char16_t AccelChar(const UnicodeString& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != u'&') continue;
    if (s[i + 1] == u'&') {
      ++i;
      continue;
    }
    return s[i + 1];
  }
  return 0;
}

bool IsAccel(WPARAM ch, const UnicodeString& caption) {
  char16_t a = AccelChar(caption);
  if (!a || ch == 0) return false;
  auto up = [](char16_t c) -> char16_t {
    return QChar(c).toUpper().unicode();
  };
  return up(a) == up(static_cast<char16_t>(ch));
}

UnicodeString StripAccel(const UnicodeString& s) {
  UnicodeString out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&') {
      if (i + 1 < s.size()) out.push_back(s[++i]);
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

void PaintOverNative(TWinControl* control, QWidget* widget) { PaintOverNativeWidget(control, widget, widget); }

TCanvas* MeasureCanvas(TFont* font) {
  TCanvas* c = ScreenCanvas();
  c->Font()->Assign(*font);
  return c;
}

TSize TextSize(TCanvas* c, const UnicodeString& text, UINT flags, int width) {
  TRect r(0, 0, width, 0);
  DrawTextW(c, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_CALCRECT);
  return {r.Width(), r.Height()};
}

// Draws a caption, embossed when the control is disabled.
void DrawCaption(TCanvas* c, const UnicodeString& text, TRect r, UINT flags, TColor color, bool enabled) {
  SetBkMode(c, TRANSPARENT);
  if (!enabled) {
    TRect s = r;
    OffsetRect(&s, 1, 1);
    SetTextColor(c, static_cast<COLORREF>(ColorToRGB(clBtnHighlight)));
    DrawTextW(c, text.c_str(), static_cast<int>(text.size()), &s, flags);
    SetTextColor(c, static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
  } else {
    SetTextColor(c, static_cast<COLORREF>(ColorToRGB(color)));
  }
  DrawTextW(c, text.c_str(), static_cast<int>(text.size()), &r, flags);
}

void SelectFont(TCanvas* c, TFont* f) {
  c->Font()->Assign(*f);
  SelectObject(c, f->Handle());
}

}  // namespace qx::gui
