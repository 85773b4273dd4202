// Toolbar icons and buttons: naming, change reports, lookups and how a
// button's icon goes through the component stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "bar_fixture.h"
#include "lib/errors/control_errors.h"
#include "platform/classes/filer.h"
#include "platform/classes/form_text.h"
#include "platform/classes/streams.h"

namespace {

// Code 0 with empty texts means that nothing was raised.
struct Raised {
  int Code = 0;
  AnsiString Param;
  AnsiString English;
};
// Runs fn and turns a control error into plain values. Other exception types pass through and fail
// the test.
Raised Catch(const std::function<void()>& fn) {
  Raised r;
  try {
    fn();
  } catch (const EMCtrlsError& e) {
    r.Code = e.Code();
    r.Param = e.TextParam();
    // The message follows the global Language, so the English text is made by building the same
    // error again under language 1; the old setting is put back for the tests that follow.
    const std::int32_t old = EMException::Language.load();
    EMException::Language = 1;
    r.English = EMException::New<EMCtrlsError>(e.Code(), e.TextParam())->VexDescription();
    EMException::Language = old;
  }
  return r;
}

TEST(ToolIcons, DefaultNamesAndTheTitleFollowingTheName) {
  BarOnForm f;
  TMToolIcon* a = f.bar->Icons()->Add();
  EXPECT_EQ(a->Name(), "Icon1");
  EXPECT_EQ(a->Title(), "Icon1");
  TMToolIcon* b = f.bar->Icons()->Add();
  EXPECT_EQ(b->Name(), "Icon2");
  EXPECT_EQ(b->Title(), "Icon2");
  // A name taken in another letter case counts as taken.
  a->SetName("ICON3");
  // The first icon gave up "Icon1" when it was renamed, so the new one gets that number again.
  EXPECT_EQ(f.bar->Icons()->Add()->Name(), "Icon1");

  // The title follows the name only while it has not been set separately: after SetTitle("Zapisz")
  // renames leave it alone.
  b->SetName("i_save");
  EXPECT_EQ(b->Title(), "i_save");
  b->SetTitle("Zapisz");
  b->SetName("i_save_as");
  EXPECT_EQ(b->Title(), "Zapisz");
  EXPECT_EQ(b->Name(), "i_save_as");
  // An icon may take its own name in another letter case.
  b->SetName("I_SAVE_AS");
  EXPECT_EQ(b->Name(), "I_SAVE_AS");
  EXPECT_EQ(b->Title(), "Zapisz");
  // Blanks around a name are cut off, not refused as illegal characters.
  b->SetName("  i_open ");
  EXPECT_EQ(b->Name(), "i_open");
}

TEST(ToolIcons, RejectedNamesRaiseTheirCodesAndChangeNothing) {
  BarOnForm f;
  TMToolIcon* first = f.bar->Icons()->Add();
  first->SetName("i_new");
  TMToolIcon* icon = f.bar->Icons()->Add();
  struct Case {
    const char* name;
    int code;
    const char* english;
  };
  // One name per rule: a bad character inside, a digit in front, and a name in use that differs
  // only in letter case.
  const Case cases[] = {
      {"i-new", 541, "Tool icon name 'i-new' contains illegal characters"},
      {"1new", 542, "Tool icon name '1new' begins with illegal character"},
      {"I_NEW", 543, "Tool icon name 'I_NEW' already used in this tool icon list"},
  };
  for (const Case& c : cases) {
    const Raised r = Catch([&] { icon->SetName(c.name); });
    EXPECT_EQ(r.Code, c.code) << c.name;
    EXPECT_EQ(r.English, c.english) << c.name;
    EXPECT_EQ(icon->Name(), "Icon1");  // the freed number
    EXPECT_EQ(icon->Title(), "Icon1");
  }
  EXPECT_EQ(Catch([&] { f.bar->Icons()->GetIcons(2); }).English, "Tool icon index 2 out of bounds");
  EXPECT_EQ(Catch([&] { f.bar->IconByName("nope"); }).English, "Tool icon with name 'nope' was not found");
  EXPECT_EQ(Catch([&] { f.bar->Buttons()->GetButtons(0); }).English, "Tool button index 0 out of bounds");
  EXPECT_EQ(Catch([&] { f.bar->Buttons()->GetButtons(-1); }).Code, 548);
}

TEST(ToolButtons, LookupsByIconNameAndUnnamedIcons) {
  BarOnForm f;
  TMToolIcon* grid = f.AddIconButton("i_grid");
  f.AddIconButton("i_text");
  EXPECT_EQ(f.bar->Buttons()->FindIcon("I_GRID"), grid);
  EXPECT_EQ(f.bar->Buttons()->FindButton("i_grid"), f.bar->Buttons()->GetButtons(0));
  EXPECT_EQ(f.bar->FindIcon("i_text"), f.bar->Icons()->GetIcons(1));
  // A failed find gives null, whereas IconByName raises for an unknown name.
  EXPECT_EQ(f.bar->Buttons()->FindIcon("i_none"), nullptr);
  EXPECT_EQ(f.bar->Buttons()->GetButtons(0)->GetDisplayName(), "i_grid");

  // An unnamed icon cannot be set on a button; an icon that was named when
  // set stays after losing its name, but is no longer found.
  TMToolIcon* unnamed = f.bar->Icons()->Add();
  unnamed->SetName("");
  TMToolButton* b = f.bar->Buttons()->Add();
  b->SetIcon(unnamed);
  EXPECT_EQ(b->Icon(), nullptr);
  // The button holds the icon itself and not its name, so emptying the name takes away only the
  // lookup.
  grid->SetName("");
  EXPECT_EQ(f.bar->Buttons()->GetButtons(0)->Icon(), grid);
  EXPECT_EQ(f.bar->Buttons()->FindIcon("i_grid"), nullptr);

  // An icon of another bar is replaced by this bar's icon of the name.
  BarOnForm other;
  // Only the name counts: the button ends up with its own bar's icon, so it does not depend on how
  // long the other bar lives.
  TMToolIcon* foreign = other.AddIconButton("i_text");
  b->SetIcon(foreign);
  EXPECT_EQ(b->Icon(), f.bar->FindIcon("i_text"));
}

TEST(ToolIcons, ChangesReportRepaintsOrRelayouts) {
  BarOnForm f;
  TMToolIcon* used = f.AddIconButton("i_grid", 24);
  f.AddIconButton("i_text", 16);
  f.bar->Buttons()->Add()->SetIcon(used);  // shown by buttons 0 and 2
  TMToolIcon* unused = f.bar->Icons()->Add();
  // Setting up the icons may have reported changes of its own; the counts start again from zero.
  f.bar->Reset();

  // The mask set to the icon's own (largest) picture: its buttons repaint.
  used->SetMaskPicture(used->Picture());
  EXPECT_EQ(f.bar->rebuilds, 0);
  std::vector<int> seen = f.bar->invalidated;
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{0, 2}));
  EXPECT_EQ(used->MaskPicture()->Width(), 24);

  // A larger mask changes the size: a new layout.
  f.bar->Reset();
  // The icon's size covers both pictures: with a 40-pixel mask over a 24-pixel picture it is 40,
  // and back to 24 when the mask goes.
  auto big = SquarePicture(40, 40, clBlue);
  used->SetMaskPicture(big.get());
  EXPECT_EQ(f.bar->rebuilds, 1);
  EXPECT_EQ(used->PictureWidth(), 40);
  // Clearing the mask empties the picture object but does not remove it: MaskPicture() can still
  // be called through.
  used->SetMaskPicture(nullptr);
  EXPECT_EQ(used->MaskPicture()->Graphic(), nullptr);
  EXPECT_EQ(used->PictureWidth(), 24);

  // Bitmap pictures are made transparent.
  EXPECT_TRUE(used->Picture()->Graphic()->Transparent());

  // Titles: a layout change only where the icon is shown.
  f.bar->Reset();
  unused->SetTitle("Nothing");
  EXPECT_EQ(f.bar->rebuilds, 0);
  EXPECT_TRUE(f.bar->invalidated.empty());
  used->SetTitle("Siatka");
  EXPECT_EQ(f.bar->rebuilds, 1);
  f.bar->Reset();
  used->SetEnabled(false);
  used->SetImageIndex(3);
  EXPECT_EQ(f.bar->rebuilds, 0);
  // Two changes on an icon shown by two buttons give 2 x 2 = 4 repaints.
  EXPECT_EQ(f.bar->invalidated.size(), 4u);
  // Group and hint report nothing.
  f.bar->Reset();
  used->SetGroup(" g ");
  used->SetHint("Hint");
  EXPECT_EQ(used->Group(), "g");
  EXPECT_EQ(f.bar->rebuilds, 0);
  EXPECT_TRUE(f.bar->invalidated.empty());
}

