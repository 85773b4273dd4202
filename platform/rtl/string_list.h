#pragma once
// String lists: TStrings, the abstract list of lines with an object per
// line, and TStringList, the list kept in memory with sorting, a duplicates
// rule and optional letter case.
//
// Lines are wide texts, as the run-time library keeps them; every call that
// takes a line also takes an 8-bit (Windows-1250) text and converts it, and
// StringsA gives a line back as 8-bit text. Comparisons that ignore letter
// case fold through the Windows-1250 upper-case mapping, Polish letters
// included. Objects attached to lines are not owned unless a TStringList is
// told to own them.
#include <functional>
#include <string_view>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"
#include "platform/rtl/text.h"

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TObject {
  QX_CLASS(TStrings, TObject)
 public:
  TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;
  ~TStrings() override = default;

  int Count() const { return GetCount(); }
  UnicodeString Strings(int index) const { return Get(index); }
  UnicodeString operator[](int index) const { return Get(index); }
  AnsiString StringsA(int index) const { return WideToAnsi(Get(index)); }
  void SetStrings(int index, const UnicodeString& s) { Put(index, s); }
  void SetStrings(int index, const AnsiString& s) { Put(index, AnsiToWide(s)); }
  TObject* Objects(int index) const { return GetObject(index); }
  void SetObjects(int index, TObject* obj) { PutObject(index, obj); }

  // Adds at the end (a sorted list: at its place); the index of the line.
  int Add(const UnicodeString& s) { return AddObject(s, nullptr); }
  int Add(const AnsiString& s) { return AddObject(AnsiToWide(s), nullptr); }
  int Add(const char* s) { return Add(AnsiString(s)); }
  int Add(const char16_t* s) { return Add(UnicodeString(s)); }
  int AddObject(const UnicodeString& s, TObject* obj) { return DoAdd(s, obj); }
  int AddObject(const AnsiString& s, TObject* obj) { return DoAdd(AnsiToWide(s), obj); }
  int AddObject(const char* s, TObject* obj) { return AddObject(AnsiString(s), obj); }
  void AddStrings(const TStrings& other);
  void Insert(int index, const UnicodeString& s) { InsertObject(index, s, nullptr); }
  void Insert(int index, const AnsiString& s) { InsertObject(index, AnsiToWide(s), nullptr); }
  void Insert(int index, const char* s) { Insert(index, AnsiString(s)); }
  void InsertObject(int index, const UnicodeString& s, TObject* obj);
  void InsertObject(int index, const AnsiString& s, TObject* obj) { InsertObject(index, AnsiToWide(s), obj); }
  void Delete(int index) { DoDelete(index); }
  void Clear() { DoClear(); }
  void Exchange(int index1, int index2) { DoExchange(index1, index2); }
  void Move(int curIndex, int newIndex);
  // Replaces the content with a copy of the other list's lines and objects.
  void Assign(const TStrings& source);
  bool Equals(const TStrings& other) const;

  // -1 when not found; compared as CompareStrings compares.
  int IndexOf(const UnicodeString& s) const { return DoIndexOf(s); }
  int IndexOf(const AnsiString& s) const { return DoIndexOf(AnsiToWide(s)); }
  int IndexOf(const char* s) const { return IndexOf(AnsiString(s)); }
  int IndexOfObject(const TObject* obj) const;

  // Lines of the form name=value.
  char16_t NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(char16_t c) { nameValueSeparator_ = c; }
  // The part before the separator; empty when the line has none.
  UnicodeString Names(int index) const;
  UnicodeString ValueFromIndex(int index) const;
  int IndexOfName(const UnicodeString& name) const;
  int IndexOfName(const AnsiString& name) const { return IndexOfName(AnsiToWide(name)); }
  int IndexOfName(const char* name) const { return IndexOfName(AnsiString(name)); }
  // The value of the first line with that name; empty when there is none.
  UnicodeString Values(const UnicodeString& name) const;
  AnsiString ValuesA(const AnsiString& name) const { return WideToAnsi(Values(AnsiToWide(name))); }
  // Sets the value, adding the line when missing; an empty value deletes it.
  void SetValues(const UnicodeString& name, const UnicodeString& value);
  void SetValues(const AnsiString& name, const AnsiString& value) {
    SetValues(AnsiToWide(name), AnsiToWide(value));
  }

  // Every line followed by CR LF. Setting splits at CR LF, CR or LF, with no
  // empty line for a final break.
  UnicodeString Text() const;
  AnsiString TextA() const { return WideToAnsi(Text()); }
  void SetText(std::u16string_view text);
  void SetText(const AnsiString& text) { SetText(AnsiToWide(text)); }
  void SetText(const char* text) { SetText(AnsiString(text)); }

  // Delimited form: lines joined by the delimiter, a line quoted with the
  // quote character when it holds blanks, control characters, the quote or
  // the delimiter (the quote doubled inside). Reading splits at the
  // delimiter and, unless StrictDelimiter, at blanks outside quotes.
  char16_t Delimiter() const { return delimiter_; }
  void SetDelimiter(char16_t c) { delimiter_ = c; }
  char16_t QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(char16_t c) { quoteChar_ = c; }
  bool StrictDelimiter() const { return strictDelimiter_; }
  void SetStrictDelimiter(bool b) { strictDelimiter_ = b; }
  UnicodeString DelimitedText() const;
  void SetDelimitedText(std::u16string_view text);
  // The delimited form with ',' and '"', whatever Delimiter and QuoteChar are.
  UnicodeString CommaText() const;
  void SetCommaText(std::u16string_view text);
  void SetCommaText(const AnsiString& text) { SetCommaText(AnsiToWide(text)); }

  // Bundles changes into one change notification.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  std::vector<UnicodeString> ToVector() const;

  // Compares two lines the way this list does: <0, 0, >0. The base list
  // ignores letter case.
  virtual int CompareStrings(std::u16string_view a, std::u16string_view b) const;

 protected:
  virtual int GetCount() const = 0;
  virtual UnicodeString Get(int index) const = 0;
  // Default: replaces the line, keeping its object.
  virtual void Put(int index, const UnicodeString& s);
  virtual TObject* GetObject(int index) const;
  virtual void PutObject(int index, TObject* obj);
  virtual void DoInsert(int index, const UnicodeString& s, TObject* obj) = 0;
  virtual void DoDelete(int index) = 0;
  virtual void DoClear();
  virtual int DoAdd(const UnicodeString& s, TObject* obj);
  virtual int DoIndexOf(const UnicodeString& s) const;
  virtual void DoExchange(int index1, int index2);
  // Called when the first BeginUpdate starts and the last EndUpdate ends.
  virtual void SetUpdateState(bool updating);
  [[noreturn]] void IndexError(int index) const;

 private:
  int updateCount_ = 0;
  char16_t nameValueSeparator_ = u'=';
  char16_t delimiter_ = u',';
  char16_t quoteChar_ = u'"';
  bool strictDelimiter_ = false;
  static UnicodeString JoinDelimited(const TStrings& list, char16_t delimiter, char16_t quote, bool strict);
  void SplitDelimited(std::u16string_view text, char16_t delimiter, char16_t quote, bool strict);
};

