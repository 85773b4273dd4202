// The concrete column header: its look and height, the hosted buttons that
// mirror the active sections, scrolling by moving the hosted control, the
// click, resize and drag rules under a simulated mouse, section drawing in
// pixels, scaling, and the wallpaper link.
#include "lib/grids/m_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "lib/controls/wallpaper.h"
#include "lib/grids/m_custom_grid.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/colors.h"

using namespace qx::gui::testing;

namespace {

class ScalableHeader : public TMHeader {
 public:
  using TMHeader::TMHeader;
  using TMHeader::ChangeScale;
};

class HeaderTest : public ::testing::Test {
 protected:
  HeaderTest() : form(new TForm(nullptr)) {
    form->SetBounds(0, 0, 400, 300);
    header = new ScalableHeader(form.get());
    header->SetParent(form.get());
    header->SetWidth(300);
  }
  void AddSections(std::initializer_list<int> sizes) {
    for (int s : sizes) header->Sections()->Add()->SetSize(s);
  }
  std::string Captions() {
    std::string s;
    THeaderSections* hs = header->HCtrl()->Sections();
    for (int i = 0; i < hs->Count(); ++i) s += (i ? "," : "") + std::string(hs->Items(i)->Text().c_str());
    return s;
  }
  int TextHeightOf(TFont* f) {
    TBitmap b(1, 1);
    b.Canvas()->Font()->Assign(*f);
    return b.Canvas()->TextHeight("Wg");
  }
  static std::string PictureFolder() {
    const std::string d = std::string(QX_BINARY_DIR) + "/lib/grids/pictures";
    std::filesystem::create_directories(d);
    return d;
  }
  void Mouse(UINT msg, int x, int y) { SimulateMouse(header->HCtrl(), msg, TPoint(x, y)); }
  std::unique_ptr<TForm> form;
  ScalableHeader* header;
};

TEST_F(HeaderTest, LookAndHeightFollowTheFont) {
  EXPECT_EQ(header->Align(), alTop);
  EXPECT_EQ(header->Color(), clBtnFace);
  EXPECT_FALSE(header->ParentColor());
  EXPECT_EQ(header->SectionBorderColor(), 180 + 180 * 256 + 180 * 65536);
  EXPECT_EQ(header->Height(), TextHeightOf(header->Font()) + 4);
  header->Font()->SetSize(header->Font()->Size() * 2);
  EXPECT_EQ(header->Height(), TextHeightOf(header->Font()) + 4);
  EXPECT_EQ(header->HCtrl()->Height(), header->Height());
  header->SetAutoHeight(false);
  header->SetHeight(40);
  EXPECT_EQ(header->Height(), 40);

  std::unique_ptr<TMHeader> parented(TMHeader::CreateParented(form.get()));
  EXPECT_EQ(parented->SectionBorderColor(), 0);
}

TEST(HeaderColours, SectionBorderColourScalesEachChannel) {
  struct Case {
    TColor in;
    int percent;
    TColor out;
  } cases[] = {
      {clBtnFace, -25, 0xB4B4B4},
      {0x00C86400, -50, 0x00643200},  // blue 200, green 100, red 0
      {0x00FFFFFF, 10, 0x00FFFFFF},   // clamped to 255
      {0x00010203, -100, 0},
      {0x00102030, -200, 0},          // below 0 clamped
  };
  for (const Case& c : cases) EXPECT_EQ(TMHeader::MakeSectionBorderColor(c.in, c.percent), c.out) << c.in;
}

TEST_F(HeaderTest, HostedButtonsMirrorTheActiveSections) {
  AddSections({60, 70, 80, 90});
  header->Sections()->GetSections(1)->SetActive(false);
  EXPECT_EQ(Captions(), "0,2,3");
  THeaderSections* hs = header->HCtrl()->Sections();
  EXPECT_EQ(hs->Items(0)->Width(), 60);
  EXPECT_EQ(hs->Items(1)->Width(), 80);
  EXPECT_EQ(hs->Items(0)->Style(), hsOwnerDraw);
  header->Sections()->GetSections(2)->SetAllowClick(false);
  EXPECT_FALSE(hs->Items(1)->AllowClick());
  for (int i = 0; i < 4; ++i) header->Sections()->GetSections(i)->SetActive(false);
  EXPECT_EQ(hs->Count(), 0);
  header->SetFlat(true);
  header->SetDragReorder(true);
  EXPECT_EQ(header->HCtrl()->Style(), hsFlat);
  EXPECT_TRUE(header->HCtrl()->DragReorder());
}

TEST_F(HeaderTest, ScrollingMovesTheHostedControl) {
  AddSections({100, 100, 100, 100, 100, 100});
  header->SetFirstVisibleSection(2);
  ASSERT_EQ(header->GetFirstVisibleSection(), 2);
  EXPECT_EQ(header->HCtrl()->Left(), -200);
  EXPECT_EQ(header->HCtrl()->Width(), header->Width() + 200);
  header->SetFirstVisibleSection(0);
  EXPECT_EQ(header->HCtrl()->Left(), 0);
}

TEST_F(HeaderTest, ClickNeedsPressAndReleaseWithinThreePixels) {
  AddSections({100, 100, 100});
  form->Show();
  struct Case {
    int press_x, release_x, dy;
    int section;  // -1: no click
  } cases[] = {
      {10, 13, 0, 0}, {10, 14, 0, -1}, {10, 10, 4, -1}, {10, 10, 3, 0}, {150, 147, 0, 1},
      {102, 105, 0, -1},  // on the grip
  };
  for (const Case& c : cases) {
    int clicked = -1, count = 0;
    header->OnSectionClick.Code = [&](TObject*, TMSection* s, TMouseButton, TShiftState) {
      clicked = s->Index();
      ++count;
    };
    const int y = 8;
    Mouse(WM_MOUSEMOVE, c.press_x, y);
    Mouse(WM_LBUTTONDOWN, c.press_x, y);
    Mouse(WM_MOUSEMOVE, c.release_x, y + c.dy);
    Mouse(WM_LBUTTONUP, c.release_x, y + c.dy);
    EXPECT_EQ(clicked, c.section) << c.press_x << " " << c.release_x << " " << c.dy;
    EXPECT_LE(count, 1);
  }
}

TEST_F(HeaderTest, DividerDragResizesWithinTheLimits) {
  AddSections({50, 50, 50});
  header->Sections()->GetSections(0)->SetMaxSize(70);
  form->Show();
  int resized = 0;
  header->OnSectionResize.Code = [&](TObject*, TMSection*) { ++resized; };
  struct Case {
    int to;
    int size;
  } cases[] = {{40, 40}, {65, 65}, {120, 70}};
  for (const Case& c : cases) {
    const int edge = header->Sections()->GetSections(0)->Size();
    Mouse(WM_MOUSEMOVE, edge, 8);
    Mouse(WM_LBUTTONDOWN, edge, 8);
    Mouse(WM_MOUSEMOVE, c.to, 8);
    Mouse(WM_LBUTTONUP, c.to, 8);
    EXPECT_EQ(header->Sections()->GetSections(0)->Size(), c.size) << c.to;
  }
  EXPECT_EQ(resized, 3);
}

TEST_F(HeaderTest, DroppingASectionOnAnothersPlaceMovesIt) {
  AddSections({50, 50, 50, 50});
  for (int i = 0; i < 4; ++i) header->Sections()->GetSections(i)->SetTitle(("S" + std::to_string(i)).c_str());
  header->SetDragReorder(true);
  form->Show();
  int ended = 0;
  header->OnSectionEndDrag.Code = [&](TObject*) {
    ++ended;
    EXPECT_EQ(std::string(header->Sections()->GetSections(2)->Title().c_str()), "S1");
  };
  Mouse(WM_MOUSEMOVE, 75, 8);
  Mouse(WM_LBUTTONDOWN, 75, 8);
  Mouse(WM_MOUSEMOVE, 100, 8);
  Mouse(WM_MOUSEMOVE, 125, 8);
  Mouse(WM_LBUTTONUP, 125, 8);
  EXPECT_EQ(ended, 1);
  std::string order;
  for (int i = 0; i < 4; ++i) order += header->Sections()->GetSections(i)->Title().c_str();
  EXPECT_EQ(order, "S0S2S1S3");
  EXPECT_EQ(Captions(), "0,1,2,3");
}

TEST_F(HeaderTest, ChangeScaleKeepsLimitsInOrder) {
  AddSections({80, 50});
  header->Sections()->GetSections(0)->SetMinSize(20);
  header->Sections()->GetSections(1)->SetMinSize(30);
  header->Sections()->GetSections(1)->SetMaxSize(40);
  header->ChangeScale(120, 96);
  TMSection* s = header->Sections()->GetSections(0);
  EXPECT_EQ(s->MinSize(), 25);
  EXPECT_EQ(s->MaxSize(), 10000);
  EXPECT_EQ(s->Size(), 100);
  TMSection* t = header->Sections()->GetSections(1);
  EXPECT_EQ(t->MinSize(), 37);
  EXPECT_EQ(t->MaxSize(), 50);
  EXPECT_EQ(t->Size(), 50);
  header->ChangeScale(120, -96);  // a negative divisor with a positive multiplier is ignored
  EXPECT_EQ(s->Size(), 100);
}

TEST_F(HeaderTest, WallpaperLink) {
  auto* w = new TMWallpaper(form.get());
  header->SetWallpaper(w);
  header->SetWallpaper(w);
  EXPECT_EQ(header->Wallpaper(), w);
  delete w;
  EXPECT_EQ(header->Wallpaper(), nullptr);
}

// Pixels of one section: image, title slot and separators.
class HeaderPixels : public HeaderTest {
 protected:
  HeaderPixels() : images(new TImageList(form.get())) {
    images->SetSize(16, 16);
    TBitmap red(16, 16);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(TRect(0, 0, 16, 16));
    // A blue stripe marks the image's columns 5 to 10.
    red.Canvas()->Brush()->SetColor(clBlue);
    red.Canvas()->FillRect(TRect(5, 0, 11, 16));
    images->Add(&red);
    header->SetImages(images);
    header->SetLastSectionAdjust(false);
    AddSections({30, 60, 60});
    header->Sections()->GetSections(0)->SetFirstImageIndex(0);
    header->Sections()->GetSections(0)->SetTitle("WWWWWWWWWW");
    form->Show();
  }
  TImageList* images;
};

TEST_F(HeaderPixels, ImageThenTitleThenSeparator) {
  Snapshot s = Grab(header);
  const int y = header->Height() / 2;
  EXPECT_NE(s.Pixel(2, y), clRed);
  EXPECT_EQ(s.Pixel(3, y), clRed);
  EXPECT_EQ(s.Pixel(8, y), clBlue);
  EXPECT_EQ(s.Pixel(18, y), clRed);
  EXPECT_NE(s.Pixel(19, y), clRed);
  // The title's 7 pixels start at 22: something dark there, nothing at 19..21.
  bool dark = false;
  for (int x = 22; x < 29; ++x)
    for (int yy = 0; yy < header->Height(); ++yy) dark |= s.Pixel(x, yy) == clBlack || (s.Pixel(x, yy) & 0xFF) < 128;
  EXPECT_TRUE(dark);
  for (int x = 19; x < 22; ++x) EXPECT_EQ(s.Pixel(x, y), ColorToRGB(clBtnFace)) << x;
  EXPECT_EQ(s.Pixel(29, y), TColor(0xB4B4B4));  // right separator
  header->Sections()->GetSections(0)->SetSize(10);
  s = Grab(header);
  // Only the middle six columns of the image: its blue stripe, at 3..8.
  for (int x = 3; x < 9; ++x) EXPECT_EQ(s.Pixel(x, y), clBlue) << x;
  EXPECT_NE(s.Pixel(9, y), clBlue);
  EXPECT_EQ(s.Pixel(9, y), TColor(0xB4B4B4));
}

TEST_F(HeaderPixels, SeparatorsAndTheAeroBottomLine) {
  header->SetLastSectionAdjust(true);
  Snapshot s = Grab(header);
  const int y = header->Height() / 2;
  const int last_right = header->Width() - 1;
  EXPECT_EQ(s.Pixel(89, y), TColor(0xB4B4B4));
  EXPECT_NE(s.Pixel(last_right, y), TColor(0xB4B4B4));
  EXPECT_NE(s.Pixel(50, header->Height() - 1), TColor(0xB4B4B4));
  header->SetControlDrawStyle(mokcdsAero);
  s = Grab(header);
  EXPECT_EQ(s.Pixel(50, header->Height() - 1), TColor(0xB4B4B4));
  EXPECT_EQ(s.Pixel(50, y), ColorToRGB(clBtnFace));
}

TEST_F(HeaderPixels, Pictures) {
  header->SetWidth(260);
  header->Sections()->GetSections(1)->SetTitle("Cena netto");
  header->Sections()->GetSections(1)->SetSecondImageIndex(0);
  header->Sections()->GetSections(2)->SetTitle("Ilo\x9c\xe6");
  header->Sections()->GetSections(2)->SetTitleAlignment(maCenter);
  const std::string dir = PictureFolder();
  EXPECT_TRUE(SaveControlToPng(header, AnsiString((dir + "/header_classic.png").c_str())));
  header->SetControlDrawStyle(mokcdsAero);
  EXPECT_TRUE(SaveControlToPng(header, AnsiString((dir + "/header_aero.png").c_str())));
  Mouse(WM_MOUSEMOVE, 60, 8);
  Mouse(WM_LBUTTONDOWN, 60, 8);
  EXPECT_TRUE(SaveControlToPng(header, AnsiString((dir + "/header_pressed.png").c_str())));
  Mouse(WM_LBUTTONUP, 60, 8);
  header->SetFirstVisibleSection(1);
  EXPECT_TRUE(SaveControlToPng(header, AnsiString((dir + "/header_scrolled.png").c_str())));
  header->SetFirstVisibleSection(0);
  auto* w = new TMWallpaper(form.get());
  TBitmap pic(8, 8);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) pic.Canvas()->SetPixel(x, y, (x + y) % 4 < 2 ? TColor(0x80C0FF) : TColor(0xFFE0C0));
  w->Picture()->Assign(&pic);
  w->SetTile(true);
  header->SetWallpaper(w);
  EXPECT_TRUE(SaveControlToPng(header, AnsiString((dir + "/header_wallpaper.png").c_str())));

  // A grid under the header takes its columns from it.
  header->SetWallpaper(nullptr);
  auto* grid = new TMCustomGrid(form.get());
  grid->SetParent(form.get());
  grid->SetAlign(alClient);
  grid->SetRows(5);
  grid->SetHeader(header);
  grid->OnGetText.Code = [](TObject*, int c, int r, AnsiString& t) {
    t = AnsiString(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str());
  };
  EXPECT_EQ(grid->Cols(), 3);
  EXPECT_TRUE(SaveControlToPng(form.get(), AnsiString((dir + "/header_with_grid.png").c_str())));
}

}  // namespace
