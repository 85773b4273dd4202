#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "lib/print/fm_print_lines.h"
#include "lib/print/fm_print_picture.h"
#include "lib/print/m_prn_band.h"
#include "lib/print/tests/band_fixture.h"
#include "lib/print/tests/fm_dialog_fixture.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/picture_dialogs.h"
#include "platform/system/file_system.h"

using namespace qx::gui::testing;

namespace {

const char* const kPictureFilter =
    "All (*.jpg;*.jpeg;*.bmp;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.emf;*.wmf|JPEG Image File (*.jpg)|*.jpg|"
    "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf";

class FieldEditors : public FmDialogTest {
 protected:
  void SetUp() override {
    FmDialogTest::SetUp();
    dir = CreateTempDirectory("qx-fmprint-");
    ASSERT_FALSE(dir.empty());
    AddGrid(band, 2, 2);
    field = AddSpanField(band, 0, 1, 0, 1);
    field->Lines()->SetText("first\r\nsecond");
    field->Picture()->Bitmap()->Assign(Picture(30, 20, clRed).get());
    ClearFileDialogLog();
    Application->OnException.Code = [this](TObject*, Exception* e) { errors.push_back(e->MessageA().c_str()); };
  }
  void TearDown() override {
    Application->OnException.Clear();
    std::error_code ec;
    std::filesystem::remove_all(dir.c_str(), ec);
    FmDialogTest::TearDown();
  }
  static std::unique_ptr<TBitmap> Picture(int w, int h, TColor color) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    b->Canvas()->Brush()->SetColor(color);
    b->Canvas()->FillRect(TRect(0, 0, w, h));
    return b;
  }
  AnsiString File(const char* name, const std::string& bytes) const {
    const AnsiString path = dir + "/" + name;
    std::ofstream(path.c_str(), std::ios::binary) << bytes;
    return path;
  }
  // ShowPictureDlg with the editor driven by `drive`.
  bool EditPicture(const std::function<void(TFmPrintPicture*)>& drive) {
    DriveNextModal([&](TCustomForm* f) { drive(static_cast<TFmPrintPicture*>(f)); });
    return TFmPrintPicture::ShowPictureDlg(field);
  }
  static void Click(TControl* c) {
    SimulateClick(c, TPoint(5, 5));
    Application->ProcessMessages();
  }

  AnsiString dir;
  TMPrintBand band{nullptr};
  TMPrintField* field = nullptr;
  std::vector<std::string> errors;
};

