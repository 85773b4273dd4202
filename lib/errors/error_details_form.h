#pragma once
// The error details window: a modal dialog built in code with an icon, the
// error's message, OK and Details; with the details shown, the error's
// description and Previous / Next to walk the chain of inner causes.
//
// The window does not know exceptions. It asks a callback for the title,
// message, description, icon and navigation state of the topic at an index
// (the exception dialog answers for its error):
//
//   ShowFVxErr(x, y, "&OK\r\n&Details\r\nNo &details\r\n&Previous\r\n&Next",
//              &ShowSingleErr, &dialog);
#include <cstdint>
#include <memory>

#include "platform/gui/forms.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"

class TMemo;
class TBitBtn;
class TImage;

// Sizes of the callback's text buffers, not counting the terminating zero:
// longer texts are cut there.
constexpr int VexErrTitleSize = 256;
constexpr int VexErrMessageSize = 1024;
constexpr int VexErrDescriptionSize = 8192;

// Bits of the callback's flags word. The icon is the word masked with
// VexErrIconMask: 0 error, VexErrIconWarning, VexErrIconInformation,
// VexErrIconQuestion; any other value shows no icon.
constexpr std::int32_t VexErrIconWarning = 0x1;
constexpr std::int32_t VexErrIconQuestion = 0x10;
constexpr std::int32_t VexErrIconInformation = 0x11;
constexpr std::int32_t VexErrIconMask = 0x1111;
// A further inner topic exists: Previous is enabled.
constexpr std::int32_t VexErrHasInner = 1 << 20;
// An outer topic exists: Next is enabled.
constexpr std::int32_t VexErrHasOuter = 1 << 24;

// Fills the buffers (each holds the empty text when called; the window ends
// each with a zero afterwards) and the flags word for the topic at `index`,
// which it may correct.
using TVexErrCallback = void (*)(void* data, std::int32_t& index, char* title, char* message, char* description,
                                 std::int32_t& flags);

class TFmVexErrorDetails : public TForm {
  QX_PERSISTENT(TFmVexErrorDetails, TForm)
 public:
  // The form without controls; ShowFVxErr (or Build) makes them.
  explicit TFmVexErrorDetails(TComponent* owner);
  ~TFmVexErrorDetails() override;

  // Sets the form up and creates its controls, centred on the screen point
  // x, y; the caption list is taken from the lines of `button_texts`. The
  // window is then ready for CompleteBtnStrings and AdjustToError.
  void Build(std::int32_t x, std::int32_t y, const AnsiString& button_texts, TVexErrCallback callback,
             void* data);

  // Appends the English default of each caption line the list lacks.
  void CompleteBtnStrings();
  // Shows the current topic: texts, icon, captions and one of the three
  // layouts (details hidden; shown with navigation; shown without).
  void AdjustToError();

  void BbPreviousClick(TObject* sender);
  void BbNextClick(TObject* sender);
  void BbDetailsClick(TObject* sender);
  void BbOKClick(TObject* sender);

  TMemo* MemoMessage = nullptr;
  TBitBtn* BbOK = nullptr;
  TBitBtn* BbPrevious = nullptr;
  TBitBtn* BbNext = nullptr;
  TBitBtn* BbDetails = nullptr;
  TMemo* MemoDescription = nullptr;
  TImage* ImageStop = nullptr;
  TImage* ImageExclamation = nullptr;
  TImage* ImageInfo = nullptr;
  TImage* ImageQuestion = nullptr;
  // Captions: 0 OK, 1 Details while hidden, 2 Details while shown,
  // 3 Previous, 4 Next.
  std::unique_ptr<TStringList> BtnStrings;

  TVexErrCallback Callback = nullptr;
  void* CallbackData = nullptr;
  std::int32_t TopicIndex = 0;
  // The details (description and navigation) are shown.
  bool Details = false;
};

// Builds the window centred on x, y (screen pixels), shows it modally and
// frees it. Never raises: a failure while building or showing it is dropped.
void ShowFVxErr(std::int32_t x, std::int32_t y, const AnsiString& button_texts, TVexErrCallback callback,
                void* data);

// Reads one image component's form text ("object ImageStop: TImage", its
// properties, "end") into an existing image. An error in the text raises.
void LoadFVxErrorImageFromString(TImage* image, const AnsiString& text);

// The form texts of the window's four pictures (32 x 32, 16 colours, shown
// transparently: the bottom-left pixel's colour is the background).
extern const char* const FVxErrorImageStopText;
extern const char* const FVxErrorImageExclamationText;
extern const char* const FVxErrorImageInfoText;
extern const char* const FVxErrorImageQuestionText;
