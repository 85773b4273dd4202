/*
 * Supplies the object tree that the tests stream, copy and observe. Each class lists its stored
 * properties in Published, and the widget adds two more through DefineProperties, which serves
 * reading and writing alike. MakeForm builds a form with two widgets that refer to each other, and
 * the form hands them to the writer through GetChildren. The widget's Loaded and destructor append
 * to one shared log, so tests can check the order of events.
 */
#pragma once
// Small components, persistents and collections with every kind of
// published property, shared by the tests of this folder.
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/collection.h"
#include "platform/classes/component.h"
#include "platform/classes/filer.h"
#include "platform/rtl/colors.h"

namespace testcls {

// A static inside an inline function is one object across all translation units, so the classes
// here and the tests see the same log.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// The values double as positions in the name list given to p.Enum, so alTop (1) must stay the
// second string there.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
// The values are bit numbers in a mask, not masks: fsUnderline is 2 and stands for 1u << 2 = 4.
// The name lists given to p.Set must keep this order.
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

class TTestFont : public TPersistent {
  QX_PERSISTENT(TTestFont, TPersistent)
 public:
  static void Published(TPublisher<TTestFont>& p) {
    // A declared default must equal the member's initialiser. The writer leaves out a value equal
    // to the default, and on reading the member then keeps what the constructor gave it.
    p.Color("Color", &TTestFont::Color, &TTestFont::Color).Default(clWindowText);
    p.Integer("Height", &TTestFont::Height, &TTestFont::Height).Default(-11);
    // Without a declared default only an empty name is left out, so the initial "MS Sans Serif" is
    // stored.
    p.String("Name", &TTestFont::Name, &TTestFont::Name);
    p.Set("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, &TTestFont::Style, &TTestFont::Style);
  }
  void Assign(TPersistent* source) override {
    if (auto* f = dynamic_cast<TTestFont*>(source)) {
      Color = f->Color;
      Height = f->Height;
      Name = f->Name;
      Style = f->Style;
      return;
    }
    // A source of another class goes to the base class.
    TPersistent::Assign(source);
  }
  bool operator==(const TTestFont& o) const {
    return Color == o.Color && Height == o.Height && Name == o.Name && Style == o.Style;
  }
  TColor Color = clWindowText;
  int Height = -11;
  AnsiString Name = "MS Sans Serif";
  std::uint32_t Style = 0;
};

class TTestItem : public TCollectionItem {
  QX_PERSISTENT(TTestItem, TCollectionItem)
 public:
  explicit TTestItem(TCollection* c) : TCollectionItem(c) {}
  static void Published(TPublisher<TTestItem>& p) {
    // Reads the field directly but writes through the setter, so loading a caption also reports a
    // change.
    p.String("Caption", &TTestItem::caption_, &TTestItem::SetCaption);
    p.Integer("Width", &TTestItem::Width, &TTestItem::Width).Default(64);
  }
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& c) {
    caption_ = c;
    // Passes false to report this item alone. Width is a plain field, so writing it reports
    // nothing.
    Changed(false);
  }
  void Assign(TPersistent* source) override {
    if (auto* i = dynamic_cast<TTestItem*>(source)) {
      // Sets the field rather than calling SetCaption, so these two assignments report no change
      // of their own.
      caption_ = i->caption_;
      Width = i->Width;
      return;
    }
    TCollectionItem::Assign(source);
  }
  int Width = 64;

  AnsiString GetDisplayName() const override {
    return caption_.empty() ? TCollectionItem::GetDisplayName() : caption_;
  }

 private:
  AnsiString caption_;
};

// Records what the collection reports: "item:<caption>" or "all".
class TTestItems : public TOwnedCollection {
  QX_PERSISTENT(TTestItems, TOwnedCollection)
 public:
  // The class info makes the collection create TTestItem objects, which is what the unchecked
  // casts in Item and Update rely on.
  explicit TTestItems(TPersistent* owner) : TOwnedCollection(owner, TTestItem::StaticInfo()) {}
  TTestItem* Item(int i) const { return static_cast<TTestItem*>(Items(i)); }
  std::vector<std::string> Updates;
  int Brackets = 0;  // calls of BeginUpdate

  void BeginUpdate() override {
    ++Brackets;
    TOwnedCollection::BeginUpdate();
  }
  void Update(TCollectionItem* item) override {
    // A null item means that the collection changed as a whole.
    Updates.push_back(item ? "item:" + static_cast<TTestItem*>(item)->Caption() : "all");
  }
};

class TTestWidget : public TComponent {
  QX_PERSISTENT(TTestWidget, TComponent)
 public:
  explicit TTestWidget(TComponent* owner) : TComponent(owner), items_(this) {}
  // The name belongs to the base class, which is still intact while this body runs.
  ~TTestWidget() override { Log().push_back("~" + Name()); }