TEST(ToolIcons, DeletingAShownIconLeavesSeparators) {
  BarOnForm f;
  TMToolIcon* icon = f.AddIconButton("i_grid", 24);
  f.bar->Buttons()->Add()->SetIcon(icon);
  EXPECT_TRUE(icon->IsIconUsed());
  f.bar->Reset();
  f.bar->Icons()->Delete(0);
  EXPECT_EQ(f.bar->Buttons()->GetButtons(0)->Icon(), nullptr);
  EXPECT_EQ(f.bar->Buttons()->GetButtons(1)->Icon(), nullptr);
  EXPECT_GE(f.bar->rebuilds, 1);
  // The button itself survives; without an icon it is laid out as a separator.
  EXPECT_EQ(f.bar->Buttons()->GetButtons(1)->LayoutWidth(), f.bar->SeparatorWidth());
}

TEST(ToolIcons, AssignCopiesAllButTakenNamesAndTheHandler) {
  BarOnForm f;
  TMToolIcon* src = f.AddIconButton("i_new");
  src->SetTitle("Nowy");
  src->SetHint("Nowy plik");
  src->SetImageIndex(4);
  src->SetEnabled(false);
  int clicks = 0;
  // Set on the source so that the empty OnClick of the copy means something: an icon's handler is
  // not part of what Assign copies.
  src->OnClick.Code = [&](TObject*) { ++clicks; };
  TMToolIcon* dst = f.bar->Icons()->Add();
  dst->Assign(src);
  EXPECT_EQ(dst->Name(), "");  // the name is taken in this collection
  EXPECT_EQ(dst->Title(), "Nowy");
  EXPECT_EQ(dst->Hint(), "Nowy plik");
  EXPECT_EQ(dst->ImageIndex(), 4);
  EXPECT_FALSE(dst->Enabled());
  EXPECT_EQ(dst->Picture()->Width(), 24);
  EXPECT_FALSE(dst->OnClick);

  BarOnForm other;
  // In another collection the name is free, so the copy keeps it.
  TMToolIcon* copy = other.bar->Icons()->Add();
  copy->Assign(src);
  EXPECT_EQ(copy->Name(), "i_new");
  // Assigning an icon its own name's bearer leaves it unnamed.
  copy->Assign(copy);
  EXPECT_EQ(copy->Name(), "");
}

