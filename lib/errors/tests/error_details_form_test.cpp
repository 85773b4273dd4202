// The error details window driven offscreen: layouts, walking the chain of
// inner causes, captions in both languages, placement, the pictures and a
// PNG of each state.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "lib/errors/error_details_form.h"
#include "lib/errors/exception_dialog.h"
#include "lib/errors/tests/dialog_test_support.h"
#include "lib/errors/tests/error_test_support.h"
#include "platform/classes/form_text.h"
#include "platform/gui/application.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

// Gives an empty string both for a null form and for a window of another class, since the cast
// yields null in either case. A test that compares the text then fails on the comparison and does
// not crash.
UnicodeString MessageMemoText(TCustomForm* form) {
  auto* f = dynamic_cast<TFmVexErrorDetails*>(form);
  return f ? f->MemoMessage->Text() : UnicodeString();
}

// Does nothing when the form is null or of another class, so a test that depends on the press has
// to check its effect, for example through ModalResult.
void PressOK(TCustomForm* form) {
  if (auto* f = dynamic_cast<TFmVexErrorDetails*>(form)) SimulateClick(f->BbOK, TPoint(10, 10));
}

namespace {

// What the window shows at one moment.
struct View {
  AnsiString caption, message, description;
  AnsiString ok, details, previous, next;
  bool previous_shown = false, previous_enabled = false, next_shown = false, next_enabled = false;
  bool description_shown = false;
  int client_height = 0;
  // Name of the one visible picture, empty when none is visible and "several" when more than one
  // is.
  const char* image = "";
};

// Copies the state out of the controls. The result does not follow later clicks, so the tests call
// this again after each step that changes the window. The pointer is used unchecked and must not
// be null.
View Look(TFmVexErrorDetails* f) {
  View v;
  v.caption = f->CaptionA();
  v.message = WideToAnsi(f->MemoMessage->Text());
  v.description = WideToAnsi(f->MemoDescription->Text());
  v.ok = f->BbOK->CaptionA();
  v.details = f->BbDetails->CaptionA();
  v.previous = f->BbPrevious->CaptionA();
  v.next = f->BbNext->CaptionA();
  v.previous_shown = f->BbPrevious->Visible();
  v.previous_enabled = f->BbPrevious->Enabled();
  v.next_shown = f->BbNext->Visible();
  v.next_enabled = f->BbNext->Enabled();
  v.description_shown = f->MemoDescription->Visible();
  v.client_height = f->ClientHeight();
  int shown = 0;
  const std::pair<TImage*, const char*> images[] = {{f->ImageStop, "stop"},
                                                     {f->ImageExclamation, "exclamation"},
                                                     {f->ImageInfo, "info"},
                                                     {f->ImageQuestion, "question"}};
  for (auto& [image, name] : images)
    if (image->Visible()) {
      v.image = name;
      ++shown;
    }
  // Without this the last visible entry of the list would win, and two overlapping pictures could
  // pass for the right one. No test expects "several", so such a state fails the picture check.
  if (shown > 1) v.image = "several";
  return v;
}

void Click(TControl* c) { SimulateClick(c, TPoint(c->Width() / 2, c->Height() / 2)); }

class ErrorDetailsTest : public ErrorsTest {
 protected:
  // A driver stays queued when the expected window never opens, as in
  // WhatTheCallbackRaisesIsDropped. It holds references to locals of the finished test, so it has
  // to go before another test opens a window.
  void TearDown() override {
    ClearModalDrivers();
    ErrorsTest::TearDown();
  }

  // Shows `e` through a dialog and runs `driver` on the window.
  static int Show(const Exception* e, const std::function<void(TFmVexErrorDetails*)>& driver,
                  TMDlgShowEvent event = {}) {
    int shown = 0;
    // The driver is queued first because ShowException opens the window and returns only after it
    // is done. All checks on the window therefore run inside this lambda, and the returned count
    // tells the caller whether they ran at all.
    DriveNextModal([&](TCustomForm* form) {
      ++shown;
      auto* f = dynamic_cast<TFmVexErrorDetails*>(form);
      // ASSERT_NE leaves only this lambda, not the test. It keeps the driver from getting a null
      // window, while Show still goes on and returns its count.
      ASSERT_NE(f, nullptr);
      driver(f);
    });
    TMExceptionDialog dialog(nullptr);
    dialog.OnDlgShow = event;
    dialog.ShowException(e);
    return shown;
  }

