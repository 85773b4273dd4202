/*
 * Keeps lines of wide text, each with an object pointer, and converts them to and from
 * line-broken, delimited and name-value text. TStrings builds this on a few basic operations such
 * as Get, DoInsert and DoDelete, which TStringList provides over one vector. Its changes call
 * OnChanging before and OnChange after, but inside BeginUpdate and EndUpdate only the outermost
 * pair does, once for the whole batch. A sorted list is searched by halving, so it refuses Put and
 * inserts at a chosen index.
 */
#include "platform/rtl/string_list.h"

#include <algorithm>
#include <numeric>

namespace {

// ASCII is folded by arithmetic (97 becomes 65), other characters by way of the 8-bit code page.
// One without an 8-bit form stays as it is, so its two cases compare as different.
char16_t FoldWide(char16_t c) {
  char b;
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if (WideCharToAnsi(c, b)) return AnsiCharToWide(AnsiUpperChar(b));
  return c;
}

// Orders by folded code, not by language rules: 'a' counts as 65 and so comes before '_' (95). If
// one text begins the other, the shorter is first.
int CompareFolded(std::u16string_view a, std::u16string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char16_t x = FoldWide(a[i]), y = FoldWide(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int CompareExact(std::u16string_view a, std::u16string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

UnicodeString IndexMessage(int index) {
  return u"List index out of bounds (" + AnsiToWide(std::to_string(index)) + u")";
}

}  // namespace

// ---------------------------------------------------------------- TStrings

void TStrings::IndexError(int index) const { throw EStringListError(IndexMessage(index)); }

int TStrings::CompareStrings(std::u16string_view a, std::u16string_view b) const {
  return CompareFolded(a, b);
}

void TStrings::Put(int index, const UnicodeString& s) {
  BeginUpdate();
  try {
    // Read before the delete, after which the index belongs to the next line.
    TObject* obj = GetObject(index);
    DoDelete(index);
    DoInsert(index, s, obj);
  } catch (...) {
    // Without this a failure would leave the count raised, and later changes would go unreported.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TObject* TStrings::GetObject(int) const { return nullptr; }
void TStrings::PutObject(int, TObject*) {}

void TStrings::DoClear() {
  BeginUpdate();
  while (GetCount() > 0) DoDelete(GetCount() - 1);
  EndUpdate();
}

int TStrings::DoAdd(const UnicodeString& s, TObject* obj) {
  int index = GetCount();
  DoInsert(index, s, obj);
  return index;
}

int TStrings::DoIndexOf(const UnicodeString& s) const {
  for (int i = 0, n = GetCount(); i < n; ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

// Everything is read before the first write, and each PutObject follows its Put, because the
// default Put puts back the object found at that index.
void TStrings::DoExchange(int index1, int index2) {
  BeginUpdate();
  UnicodeString s1 = Get(index1), s2 = Get(index2);
  TObject* o1 = GetObject(index1);
  TObject* o2 = GetObject(index2);
  Put(index1, s2);
  PutObject(index1, o2);
  Put(index2, s1);
  PutObject(index2, o1);
  EndUpdate();
}

void TStrings::SetUpdateState(bool) {}

void TStrings::BeginUpdate() {
  // The count is already 1 when SetUpdateState(true) runs, and nested calls only raise it.
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void TStrings::InsertObject(int index, const UnicodeString& s, TObject* obj) { DoInsert(index, s, obj); }

void TStrings::AddStrings(const TStrings& other) {
  if (&other == this) {
    // Adding a list to itself works from a snapshot, because an add may shift lines still to be
    // read.
    std::vector<UnicodeString> lines = ToVector();
    std::vector<TObject*> objs;
    for (int i = 0; i < other.Count(); ++i) objs.push_back(other.Objects(i));
    BeginUpdate();
    for (std::size_t i = 0; i < lines.size(); ++i) AddObject(lines[i], objs[i]);
    EndUpdate();
    return;
  }
  BeginUpdate();
  try {
    for (int i = 0, n = other.Count(); i < n; ++i) AddObject(other.Strings(i), other.Objects(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  BeginUpdate();
  try {
    UnicodeString s = Get(curIndex);
    TObject* obj = GetObject(curIndex);
    DoDelete(curIndex);
    DoInsert(newIndex, s, obj);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Assign(const TStrings& source) {
  // Clearing this list would otherwise empty the source as well.
  if (&source == this) return;
  BeginUpdate();
  try {
    DoClear();
    nameValueSeparator_ = source.nameValueSeparator_;
    delimiter_ = source.delimiter_;
    quoteChar_ = source.quoteChar_;
    strictDelimiter_ = source.strictDelimiter_;
    for (int i = 0, n = source.Count(); i < n; ++i) AddObject(source.Strings(i), source.Objects(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Compares the text exactly, even if the list ignores case, and leaves the objects out.
bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0, n = Count(); i < n; ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

int TStrings::IndexOfObject(const TObject* obj) const {
  for (int i = 0, n = GetCount(); i < n; ++i)
    if (GetObject(i) == obj) return i;
  return -1;
}

UnicodeString TStrings::Names(int index) const {
  UnicodeString s = Get(index);
  // The first separator counts: with '=', "a=b=c" has the name "a" and the value "b=c".
  std::size_t p = s.find(nameValueSeparator_);
  return p == UnicodeString::npos ? UnicodeString() : s.substr(0, p);
}

UnicodeString TStrings::ValueFromIndex(int index) const {
  UnicodeString s = Get(index);
  std::size_t p = s.find(nameValueSeparator_);
  return p == UnicodeString::npos ? UnicodeString() : s.substr(p + 1);
}

int TStrings::IndexOfName(const UnicodeString& name) const {
  for (int i = 0, n = GetCount(); i < n; ++i) {
    UnicodeString s = Get(i);
    std::size_t p = s.find(nameValueSeparator_);
    if (p != UnicodeString::npos && CompareStrings(std::u16string_view(s).substr(0, p), name) == 0) return i;
  }
  return -1;
}

UnicodeString TStrings::Values(const UnicodeString& name) const {
  int i = IndexOfName(name);
  return i < 0 ? UnicodeString() : ValueFromIndex(i);
}

// An empty value removes the line with that name, so a name with nothing after the separator is
// not stored this way.
void TStrings::SetValues(const UnicodeString& name, const UnicodeString& value) {
  int i = IndexOfName(name);
  if (!value.empty()) {
    UnicodeString line = name + nameValueSeparator_ + value;
    if (i < 0) Add(line);
    else Put(i, line);
  } else if (i >= 0) {
    DoDelete(i);
  }
}

UnicodeString TStrings::Text() const {
  UnicodeString out;
  for (int i = 0, n = GetCount(); i < n; ++i) {
    out += Get(i);
    out += u"\r\n";
  }
  return out;
}

// CR, LF and CR LF each end one line, and a break at the very end adds no empty line. So
// "a\r\n\r\nb\r\n" gives "a", "" and "b", which Text() turns back into the same text.
void TStrings::SetText(std::u16string_view text) {
  BeginUpdate();
  try {
    DoClear();
    std::size_t i = 0, n = text.size();
    while (i < n) {
      std::size_t start = i;
      while (i < n && text[i] != u'\r' && text[i] != u'\n') ++i;
      Add(UnicodeString(text.substr(start, i - start)));
      if (i < n && text[i] == u'\r') ++i;
      if (i < n && text[i] == u'\n') ++i;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

UnicodeString TStrings::JoinDelimited(const TStrings& list, char16_t delimiter, char16_t quote, bool strict) {
  int n = list.Count();
  // One empty line is written as a pair of quotes, since an empty text would read back as no
  // lines.
  if (n == 1 && list.Get(0).empty()) return UnicodeString(2, quote);
  UnicodeString out;
  for (int i = 0; i < n; ++i) {
    UnicodeString s = list.Get(i);
    bool needQuote = false;
    for (char16_t c : s) {
      // Quotes whatever SplitDelimited would otherwise cut: without strict, blanks part lines too,
      // so "a b" needs quotes.
      if (c == quote || c == delimiter || c == 0 || (!strict && c <= u' ')) {
        needQuote = true;
        break;
      }
    }
    if (i > 0) out += delimiter;
    if (needQuote) {
      out += quote;
      for (char16_t c : s) {
        if (c == quote) out += quote;
        out += c;
      }
      out += quote;
    } else {
      out += s;
    }
  }
  return out;
}

void TStrings::SplitDelimited(std::u16string_view text, char16_t delimiter, char16_t quote, bool strict) {
  // NUL is not a blank here, yet the non-strict scan for unquoted text stops at it. The cut at the
  // first NUL below therefore also keeps the main loop from standing still.
  auto isBlank = [](char16_t c) { return c >= 1 && c <= u' '; };
  BeginUpdate();
  try {
    DoClear();
    // A NUL ends the text, as it ends a C string.
    text = text.substr(0, text.find(char16_t(0)));
    std::size_t p = 0, n = text.size();
    if (!strict)
      while (p < n && isBlank(text[p])) ++p;
    while (p < n) {
      UnicodeString s;
      if (text[p] == quote) {
        ++p;
        while (p < n) {
          if (text[p] == quote) {
            // A doubled quote stands for one and does not close the text: "x""y" in quotes reads
            // as x"y. A quote that is never closed runs to the end of the text.
            if (p + 1 < n && text[p + 1] == quote) {
              s += quote;
              p += 2;
              continue;
            }
            ++p;
            break;
          }
          s += text[p++];
        }
      } else {
        // Without strict a blank ends the line as a delimiter does: "a b,c" gives three lines,
        // with strict "a b" and "c".
        std::size_t start = p;
        while (p < n && text[p] != delimiter && (strict || text[p] > u' ')) ++p;
        s = UnicodeString(text.substr(start, p - start));
      }
      Add(s);
      if (!strict)
        while (p < n && isBlank(text[p])) ++p;
      if (p < n && text[p] == delimiter) {
        // The main loop ends after a final delimiter, so the empty line behind it is added here:
        // "a," gives "a" and "".
        if (p + 1 == n) Add(UnicodeString());
        ++p;
        if (!strict)
          while (p < n && isBlank(text[p])) ++p;
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

UnicodeString TStrings::DelimitedText() const {
  return JoinDelimited(*this, delimiter_, quoteChar_, strictDelimiter_);
}

void TStrings::SetDelimitedText(std::u16string_view text) {
  SplitDelimited(text, delimiter_, quoteChar_, strictDelimiter_);
}

// Uses comma, double quote and non-strict rules whatever the list's own settings are.
UnicodeString TStrings::CommaText() const { return JoinDelimited(*this, u',', u'"', false); }

void TStrings::SetCommaText(std::u16string_view text) { SplitDelimited(text, u',', u'"', false); }

std::vector<UnicodeString> TStrings::ToVector() const {
  std::vector<UnicodeString> v;
  v.reserve(GetCount());
  for (int i = 0, n = GetCount(); i < n; ++i) v.push_back(Get(i));
  return v;
}

// ------------------------------------------------------------- TStringList

TStringList::~TStringList() {
  // Detached first, so that nothing calls back about a list that is going away.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (ownsObjects_)
    for (Item& it : items_) delete it.obj;
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) IndexError(index);
}

int TStringList::CompareStrings(std::u16string_view a, std::u16string_view b) const {
  return caseSensitive_ ? CompareExact(a, b) : CompareFolded(a, b);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating) {
    // Calls the handler directly, because Changing() stays silent while the update count is above
    // 0.
    if (OnChanging) OnChanging(this);
  } else {
    if (OnChange) OnChange(this);
  }
}

UnicodeString TStringList::Get(int index) const {
  CheckIndex(index);
  return items_[index].s;
}

void TStringList::Put(int index, const UnicodeString& s) {
  if (sorted_) throw EStringListError(u"Operation not allowed on sorted list");
  CheckIndex(index);
  Changing();
  items_[index].s = s;
  Changed();
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index);
  return items_[index].obj;
}

void TStringList::PutObject(int index, TObject* obj) {
  CheckIndex(index);
  Changing();
  items_[index].obj = obj;
  Changed();
}

void TStringList::InsertItem(int index, const UnicodeString& s, TObject* obj) {
  Changing();
  items_.insert(items_.begin() + index, Item{s, obj});
  Changed();
}

void TStringList::DoInsert(int index, const UnicodeString& s, TObject* obj) {
  // A caller's index could break the order that Find relies on; DoAdd works out the place itself
  // and goes straight to InsertItem.
  if (sorted_) throw EStringListError(u"Operation not allowed on sorted list");
  if (index < 0 || index > static_cast<int>(items_.size())) IndexError(index);
  InsertItem(index, s, obj);
}

void TStringList::DoDelete(int index) {
  CheckIndex(index);
  Changing();
  TObject* obj = items_[index].obj;
  items_.erase(items_.begin() + index);
  // Deleted only after the erase, so the object's destructor cannot meet its own pointer in the
  // list.
  if (ownsObjects_) delete obj;
  Changed();
}

void TStringList::DoClear() {
  if (items_.empty()) return;
  Changing();
  std::vector<Item> old;
  // The list is already empty when the owned objects are destroyed.
  old.swap(items_);
  if (ownsObjects_)
    for (Item& it : old) delete it.obj;
  Changed();
}

int TStringList::DoAdd(const UnicodeString& s, TObject* obj) {
  int index;
  if (!sorted_) {
    // A sorted list takes its index from Find, which gives the insertion place even when it finds
    // nothing. With dupIgnore the existing index is returned and neither s nor obj is stored; with
    // dupAccept the new line goes before its equals.
    index = static_cast<int>(items_.size());
  } else if (Find(s, index)) {
    switch (duplicates_) {
      case dupIgnore:
        return index;
      case dupError:
        throw EStringListError(u"String list does not allow duplicates");
      case dupAccept:
        break;
    }
  }
  InsertItem(index, s, obj);
  return index;
}

int TStringList::DoIndexOf(const UnicodeString& s) const {
  if (!sorted_) return TStrings::DoIndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

void TStringList::DoExchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  std::swap(items_[index1], items_[index2]);
  Changed();
}

// Needs lines ordered by CompareStrings. On a miss, index is where s belongs: for D in A, C, E,
// mid 1 (C) moves lo to 2, mid 2 (E) moves hi to 1, and index is 2.
bool TStringList::Find(const UnicodeString& s, int& index) const {
  bool found = false;
  int lo = 0, hi = static_cast<int>(items_.size()) - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = CompareStrings(items_[mid].s, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Setting lo to mid ends the search at this match. With dupAccept it goes on to the left,
        // to the first of several equal lines.
        if (duplicates_ != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  CustomSort([](TStringList* list, int a, int b) {
    return list->CompareStrings(list->items_[a].s, list->items_[b].s);
  });
}

void TStringList::CustomSort(const std::function<int(TStringList*, int, int)>& compare) {
  if (items_.size() < 2) return;
  Changing();
  // Sort a permutation so the comparison sees the lines at their indices.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  // The lines move only once the order is settled, so a compare that throws leaves them as they
  // were. Equal lines keep their order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
  std::vector<Item> sortedItems;
  sortedItems.reserve(items_.size());
  for (int i : order) sortedItems.push_back(std::move(items_[i]));
  items_.swap(sortedItems);
  Changed();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  // Sorted before the flag is set, so Find never searches by halving in lines not yet in order.
  // Switching the flag off leaves the order as it is.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == caseSensitive_) return;
  // Set before sorting, as CompareStrings reads it; a sorted list must be put in the new order or
  // Find would miss lines.
  caseSensitive_ = caseSensitive;
  if (sorted_) Sort();
}