  static void Published(TPublisher<TTestWidget>& p) {
    // The order of these calls is the order of properties in the stream, and a test compares it
    // byte by byte, so moving a line changes the format.
    p.Integer("Count", &TTestWidget::Count, &TTestWidget::Count).Default(0);
    p.Int64("Big", &TTestWidget::Big, &TTestWidget::Big).Default(0);
    p.Boolean("Enabled", &TTestWidget::Enabled, &TTestWidget::Enabled).Default(1);
    p.Boolean("Flag", &TTestWidget::Flag, &TTestWidget::Flag);
    p.Enum("Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}, &TTestWidget::Align,
           &TTestWidget::Align)
        .Default(alNone);
    p.Set("Styles", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, &TTestWidget::Styles,
          &TTestWidget::Styles);
    p.Char("Accel", &TTestWidget::Accel, &TTestWidget::Accel).Default(0);
    p.WideChar("WAccel", &TTestWidget::WAccel, &TTestWidget::WAccel).Default(0);
    p.Double("Ratio", &TTestWidget::Ratio, &TTestWidget::Ratio);
    p.Extended("Precise", &TTestWidget::Precise, &TTestWidget::Precise);
    p.Float("Small", TFloatType::ftSingle, &TTestWidget::Small, &TTestWidget::Small);
    p.Float("Price", TFloatType::ftCurrency, &TTestWidget::Price, &TTestWidget::Price);
    p.Float("When", TFloatType::ftDate, &TTestWidget::When, &TTestWidget::When);
    p.String("Caption", &TTestWidget::Caption, &TTestWidget::Caption);
    p.WideString("Hint", &TTestWidget::Hint, &TTestWidget::Hint);
    p.Color("Color", &TTestWidget::Color, &TTestWidget::Color).Default(clBtnFace);
    // The font has no entry of its own; its properties are stored under dotted names such as
    // "Font.Name".
    p.Object("Font", &TTestWidget::GetFont);
    p.Collection("Items", &TTestWidget::GetItems);
    p.Component<TTestWidget>("Buddy", &TTestWidget::Buddy, &TTestWidget::SetBuddy);
    p.Event("OnClick", &TTestWidget::OnClick);
    p.Strings("Lines", &TTestWidget::Lines, &TTestWidget::Lines);
    p.StringList("Notes", &TTestWidget::GetNotes);
  }
  TStringList* GetNotes() { return &notes_; }

  TTestFont* GetFont() { return &font_; }
  TTestItems* GetItems() { return &items_; }
  TTestWidget* Buddy() const { return buddy_; }
  void SetBuddy(TTestWidget* b) {
    // Must come before buddy_ is overwritten, while the old target is still known. Null is allowed
    // and just drops the link.
    if (buddy_) buddy_->RemoveFreeNotification(this);
    buddy_ = b;
    if (b) b->FreeNotification(this);
  }

  void Loaded() override {
    TComponent::Loaded();
    // Runs once references are resolved, so the buddy's name is available: "Loaded W1 buddy=W2",
    // or just "Loaded W1" without one.
    Log().push_back("Loaded " + Name() + (buddy_ ? " buddy=" + buddy_->Name() : ""));
  }

  // "IconIndex": an integer kept outside the published properties; -1 is
  // not stored. "Blob": binary data.
  int IconIndex = -1;
  std::string Blob;
  void DefineProperties(TFiler& filer) override {
    TComponent::DefineProperties(filer);
    // The last argument decides whether anything is written. It is false for every negative value,
    // so such an index comes back as the initial -1.
    filer.DefineProperty(
        "IconIndex", [this](TReader& r) { IconIndex = r.ReadInteger(); },
        [this](TWriter& w) { w.WriteInteger(IconIndex); }, IconIndex >= 0);
    filer.DefineBinaryProperty(
        "Blob",
        [this](TStream& s) {
          // The string must have its full size before ReadBuffer copies into its storage. The
          // stream's size is the length of the blob, so no separate length is kept.
          Blob.assign(static_cast<std::size_t>(s.Size()), '\0');
          s.ReadBuffer(Blob.data(), s.Size());
        },
        [this](TStream& s) { s.WriteBuffer(Blob.data(), static_cast<std::int64_t>(Blob.size())); },
        !Blob.empty());
  }

  int Count = 0;
  std::int64_t Big = 0;
  bool Enabled = true;
  bool Flag = false;
  TAlign Align = alNone;
  std::uint32_t Styles = 0;
  char Accel = 0;
  char16_t WAccel = 0;
  double Ratio = 0;
  long double Precise = 0;
  float Small = 0;
  long double Price = 0;
  double When = 0;
  AnsiString Caption;
  UnicodeString Hint;
  TColor Color = clBtnFace;
  TNotifyEvent OnClick;
  std::vector<AnsiString> Lines;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    // The buddy is being destroyed, so the pointer must be cleared before anything follows it.
    // This depends on the FreeNotification made in SetBuddy.
    if (op == TOperation::opRemove && c == buddy_) buddy_ = nullptr;
  }