class TStringList : public TStrings {
  QX_CLASS(TStringList, TStrings)
 public:
  explicit TStringList(bool ownsObjects = false) : ownsObjects_(ownsObjects) {}
  ~TStringList() override;

  bool Sorted() const { return sorted_; }
  // Switching sorting on sorts the list at once.
  void SetSorted(bool sorted);
  // Applies to sorted lists only: what Add does with a line already there.
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  // Off by default: comparisons fold letter case, Polish letters included.
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool caseSensitive);
  // With owned objects, deleting a line or clearing the list frees them.
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }

  // Binary search of a sorted list: true when found, with index at the
  // (first) equal line; otherwise false with index where it would go.
  bool Find(const UnicodeString& s, int& index) const;
  bool Find(const AnsiString& s, int& index) const { return Find(AnsiToWide(s), index); }
  void Sort();
  // Sorts with the comparison given (<0, 0, >0 for the lines at two indices).
  void CustomSort(const std::function<int(TStringList* list, int index1, int index2)>& compare);

  // Change notifications (any callable taking the sender, a bound event
  // included).
  std::function<void(TObject* Sender)> OnChange;
  std::function<void(TObject* Sender)> OnChanging;

  int CompareStrings(std::u16string_view a, std::u16string_view b) const override;

 protected:
  int GetCount() const override { return static_cast<int>(items_.size()); }
  UnicodeString Get(int index) const override;
  void Put(int index, const UnicodeString& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* obj) override;
  void DoInsert(int index, const UnicodeString& s, TObject* obj) override;
  void DoDelete(int index) override;
  void DoClear() override;
  int DoAdd(const UnicodeString& s, TObject* obj) override;
  int DoIndexOf(const UnicodeString& s) const override;
  void DoExchange(int index1, int index2) override;
  void SetUpdateState(bool updating) override;
  virtual void Changed();
  virtual void Changing();

 private:
  struct Item {
    UnicodeString s;
    TObject* obj = nullptr;
  };
  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  bool ownsObjects_ = false;
  TDuplicates duplicates_ = dupIgnore;
  void CheckIndex(int index) const;
  void InsertItem(int index, const UnicodeString& s, TObject* obj);
};
