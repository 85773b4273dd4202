#include "platform/gui/edit_mask.h"

#include <QChar>

#include "platform/rtl/format_settings.h"

TEditMask::TEditMask(const UnicodeString& mask) {
  // The fields after the mask: save-literals and blank (the last two ';'
  // that are not escaped).
  std::vector<size_t> semis;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == u'\\') {
      ++i;
      continue;
    }
    if (mask[i] == u';') semis.push_back(i);
  }
  UnicodeString body = mask;
  if (!semis.empty()) {
    size_t first = semis.size() >= 2 ? semis[semis.size() - 2] : semis.back();
    body = mask.substr(0, first);
    UnicodeString rest = mask.substr(first + 1);
    size_t semi = rest.find(u';');
    UnicodeString save = semi == UnicodeString::npos ? rest : rest.substr(0, semi);
    if (!save.empty() && save[0] == u'0') save_literals_ = false;
    if (semi != UnicodeString::npos && semi + 1 < rest.size()) blank_ = rest[semi + 1];
  }
  const TFormatSettings fs = GetFormatSettings();
  Case shift = kAsTyped;
  for (size_t i = 0; i < body.size(); ++i) {
    const char16_t c = body[i];
    Pos p;
    p.shift = shift;
    switch (c) {
      case u'>':
        shift = kUpper;
        continue;
      case u'<':
        if (i + 1 < body.size() && body[i + 1] == u'>') {
          ++i;
          shift = kAsTyped;
        } else {
          shift = kLower;
        }
        continue;
      case u'!': continue;
      case u'\\':
        if (i + 1 >= body.size()) continue;
        p.literal = true;
        p.ch = body[++i];
        break;
      case u':': p.literal = true; p.ch = fs.TimeSeparator; break;
      case u'/': p.literal = true; p.ch = fs.DateSeparator; break;
      case u'_': p.literal = true; p.ch = u' '; break;
      case u'L': case u'A': case u'C': case u'0': p.ch = c; p.required = true; break;
      case u'l': case u'a': case u'c': case u'9': case u'#': p.ch = c; break;
      default: p.literal = true; p.ch = c; break;
    }
    pos_.push_back(p);
  }
}

char16_t TEditMask::Accept(const Pos& p, char16_t ch) const {
  const QChar q(ch);
  bool ok = false;
  switch (p.ch) {
    case u'L': case u'l': ok = q.isLetter(); break;
    case u'A': case u'a': ok = q.isLetterOrNumber(); break;
    case u'C': case u'c': ok = ch >= 32; break;
    case u'0': case u'9': ok = ch >= u'0' && ch <= u'9'; break;
    case u'#': ok = (ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-'; break;
    default: break;
  }
  if (!ok) return 0;
  if (p.shift == kUpper) return q.toUpper().unicode();
  if (p.shift == kLower) return q.toLower().unicode();
  return ch;
}

UnicodeString TEditMask::EmptyText() const {
  UnicodeString s;
  for (const Pos& p : pos_) s.push_back(p.literal ? p.ch : blank_);
  return s;
}

UnicodeString TEditMask::Format(const UnicodeString& value) const {
  UnicodeString s = EmptyText();
  size_t v = 0;
  for (size_t i = 0; i < pos_.size() && v < value.size(); ++i) {
    const Pos& p = pos_[i];
    if (p.literal) {
      if (value[v] == p.ch) ++v;
      continue;
    }
    const char16_t c = value[v] == u' ' ? 0 : Accept(p, value[v]);
    ++v;
    if (c) s[i] = c;
  }
  return s;
}

bool TEditMask::Type(UnicodeString& display, int& caret, char16_t ch) const {
  if (display.size() != pos_.size()) display = Format(display);
  int i = std::max(0, caret);
  const int n = Length();
  // A literal typed where it stands steps across it.
  if (i < n && pos_[i].literal && pos_[i].ch == ch) {
    caret = i + 1;
    return true;
  }
  while (i < n && pos_[i].literal) ++i;
  if (i >= n) return false;
  const char16_t c = Accept(pos_[i], ch);
  if (!c) return false;
  display[i] = c;
  ++i;
  while (i < n && pos_[i].literal) ++i;
  caret = i;
  return true;
}

void TEditMask::Backspace(UnicodeString& display, int& caret) const {
  if (display.size() != pos_.size()) display = Format(display);
  int i = std::min(caret, Length()) - 1;
  while (i >= 0 && pos_[i].literal) --i;
  if (i < 0) return;
  display[i] = blank_;
  caret = i;
}

void TEditMask::Delete(UnicodeString& display, int caret) const {
  if (display.size() != pos_.size()) display = Format(display);
  int i = std::max(0, caret);
  while (i < Length() && pos_[i].literal) ++i;
  if (i < Length()) display[i] = blank_;
}

namespace {
UnicodeString TrimRightSpaces(UnicodeString s) {
  while (!s.empty() && s.back() == u' ') s.pop_back();
  return s;
}
}  // namespace

UnicodeString TEditMask::TextWithLiterals(const UnicodeString& display) const {
  const UnicodeString d = display.size() == pos_.size() ? display : Format(display);
  // The text ends with its last filled position; literals after it stay
  // only where the mask ends with them.
  int last = -1;
  for (size_t i = 0; i < pos_.size(); ++i)
    if (!pos_[i].literal && d[i] != blank_) last = static_cast<int>(i);
  size_t end = static_cast<size_t>(last + 1);
  while (end < pos_.size() && pos_[end].literal) ++end;
  if (end < pos_.size()) end = static_cast<size_t>(last + 1);
  UnicodeString s;
  for (size_t i = 0; i < end; ++i) s.push_back(!pos_[i].literal && d[i] == blank_ ? u' ' : d[i]);
  return s;
}

UnicodeString TEditMask::TextWithoutLiterals(const UnicodeString& display) const {
  const UnicodeString d = display.size() == pos_.size() ? display : Format(display);
  UnicodeString s;
  for (size_t i = 0; i < pos_.size(); ++i)
    if (!pos_[i].literal) s.push_back(d[i] == blank_ ? u' ' : d[i]);
  return TrimRightSpaces(s);
}

bool TEditMask::Complete(const UnicodeString& display) const {
  const UnicodeString d = display.size() == pos_.size() ? display : Format(display);
  for (size_t i = 0; i < pos_.size(); ++i)
    if (pos_[i].required && d[i] == blank_) return false;
  return true;
}