  static std::string PngPath(const char* name) { return ::testing::TempDir() + name; }
};

TEST_F(ErrorDetailsTest, SingleErrorShowsItsMessageAndTogglesTheDescription) {
  English();
  auto e = EMException::New<EMDataError>(336, AnsiString("7"));
  int shown = Show(e.get(), [&](TFmVexErrorDetails* f) {
    View v = Look(f);
    EXPECT_EQ(v.caption, "Error");
    EXPECT_EQ(v.message, "[DT/336] Data management error");
    EXPECT_STREQ(v.image, "stop");
    EXPECT_EQ(v.ok, "&OK");
    EXPECT_EQ(v.details, "&Details");
    EXPECT_FALSE(v.previous_shown || v.next_shown || v.description_shown);
    // The client height tells the three layouts apart: 104 with the details hidden, 257 with the
    // description but no navigation, and 297 with the description and the Previous and Next
    // buttons.
    EXPECT_EQ(v.client_height, 104);
    EXPECT_TRUE(f->BbOK->Focused());

    Click(f->BbDetails);
    v = Look(f);
    EXPECT_TRUE(v.description_shown);
    EXPECT_EQ(v.description, e->GetDescription());
    EXPECT_FALSE(v.previous_shown || v.next_shown);
    EXPECT_EQ(v.details, "No &details");
    EXPECT_EQ(v.client_height, 257);

    // Esc presses OK (the cancel button), which closes the window.
    SimulateKey(VK_ESCAPE);
    // The result is read here, inside the driver, because the window belongs to the ShowException
    // call and must not be touched after Show returns.
    EXPECT_NE(f->ModalResult(), mrNone);
  });
  EXPECT_EQ(shown, 1);
}

TEST_F(ErrorDetailsTest, PreviousAndNextWalkTheInnerCausesInBothLanguages) {
  struct Case {
    int language;
    const char *details, *no_details, *previous, *next, *first_title;
  } cases[] = {
      {1, "&Details", "No &details", "&Previous", "&Next", "Error"},
      {0, "&Szczegóły", "Bez &szczegółów", "&Poprzedni", "&Następny", "Wystąpił błąd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // The language is set before the chain is built because a message keeps the language it was
    // created in. Titles and button captions are looked up when the window needs them.
    EMException::Language = c.language;
    auto chain = ThreeLevelChain();
    const AnsiString first_message = chain->MessageA();
    Show(chain.get(), [&](TFmVexErrorDetails* f) {
      View v = Look(f);
      EXPECT_EQ(v.details, A(c.details));
      EXPECT_EQ(v.caption, A(c.first_title));
      EXPECT_FALSE(v.previous_shown || v.next_shown);

      Click(f->BbDetails);
      v = Look(f);
      EXPECT_EQ(v.details, A(c.no_details));
      EXPECT_EQ(v.previous, A(c.previous));
      EXPECT_EQ(v.next, A(c.next));
      // Previous goes inwards to the cause and raises TopicIndex, Next goes back out towards the
      // reported error. At topic 0 there is a cause to visit but nothing further out, so only
      // Previous is enabled.
      EXPECT_TRUE(v.previous_shown && v.previous_enabled);
      EXPECT_TRUE(v.next_shown && !v.next_enabled);
      EXPECT_EQ(v.client_height, 297);
      EXPECT_EQ(v.message, first_message);
      EXPECT_STREQ(v.image, "stop");

      Click(f->BbPrevious);
      v = Look(f);
      EXPECT_EQ(f->TopicIndex, 1);
      EXPECT_EQ(v.message, "Second");
      EXPECT_EQ(v.description, "Second description");
      EXPECT_EQ(v.caption, c.language == 1 ? "Warning" : "Uwaga");
      EXPECT_STREQ(v.image, "exclamation");
      EXPECT_TRUE(v.previous_enabled && v.next_enabled);

      // The second press reaches topic 2, the innermost of the three errors. It has no cause of
      // its own, so Previous is now disabled and only the way back out remains.
      Click(f->BbPrevious);
      v = Look(f);
      EXPECT_EQ(v.message, "Third");
      EXPECT_STREQ(v.image, "info");
      EXPECT_TRUE(!v.previous_enabled && v.next_enabled);

      Click(f->BbNext);
      v = Look(f);
      EXPECT_EQ(v.message, "Second");
      EXPECT_EQ(f->TopicIndex, 1);

      // Hiding the details returns to the first topic; showing them again
      // starts there.
      Click(f->BbDetails);
      v = Look(f);
      EXPECT_EQ(f->TopicIndex, 0);
      EXPECT_EQ(v.message, first_message);
      EXPECT_EQ(v.client_height, 104);
      EXPECT_FALSE(v.previous_shown || v.next_shown || v.description_shown);
      Click(f->BbDetails);
      EXPECT_EQ(Look(f).message, first_message);
      // The buttons have to be back in their topic 0 state as well. If only the text were reset,
      // Next would stay enabled from topic 1 and point to a topic before the first.
      EXPECT_TRUE(f->BbPrevious->Enabled() && !f->BbNext->Enabled());
      PressOK(f);
      EXPECT_NE(f->ModalResult(), mrNone);
    });
  }
}

TEST_F(ErrorDetailsTest, EnterEscAndTheCloseBoxCloseTheWindow) {
  const std::function<void(TFmVexErrorDetails*)> ways[] = {
      [](TFmVexErrorDetails*) { SimulateKey(VK_RETURN); },
      [](TFmVexErrorDetails*) { SimulateKey(VK_ESCAPE); },
      [](TFmVexErrorDetails* f) { f->Perform(WM_CLOSE); },
  };
  for (const auto& way : ways) {
    EConvertError e("x");
    // Starting from mrNone makes the check below fail in two cases: when the key or message does
    // not close the window, and when the driver never runs.
    TModalResult result = mrNone;
    Show(&e, [&](TFmVexErrorDetails* f) {
      way(f);
      result = f->ModalResult();
    });
    EXPECT_NE(result, mrNone);
  }
}

TEST_F(ErrorDetailsTest, SingleDetailsShowsNoNavigation) {
  English();
  auto chain = ThreeLevelChain();
  int shown = 0;
  // Show is not used here because it makes its own dialog, and SetSingleDetails has to be called
  // on the dialog before ShowException.
  DriveNextModal([&](TCustomForm* form) {
    ++shown;
    auto* f = dynamic_cast<TFmVexErrorDetails*>(form);
    Click(f->BbDetails);
    View v = Look(f);
    EXPECT_FALSE(v.previous_shown || v.next_shown);
    EXPECT_EQ(v.client_height, 257);
    // The causes are joined to the first error's description here. That is why a chain of three
    // errors gets the 257 layout without navigation, not the 297 one.
    EXPECT_NE(v.description.find("\r\n###\r\n[Warning]\r\nSecond"), std::string::npos);
  });
  TMExceptionDialog dialog(nullptr);
  dialog.SetSingleDetails(true);
  dialog.ShowException(chain.get());
  EXPECT_EQ(shown, 1);
}

TEST_F(ErrorDetailsTest, AnUnknownIconKindShowsTheErrorPicture) {
  for (int language : {0, 1}) {
    EMException::Language = language;
    // Kind 5 is outside the kinds that have a picture or a title of their own, so both fall back
    // to those of an error.
    auto e = EMException::New<EMTestError>(5, "five", "");
    Show(e.get(), [&](TFmVexErrorDetails* f) {
      EXPECT_STREQ(Look(f).image, "stop");
      EXPECT_EQ(Look(f).caption, language == 1 ? "Error" : A("Wystąpił błąd"));
    });
  }
}

TEST_F(ErrorDetailsTest, AShortCaptionListIsCompletedInEnglish) {
  Polish();
  // The window needs five captions. The first text gives two, so the last three are filled in; the
  // empty text gives none, so all five are. Polish is the current language, which shows that the
  // filling does not follow it.
  for (const char* texts : {"&A\r\n&B", ""}) {
    SCOPED_TRACE(texts);
    std::vector<AnsiString> lines;
    DriveNextModal([&](TCustomForm* form) {
      auto* f = dynamic_cast<TFmVexErrorDetails*>(form);
      for (int i = 0; i < f->BtnStrings->Count(); ++i) lines.push_back(f->BtnStrings->StringsA(i));
      // The click switches the button to the third caption, one that neither text supplies, so the
      // completed list is also used and not just counted.
      Click(f->BbDetails);
    });
    ShowFVxErr(100, 100, texts, nullptr, nullptr);
    const std::vector<AnsiString> expected =
        *texts ? std::vector<AnsiString>{"&A", "&B", "No &details", "&Previous", "&Next"}
               : std::vector<AnsiString>{"&OK", "&Details", "No &details", "&Previous", "&Next"};
    EXPECT_EQ(lines, expected);
  }
}

TEST_F(ErrorDetailsTest, WithoutACallbackTheWindowIsEmptyWithTheErrorPicture) {
  DriveNextModal([&](TCustomForm* form) {
    View v = Look(dynamic_cast<TFmVexErrorDetails*>(form));
    EXPECT_EQ(v.caption, "");
    EXPECT_EQ(v.message, "");
    EXPECT_STREQ(v.image, "stop");
  });
  ShowFVxErr(100, 100, "&OK", nullptr, nullptr);
}

TEST_F(ErrorDetailsTest, WhatTheCallbackRaisesIsDropped) {
  int calls = 0;
  struct Data {
    int* calls;
  } data{&calls};
  // The lambda captures nothing, so the counter reaches it through the data pointer that
  // ShowFVxErr hands back as the first argument.
  TVexErrCallback failing = [](void* d, std::int32_t&, char*, char*, char*, std::int32_t&) {
    ++*static_cast<Data*>(d)->calls;
    throw EConvertError("callback failed");
  };
  int shown = 0;
  DriveNextModal([&](TCustomForm*) { ++shown; });
  EXPECT_NO_THROW(ShowFVxErr(100, 100, "&OK", failing, &data));
  EXPECT_EQ(calls, 1);
  // The callback ran once and failed, and the window was then not opened at all. The queued driver
  // is left unused and is removed in TearDown.
  EXPECT_EQ(shown, 0);
}

TEST_F(ErrorDetailsTest, TheWindowIsCentredOnThePointTheEventGives) {
  // Near the screen's corner and off it: placed as computed, not corrected.
  const std::pair<int, int> points[] = {{0, 0}, {-300, 5000}, {640, 480}};
  for (auto [px, py] : points) {
    SCOPED_TRACE(px);
    TMDlgShowEvent move;
    // The event writes the wanted centre through the two references. It leaves the show flag
    // alone, so the window opens as it does by default for an error that is not an abort.
    move.Code = [&](TMExceptionDialog*, std::int32_t& x, std::int32_t& y, const EMException*, bool&) {
      x = px;
      y = py;
    };
    EConvertError e("x");
    Show(
        &e,
        [&](TFmVexErrorDetails* f) {
          const TRect in = f->NonClientInsets();
          // Centring uses the full outer size with the details open, 355 by 297 plus the frame,
          // although the window opens lower. With a frame of zero and the point (640, 480), Left
          // is 640 - 177 = 463 and Top is 480 - 148 = 332. Opening the details then needs no move.
          const int outer_w = 355 + in.Left + in.Right;
          const int outer_h = 297 + in.Top + in.Bottom;
          EXPECT_EQ(f->Width(), outer_w);
          EXPECT_EQ(f->Left(), px - outer_w / 2);
          // The details are hidden: the window is shorter but keeps its top.
          EXPECT_EQ(f->Top(), py - outer_h / 2);
          EXPECT_EQ(f->ClientHeight(), 104);
        },
        move);
  }
}

TEST_F(ErrorDetailsTest, EachPictureIsReadFromItsFormText) {
  const std::pair<const char*, const char*> texts[] = {{"ImageStop", FVxErrorImageStopText},
                                                        {"ImageExclamation", FVxErrorImageExclamationText},
                                                        {"ImageInfo", FVxErrorImageInfoText},
                                                        {"ImageQuestion", FVxErrorImageQuestionText}};
  TForm owner(nullptr);
  for (auto [name, text] : texts) {
    SCOPED_TRACE(name);
    // The form given as owner frees the image, so there is no delete here.
    auto* image = new TImage(&owner);
    image->SetParent(&owner);
    LoadFVxErrorImageFromString(image, text);
    // The name, bounds and transparency come from the form text, as nothing in this test sets
    // them.
    EXPECT_EQ(image->Name(), name);
    EXPECT_EQ(image->BoundsRect(), TRect(8, 16, 40, 48));
    EXPECT_TRUE(image->Transparent());
    auto* bitmap = dynamic_cast<TBitmap*>(image->Picture()->Graphic());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 32);
    EXPECT_EQ(bitmap->Height(), 32);
    EXPECT_EQ(bitmap->PixelFormat(), pf4bit);
    // A 4-bit bitmap file of 32 by 32 pixels has 14 bytes of file header, 40 of info header, 64
    // for 16 palette entries and 32 rows of 16 bytes: 14 + 40 + 64 + 512 = 630.
    EXPECT_EQ(bitmap->SaveToMemory().size(), 630u);
    // The background (bottom-left) is a colour the pictures do not use
    // elsewhere, so it can become transparent.
    EXPECT_EQ(bitmap->Canvas()->GetPixel(0, 31), clTeal);
  }
  TImage* image = new TImage(&owner);
  // Two bytes of data are too few to hold a picture. The failure has to come out as a parser error
  // and not leave an image without a graphic unnoticed.
  EXPECT_THROW(LoadFVxErrorImageFromString(image, "object ImageStop: TImage\n  Picture.Data = {0754}\n"),
               EParserError);
}

TEST_F(ErrorDetailsTest, BothStatesRenderAsADialog) {
  English();
  auto chain = ThreeLevelChain();
  const std::string hidden = PngPath("error_details_hidden.png");
  const std::string details = PngPath("error_details_shown.png");
  int shown = Show(chain.get(), [&](TFmVexErrorDetails* f) {
    ASSERT_TRUE(SaveControlToPng(f, AnsiString(hidden)));
    Snapshot s = Grab(f);
    EXPECT_EQ(s.Width, 355);
    EXPECT_EQ(s.Height, 104);
    // The error picture: red inside the disc, the form's face colour where
    // the picture is transparent.
    EXPECT_EQ(s.Pixel(8 + 15, 16 + 4), clRed);
    // clBtnFace is a system colour, so it is resolved to a real one before it is compared with a
    // pixel.
    EXPECT_EQ(s.Pixel(8, 16 + 31), ColorToRGB(clBtnFace));
    Click(f->BbDetails);
    Click(f->BbPrevious);
    ASSERT_TRUE(SaveControlToPng(f, AnsiString(details)));
  });
  EXPECT_EQ(shown, 1);
  // Polish, a message of two lines and a long description.
  Polish();
  auto inner = EMException::New<EMTestError>(EMException::IconQuestion, "Przyczyna", "Opis przyczyny");
  auto error = EMException::New<EMTestError>(
      EMException::IconInformation,
      A("Nie można zapisać pliku etykiety \"C:\\Etykiety\\półka górna.qxs\": brak miejsca na dysku"),
      A("Zapis pliku został przerwany, a poprzednia wersja pozostała nienaruszona.\r\n"
        "Zwolnij miejsce na dysku i zapisz etykietę ponownie.\r\n") + AnsiString(400, '.'),
      inner.get());
  const std::string polish = PngPath("error_details_polish.png");
  Show(error.get(), [&](TFmVexErrorDetails* f) {
    Click(f->BbDetails);
    ASSERT_TRUE(SaveControlToPng(f, AnsiString(polish)));
  });
  // QX_KEEP_TEST_PICTURES keeps the pictures to look at.
  const bool keep = std::getenv("QX_KEEP_TEST_PICTURES") != nullptr;
  for (const std::string& p : {hidden, details, polish}) {
    // Opening each file for reading proves that the save really left it on the disk, beyond the
    // success that SaveControlToPng reported.
    FILE* file = std::fopen(p.c_str(), "rb");
    ASSERT_NE(file, nullptr) << p;
    std::fclose(file);
    if (keep)
      std::printf("error details window: %s\n", p.c_str());
    else
      std::remove(p.c_str());
  }
}

}  // namespace