// --- the component stream

class TBarForm : public TForm {
  QX_PERSISTENT(TBarForm, TForm)
 public:
  explicit TBarForm(TComponent* owner) : TForm(owner) {}
};

// The order matters: ExpectEditorBar looks for i_grid at 13 and i_grid_snap at 14, and the last
// one, i_empty at 22, gets no button. One name begins with the other, so a lookup has to compare
// whole names.
const char* kEditorIcons[] = {"i_new",   "i_open",  "i_save",  "i_print", "i_cut",      "i_copy",
                              "i_paste", "i_undo",  "i_redo",  "i_text",  "i_line",     "i_shape",
                              "i_image", "i_grid",  "i_grid_snap", "i_2_1", "i_1_1",    "i_1_2",
                              "i_1_4",   "i_props", "i_test",  "i_help",  "i_empty"};

// Builds the bar on the given form, with the settings, names, hints and pictures that
// ExpectEditorBar looks for after a read. The form owns the bar and has to be a TWinControl, as
// the cast does not check it.
TMToolBar* MakeEditorBar(TComponent* form) {
  auto* bar = new TMToolBar(form);
  bar->SetName("toolbar_menu");
  bar->SetParent(static_cast<TWinControl*>(form));
  bar->SetShowHint(true);
  bar->SetCanClickSep(true);
  bar->SetToolBarDrawStyle(mtbdsAero);
  bar->SetColdFgColor(clMenuHighlight);
  for (int i = 0; i < 23; ++i) {
    TMToolIcon* icon = bar->Icons()->Add();
    icon->SetName(kEditorIcons[i]);
    icon->SetHint(AnsiString("Hint ") + kEditorIcons[i]);
    auto pic = SquarePicture(24, 24, RGB(10 * i, 100, 200));
    icon->SetPicture(pic.get());
  }
  // The last icon is disabled and, as the loop below stops at 22, has no button: it must come
  // through the stream without being in use.
  bar->Icons()->GetIcons(22)->SetEnabled(false);
  for (int i = 0; i < 22; ++i) bar->Buttons()->Add()->SetIcon(bar->Icons()->GetIcons(i));
  return bar;
}