TEST_F(FieldEditors, LinesAreTakenOnlyOnOk) {
  EXPECT_FALSE(TFmPrintLines::EditLines(nullptr));

  struct Case {
    const char* what;
    WORD key;  // how the editor ends: Enter (default button), Esc in the memo, or a click on Cancel
    bool ok;
    const char* lines;
  } cases[] = {
      {"ok", VK_RETURN, true, "typed\r\n"},
      {"esc in the memo", VK_ESCAPE, false, "first\r\nsecond\r\n"},
      {"cancel", 0, false, "first\r\nsecond\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    field->Lines()->SetText("first\r\nsecond");
    std::string shown;
    DriveNextModal([&](TCustomForm* f) {
      auto* d = static_cast<TFmPrintLines*>(f);
      shown = WideToUtf8(d->Memo->Lines()->Text());
      EXPECT_EQ(d->ActiveControl(), d->Memo);
      d->Memo->SetText(u"typed");
      if (c.key == VK_ESCAPE) {
        Press(VK_ESCAPE);
        EXPECT_EQ(d->ModalResult(), mrCancel);
      } else if (c.key == VK_RETURN) {
        d->BtnOK->SetFocus();
        Press(VK_RETURN);
      } else {
        Click(d->BtnCancel);
      }
    }, mrNone);
    EXPECT_EQ(TFmPrintLines::EditLines(field), c.ok);
    EXPECT_EQ(shown, "first\r\nsecond\r\n");
    EXPECT_EQ(WideToUtf8(field->Lines()->Text()), c.lines);
  }
}

TEST_F(FieldEditors, LinesEditorLayoutAndTexts) {
  for (bool english : {false, true}) {
    SetEnglish(english);
    TFmPrintLines d(nullptr);
    EXPECT_EQ(d.ClientWidth(), 492);
    EXPECT_EQ(d.ClientHeight(), 240);
    EXPECT_EQ(d.BtnOK->BoundsRect(), TRect(72, 200, 153, 233));
    EXPECT_EQ(d.BtnCancel->BoundsRect(), TRect(339, 200, 420, 233));
    EXPECT_EQ(d.Memo->BoundsRect(), TRect(8, 24, 484, 193));
    EXPECT_EQ(d.CaptionA(), A(english ? "Print Field text editor" : "Edytor linii pola wydruku"));
    EXPECT_EQ(d.LblMemo->CaptionA(), A(english ? "&Lin&es of text:" : "&Edycja linii tekstu:"));
    EXPECT_EQ(d.BtnCancel->CaptionA(), A(english ? "&Cancel" : "&Anuluj"));
    EXPECT_EQ(WideToUtf8(d.Memo->Font()->Name()), "Courier New");
    d.Memo->Lines()->SetText(A("Zażółć gęślą jaźń\r\nline 2"));
    EXPECT_TRUE(SaveControlToPng(&d, PngPath(english ? "print_lines_en.png" : "print_lines_pl.png")));
  }
}

TEST_F(FieldEditors, ClearThenOkEmptiesThePictureCancelKeepsIt) {
  for (bool ok : {false, true}) {
    field->Picture()->Bitmap()->Assign(Picture(30, 20, clRed).get());
    EXPECT_EQ(EditPicture([&](TFmPrintPicture* d) {
                EXPECT_EQ(d->Img->Picture()->Width(), 30);
                Click(d->BtnClear);
                Click(ok ? d->BtnOK : d->BtnCancel);
              }),
              ok);
    EXPECT_EQ(field->Picture()->Graphic() == nullptr, ok);
    if (!ok) {
      EXPECT_EQ(field->Picture()->Width(), 30);
    }
  }
}

TEST_F(FieldEditors, BitmapAndJpegFilesAreLoaded) {
  const AnsiString bmp = dir + "/blue.bmp";
  Picture(40, 25, clBlue)->SaveToFile(bmp);
  TJPEGImage jpeg;
  jpeg.Assign(*Picture(50, 35, clLime));
  const AnsiString jpg = dir + "/lime.jpg";
  jpeg.SaveToFile(jpg);
  struct Case {
    AnsiString file;
    int w, h;
    bool is_jpeg;
  } cases[] = {{bmp, 40, 25, false}, {jpg, 50, 35, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.c_str());
    ClearFileDialogLog();
    AnswerNextFileDialog(AnsiToWide(c.file));
    EXPECT_TRUE(EditPicture([&](TFmPrintPicture* d) {
      Click(d->BtnLoad);
      EXPECT_EQ(d->Img->Width(), c.w);  // the image sizes itself to the picture
      Click(d->BtnOK);
    }));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(field->Picture()->Width(), c.w);
    EXPECT_EQ(field->Picture()->Height(), c.h);
    EXPECT_EQ(dynamic_cast<TJPEGImage*>(field->Picture()->Graphic()) != nullptr, c.is_jpeg);
    ASSERT_EQ(FileDialogLog().size(), 1u);
    const FileDialogRequest& r = FileDialogLog()[0];
    EXPECT_FALSE(r.Save);
    EXPECT_EQ(WideToUtf8(r.Filter), kPictureFilter);
    EXPECT_EQ(r.Options, (TOpenOptions{ofHideReadOnly, ofFileMustExist, ofEnableSizing}));
  }
}

TEST_F(FieldEditors, RefusedFilesShowTheirErrorAndKeepThePicture) {
  std::string emf(88, '\0');
  emf[0] = 1;
  emf.replace(40, 4, " EMF");
  // A bitmap header stating 20000 x 20000 pixels over a few bytes.
  std::string huge = "BM" + std::string(52, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) huge[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(10, 54), put32(14, 40), put32(18, 20000), put32(22, 20000);
  huge[26] = 1, huge[28] = 24;
  // A good bitmap cut short after its header.
  const AnsiString good = dir + "/good.bmp";
  Picture(40, 25, clBlue)->SaveToFile(good);
  std::ifstream in(good.c_str(), std::ios::binary);
  const std::string cut = std::string(std::istreambuf_iterator<char>(in), {}).substr(0, 70);
  struct Case {
    const char* what;
    AnsiString file;
    const char* message_part;
  } cases[] = {
      {"metafile by name", File("a.wmf", "BM"), "EMF, WMF"},
      {"metafile by content", File("emf.bmp", emf), "EMF, WMF"},
      {"placeable metafile", File("p.jpg", std::string("\xD7\xCD\xC6\x9A", 4) + std::string(40, '\0')), "EMF, WMF"},
      {"not a picture", File("text.jpg", "this is no picture at all"), "not a picture"},
      {"damaged", File("cut.bmp", cut), ""},
      {"oversized", File("huge.bmp", huge), "too large"},
      {"missing: the dialog does not take it", dir + "/none.bmp", nullptr},
  };
  SetEnglish(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    AnswerNextFileDialog(AnsiToWide(c.file));
    EXPECT_FALSE(EditPicture([&](TFmPrintPicture* d) {
      Click(d->BtnLoad);
      EXPECT_EQ(d->ModalResult(), mrNone);  // still open
      EXPECT_EQ(d->Img->Picture()->Width(), 30);
      Click(d->BtnCancel);
    }));
    if (!c.message_part) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find(c.message_part), std::string::npos) << errors[0];
    }
    EXPECT_EQ(field->Picture()->Width(), 30);
  }
}