 private:
  TTestFont font_;
  TTestItems items_;
  TStringList notes_;
  TTestWidget* buddy_ = nullptr;
};

// A root with a published method that events bind to.
class TTestForm : public TComponent {
  QX_PERSISTENT(TTestForm, TComponent)
 public:
  explicit TTestForm(TComponent* owner) : TComponent(owner) {}
  static void Published(TPublisher<TTestForm>& p) {
    // Events are stored by method name and looked up again in the root when read, so a handler has
    // to be listed here to be found.
    p.Method("WidgetClick", &TTestForm::WidgetClick);
    p.Method("OtherClick", &TTestForm::OtherClick);
    p.Method("WrongKind", &TTestForm::WrongKind);
  }
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override {
    // Reports the widgets only when the form itself is the root. Without this override they would
    // not be written, as with a plain component.
    if (root == this) GetOwnedChildren(proc);
  }
  void WidgetClick(TObject* sender) { Clicks.push_back(sender); }
  void OtherClick(TObject*) {}
  // Takes an int instead of a TObject*, so its signature does not fit OnClick.
  void WrongKind(int) {}
  std::vector<TObject*> Clicks;
};

// A form with two widgets; W1 has every property set, W2 keeps defaults.
inline std::unique_ptr<TTestForm> MakeForm() {
  auto form = std::make_unique<TTestForm>(nullptr);
  form->SetName("Form1");
  // The form owns both widgets and frees them.
  auto* w1 = new TTestWidget(form.get());
  w1->SetName("W1");
  auto* w2 = new TTestWidget(form.get());
  w2->SetName("W2");
  w1->SetTag(-70000);
  // Too large for one byte, so it is stored with type byte 0x03. The damage tests search for that
  // byte after "Count"; a value such as 7 would use 0x02 and they would not find it.
  w1->Count = 300;
  // Beyond 32 bits, so a reader that cut the value short would return 0.
  w1->Big = std::int64_t{1} << 40;
  w1->Enabled = false;
  w1->Flag = true;
  w1->Align = alClient;
  w1->Styles = (1u << fsBold) | (1u << fsStrikeOut);
  w1->Accel = '\x9c';  // ś in Windows-1250
  w1->WAccel = u'\u4e2d';
  w1->Ratio = 0.1;
  w1->Precise = 1.0L / 3.0L;  // needs all 64 bits of the extended mantissa
  w1->Small = 2.5f;
  w1->Price = 12.3456L;
  w1->When = 45000.75;
  w1->Caption = A("Zażółć 'gęślą' jaźń");
  w1->Hint = u"\u4e2d\u6587 and ASCII";
  w1->Color = RGB(1, 2, 3);
  w1->GetFont()->Name = "Arial";
  w1->GetFont()->Height = -13;
  w1->GetFont()->Color = clRed;
  w1->GetFont()->Style = 1u << fsItalic;
  for (const char* c : {"first", "second", "third"}) {
    auto* it = static_cast<TTestItem*>(w1->GetItems()->Add());
    it->SetCaption(c);
  }
  w1->GetItems()->Item(0)->SetIndex(2);  // reordered: second, third, first
  // Index 1 is "third" after the move above, so this width has to follow its item and not the
  // order of adding.
  w1->GetItems()->Item(1)->Width = 1 << 20;
  w1->SetBuddy(w2);  // W2 is written after W1: resolved after loading
  w1->OnClick = MethodClosure<TObject*>(form.get(), "WidgetClick");
  // The empty line must not be taken for the end of the list, and 300 characters exceed what a
  // one-byte length can express.
  w1->Lines = {"line 1", "", A("ąę"), std::string(300, 'x')};
  w1->GetNotes()->Add(u"\u4e2d note");
  w1->GetNotes()->Add(A("zażółć"));
  w1->IconIndex = 3;
  // The explicit length keeps the leading zero byte, at which the literal would otherwise end.
  w1->Blob = std::string("\x00\x01\xff binary", 10);
  // Both 16-bit halves are filled, 20 above and 10 below, so losing either one shows up in the
  // comparison.
  w1->SetDesignInfo((20 << 16) | 10);
  w2->SetBuddy(w1);
  return form;
}

// Has to run before a stream is read by class name. The font needs no entry, because the widget
// already contains it.
inline void RegisterTestClasses() { RegisterClasses<TTestWidget, TTestForm, TTestItem>(); }

}  // namespace testcls