// The assertions leave only this function, not the calling test, and guard the indexed reads below
// against a missing bar or short lists.
void ExpectEditorBar(TMToolBar* bar) {
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->Icons()->Count(), 23);
  ASSERT_EQ(bar->Buttons()->Count(), 22);
  // Compares pointers within the bar read, so each button must refer to an icon of the same new
  // bar.
  for (int i = 0; i < 22; ++i) EXPECT_EQ(bar->Buttons()->GetButtons(i)->Icon(), bar->Icons()->GetIcons(i)) << i;
  EXPECT_EQ(bar->Icons()->GetIcons(13)->Name(), "i_grid");
  EXPECT_EQ(bar->Icons()->GetIcons(13)->Title(), "i_grid");
  EXPECT_EQ(bar->Icons()->GetIcons(13)->Hint(), "Hint i_grid");
  EXPECT_EQ(bar->Icons()->GetIcons(13)->Picture()->Width(), 24);
  EXPECT_FALSE(bar->Icons()->GetIcons(22)->Enabled());
  EXPECT_FALSE(bar->Icons()->GetIcons(22)->IsIconUsed());
  EXPECT_TRUE(bar->CanClickSep());
  EXPECT_EQ(bar->ToolBarDrawStyle(), mtbdsAero);
  EXPECT_EQ(bar->Buttons()->FindIcon("i_grid_snap"), bar->Icons()->GetIcons(14));
}

TEST(ToolBarStream, EditorBarRoundTripsInBinaryAndTextForm) {
  // The reader creates objects from class names in the stream, so the classes must be registered
  // before anything is read.
  RegisterBarsClasses();
  RegisterClasses<TBarForm>();
  TBarForm src(nullptr);
  src.SetName("FormMain");
  MakeEditorBar(&src);

  TMemoryStream binary;
  {
    TWriter w(binary);
    w.WriteRootComponent(&src);
  }
  binary.SetPosition(0);
  TBarForm fromBinary(nullptr);
  {
    TReader r(binary);
    r.ReadRootComponent(&fromBinary);
  }
  ExpectEditorBar(dynamic_cast<TMToolBar*>(fromBinary.FindComponent("toolbar_menu")));

  const AnsiString text = ComponentToText(&src);
  // Buttons store their icon by position; 21 is the last button's.
  EXPECT_NE(text.find("IconIndex = 21"), AnsiString::npos);
  TBarForm fromText(nullptr);
  ReadComponentFromText(text, &fromText);
  ExpectEditorBar(dynamic_cast<TMToolBar*>(fromText.FindComponent("toolbar_menu")));
  // Writing the copy again must give the same text, which also covers written properties that
  // ExpectEditorBar does not look at.
  EXPECT_EQ(ComponentToText(&fromText), text);
}

TEST(ToolBarStream, OutOfRangeIconIndexesReadAsSeparatorsAndSeparatorsStoreNone) {
  RegisterBarsClasses();
  RegisterClasses<TBarForm>();
  // Two icons and four buttons, with the indexes -1, 99, 1 and none. Only 1 names an existing
  // icon.
  const char* form =
      "object FormMain: TBarForm\n"
      "  object toolbar_menu: TMToolBar\n"
      "    Icons = <\n"
      "      item\n"
      "        Name = 'i_new'\n"
      "        Title = 'Nowy'\n"
      "      end\n"
      "      item\n"
      "        Name = 'i_open'\n"
      "      end>\n"
      "    Buttons = <\n"
      "      item\n"
      "        IconIndex = -1\n"
      "      end\n"
      "      item\n"
      "        IconIndex = 99\n"
      "      end\n"
      "      item\n"
      "        IconIndex = 1\n"
      "      end\n"
      "      item\n"
      "      end>\n"
      "  end\n"
      "end\n";
  TBarForm f(nullptr);
  ReadComponentFromText(form, &f);
  auto* bar = dynamic_cast<TMToolBar*>(f.FindComponent("toolbar_menu"));
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->Buttons()->Count(), 4);
  EXPECT_EQ(bar->Buttons()->GetButtons(0)->Icon(), nullptr);
  EXPECT_EQ(bar->Buttons()->GetButtons(1)->Icon(), nullptr);
  EXPECT_EQ(bar->Buttons()->GetButtons(2)->Icon(), bar->Icons()->GetIcons(1));
  EXPECT_EQ(bar->Buttons()->GetButtons(3)->Icon(), nullptr);
  EXPECT_EQ(bar->Icons()->GetIcons(0)->Title(), "Nowy");

  // Written back, only the button with an icon carries an index.
  const AnsiString text = ComponentToText(&f);
  size_t n = 0;
  for (size_t at = text.find("IconIndex"); at != AnsiString::npos; at = text.find("IconIndex", at + 1)) ++n;
  // Three separators write nothing, and the 99 that was read is not kept.
  EXPECT_EQ(n, 1u);
  EXPECT_NE(text.find("IconIndex = 1"), AnsiString::npos) << text;
}

}  // namespace