TEST_F(FieldEditors, SaveWritesThePictureOnlyWhenThereIsOne) {
  const AnsiString out = dir + "/saved.bmp";
  AnswerNextFileDialog(AnsiToWide(out));
  EXPECT_TRUE(EditPicture([&](TFmPrintPicture* d) {
    Click(d->BtnSave);
    Click(d->BtnClear);
    Click(d->BtnSave);  // nothing to save: no dialog
    Click(d->BtnCancel);
  }) == false);
  ASSERT_EQ(FileDialogLog().size(), 1u);
  EXPECT_TRUE(FileDialogLog()[0].Save);
  EXPECT_EQ(FileDialogLog()[0].Options,
            (TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing}));
  EXPECT_EQ(WideToUtf8(FileDialogLog()[0].Filter), kPictureFilter);
  TPicture back;
  back.LoadFromFile(out);
  EXPECT_EQ(back.Width(), 30);
  EXPECT_EQ(back.Height(), 20);
}

TEST_F(FieldEditors, PictureEditorLayoutAndTexts) {
  for (bool english : {false, true}) {
    SetEnglish(english);
    TFmPrintPicture d(nullptr);
    EXPECT_EQ(d.ClientWidth(), 344);
    EXPECT_EQ(d.ClientHeight(), 239);
    const TButton* buttons[] = {d.BtnOK, d.BtnCancel, d.BtnLoad, d.BtnSave, d.BtnClear};
    const int tops[] = {16, 56, 112, 152, 192};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(buttons[i]->BoundsRect(), TRect(248, tops[i], 337, tops[i] + 33));
    EXPECT_EQ(d.SBox->BoundsRect(), TRect(8, 8, 241, 233));
    EXPECT_EQ(d.CaptionA(), A(english ? "Print Field Graphics editor" : "Edytor grafiki w polu wydruku"));
    EXPECT_EQ(d.BtnLoad->CaptionA(), A(english ? "&Load from file" : "&Wczytaj z pliku"));
    EXPECT_EQ(d.BtnSave->CaptionA(), A(english ? "&Save to file" : "&Zapisz do pliku"));
    EXPECT_EQ(d.BtnClear->CaptionA(), A(english ? "Cl&ear" : "&Czyść"));
    EXPECT_EQ(d.BtnCancel->CaptionA(), A(english ? "&Cancel" : "&Anuluj"));
    d.Img->Picture()->Bitmap()->Assign(Picture(120, 90, clTeal).get());
    EXPECT_TRUE(SaveControlToPng(&d, PngPath(english ? "print_picture_en.png" : "print_picture_pl.png")));
  }
}

}  // namespace