namespace {

TEST(ToolBarStream, ImageListsAreStoredByNameWithTheirImages) {
  RegisterBarsClasses();
  RegisterClasses<TBarForm>();
  TBarForm src(nullptr);
  src.SetName("FormMain");
  auto* list = new TImageList(&src);
  list->SetName("ImgIcons");
  list->SetSize(8, 8);
  // Red becomes image 0 and blue image 1, which the Draw below relies on.
  for (TColor c : {clRed, clBlue}) {
    auto pic = SquarePicture(8, 8, c, 1);
    list->AddMasked(static_cast<TBitmap*>(pic->Graphic()), clWhite);
  }
  TMToolBar* bar = MakeEditorBar(&src);
  // One list serves both properties, so both references have to find the same component on
  // reading.
  bar->SetImages(list);
  bar->SetHotImages(list);

  const AnsiString text = ComponentToText(&src);
  EXPECT_NE(text.find("Images = ImgIcons"), AnsiString::npos) << text;
  TBarForm copy(nullptr);
  ReadComponentFromText(text, &copy);
  auto* readBar = dynamic_cast<TMToolBar*>(copy.FindComponent("toolbar_menu"));
  auto* readList = dynamic_cast<TImageList*>(copy.FindComponent("ImgIcons"));
  ASSERT_NE(readBar, nullptr);
  ASSERT_NE(readList, nullptr);
  // The bar must point to the list read with it, not to the one in src.
  EXPECT_EQ(readBar->Images(), readList);
  EXPECT_EQ(readBar->HotImages(), readList);
  ASSERT_EQ(readList->Count(), 2);
  EXPECT_EQ(readList->Width(), 8);
  TBitmap bmp(8, 8);
  bmp.SetPixelFormat(pf24bit);
  // A yellow ground, a colour in neither image, tells a transparent pixel from a painted one.
  bmp.Canvas()->Brush()->SetColor(clYellow);
  bmp.Canvas()->FillRect(Rect(0, 0, 8, 8));
  readList->Draw(bmp.Canvas(), 0, 0, 1);
  EXPECT_EQ(bmp.Canvas()->GetPixel(4, 4), clBlue);
  EXPECT_EQ(bmp.Canvas()->GetPixel(0, 0), clYellow);  // the mask kept

  // A list that goes away is forgotten by the bar.
  delete readList;
  EXPECT_EQ(readBar->Images(), nullptr);
  EXPECT_EQ(readBar->HotImages(), nullptr);
}

TEST(ToolBarStream, DamagedImageListDataIsRefused) {
  TImageList list(8, 8);
  TMemoryStream bad;
  const std::uint8_t data[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
  bad.WriteBuffer(data, sizeof data);
  bad.SetPosition(0);
  bool refused = false;
  // Stands in for a reader or writer: DefineProperties hands it the read callback for "Bitmap",
  // which the test keeps and then calls directly on the bad bytes, without a whole component
  // stream around them.
  struct Probe : TFiler {
    explicit Probe(TStream& s) : TFiler(s) {}
    std::function<void(TStream&)> reader;
    void DefineProperty(const AnsiString&, std::function<void(TReader&)>, std::function<void(TWriter&)>,
                        bool) override {}
    void DefineBinaryProperty(const AnsiString& name, std::function<void(TStream&)> readData,
                              std::function<void(TStream&)>, bool) override {
      if (name == "Bitmap") reader = readData;
    }
  } probe(bad);
  list.DefineProperties(probe);
  ASSERT_TRUE(probe.reader);
  try {
    probe.reader(bad);
  } catch (const Exception&) {
    refused = true;
  }
  EXPECT_TRUE(refused);
  // A refusal must leave the list as it was, with no half-read images.
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
