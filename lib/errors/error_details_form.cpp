#include "lib/errors/error_details_form.h"

#include <string>

#include "lib/errors/em_exception.h"
#include "platform/classes/form_text.h"
#include "platform/gui/std_controls.h"

namespace {

// English captions for lines the caption list lacks.
const char* const kDefaultCaptions[5] = {"&OK", "&Details", "No &details", "&Previous", "&Next"};

AnsiString Pick(const char* english, const char* polish) {
  return EMException::IsEnglish() ? AnsiString(english) : A(polish);
}

TBitBtn* MakeButton(TFmVexErrorDetails* form, int left, int top, int width, int height, const AnsiString& hint,
                    const AnsiString& caption, int tab_order, void (TFmVexErrorDetails::*click)(TObject*)) {
  auto* b = new TBitBtn(form);
  b->SetParent(form);
  b->SetBounds(left, top, width, height);
  b->SetHint(hint);
  b->SetCaption(caption);
  b->SetShowHint(true);
  b->SetTabOrder(tab_order);
  b->OnClick = Bind(form, click);
  return b;
}

TImage* MakeImage(TFmVexErrorDetails* form, const char* text) {
  auto* image = new TImage(form);
  image->SetParent(form);
  LoadFVxErrorImageFromString(image, text);
  return image;
}

}  // namespace

TFmVexErrorDetails::TFmVexErrorDetails(TComponent* owner)
    : TForm(owner), BtnStrings(std::make_unique<TStringList>()) {}

TFmVexErrorDetails::~TFmVexErrorDetails() {
  // The controls go while the form is still whole.
  DestroyComponents();
}

void TFmVexErrorDetails::Build(std::int32_t x, std::int32_t y, const AnsiString& button_texts,
                               TVexErrCallback callback, void* data) {
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetScaled(false);
  SetBorderStyle(bsDialog);
  SetCaption(Pick("Error", "Wystąpił błąd"));
  SetClientSize(355, 297);
  SetColor(clBtnFace);
  Font()->SetName("Arial");
  Font()->SetHeight(-12);
  Font()->SetCharset(238);
  Font()->SetColor(clWindowText);
  Font()->SetStyle(TFontStyles());

  MemoMessage = new TMemo(this);
  MemoMessage->SetParent(this);
  MemoMessage->SetBounds(48, 8, 297, 49);
  MemoMessage->SetReadOnly(true);
  MemoMessage->SetBorderStyle(bsNone);
  MemoMessage->SetParentColor(true);
  MemoMessage->SetTabStop(false);

  BbOK = MakeButton(this, 48, 64, 97, 33, Pick("Exit", "Wyjście"), "&OK", 1, &TFmVexErrorDetails::BbOKClick);
  BbOK->SetDefault(true);
  BbOK->SetCancel(true);
  BbPrevious = MakeButton(this, 48, 256, 113, 33, Pick("Reason of this event", "Przyczyna tego zdarzenia"),
                          Pick("&Previous", "&Poprzedni"), 2, &TFmVexErrorDetails::BbPreviousClick);
  BbNext = MakeButton(this, 192, 256, 113, 33, Pick("Consequence of this event", "Skutek tego zdarzenia"),
                      Pick("&Next", "&Następny"), 3, &TFmVexErrorDetails::BbNextClick);
  BbDetails = MakeButton(this, 176, 64, 129, 33, Pick("Show / hide event description", "Pokaż / ukryj opis zdarzenia"),
                         Pick("No &details", "Bez &szczegółów"), 4, &TFmVexErrorDetails::BbDetailsClick);

  MemoDescription = new TMemo(this);
  MemoDescription->SetParent(this);
  MemoDescription->SetBounds(8, 104, 337, 145);
  MemoDescription->SetReadOnly(true);
  MemoDescription->SetScrollBars(ssVertical);
  MemoDescription->SetTabStop(false);
  MemoDescription->SetTabOrder(5);

  ImageStop = MakeImage(this, FVxErrorImageStopText);
  ImageExclamation = MakeImage(this, FVxErrorImageExclamationText);
  ImageInfo = MakeImage(this, FVxErrorImageInfoText);
  ImageQuestion = MakeImage(this, FVxErrorImageQuestionText);

  // Centred on the point at the full size; a smaller client area later
  // keeps the top edge.
  SetBounds(x - Width() / 2, y - Height() / 2, Width(), Height());

  BtnStrings->SetText(button_texts);
  Callback = callback;
  CallbackData = data;
  TopicIndex = 0;
  Details = false;
}

void TFmVexErrorDetails::CompleteBtnStrings() {
  for (int i = 0; i < 5; ++i)
    if (BtnStrings->Count() <= i) BtnStrings->Add(kDefaultCaptions[i]);
}

void TFmVexErrorDetails::AdjustToError() {
  if (!Details) TopicIndex = 0;
  std::string title(VexErrTitleSize + 1, '\0');
  std::string message(VexErrMessageSize + 1, '\0');
  std::string description(VexErrDescriptionSize + 1, '\0');
  std::int32_t flags = 0;
  if (Callback) {
    Callback(CallbackData, TopicIndex, title.data(), message.data(), description.data(), flags);
    title.back() = message.back() = description.back() = '\0';
  }
  SetCaption(AnsiString(title.c_str()));
  MemoMessage->SetText(AnsiString(message.c_str()));
  MemoDescription->SetText(AnsiString(description.c_str()));

  const std::int32_t icon = flags & VexErrIconMask;
  ImageStop->SetVisible(icon == 0);
  ImageExclamation->SetVisible(icon == VexErrIconWarning);
  ImageInfo->SetVisible(icon == VexErrIconInformation);
  ImageQuestion->SetVisible(icon == VexErrIconQuestion);

  auto line = [this](int i) { return i < BtnStrings->Count() ? BtnStrings->Strings(i) : UnicodeString(); };
  BbOK->SetCaption(line(0));
  BbPrevious->SetCaption(line(3));
  BbNext->SetCaption(line(4));

  const bool navigation = (flags & (VexErrHasInner | VexErrHasOuter)) != 0;
  if (Details && navigation) {
    BbPrevious->SetVisible(true);
    BbPrevious->SetEnabled((flags & VexErrHasInner) != 0);
    BbNext->SetVisible(true);
    BbNext->SetEnabled((flags & VexErrHasOuter) != 0);
  } else {
    BbPrevious->SetVisible(false);
    BbPrevious->SetEnabled(false);
    BbNext->SetVisible(false);
    BbNext->SetEnabled(false);
  }
  MemoDescription->SetVisible(Details);
  BbDetails->SetCaption(line(Details ? 2 : 1));
  if (!Details)
    SetClientHeight(MemoDescription->Top());
  else if (navigation)
    SetClientHeight(BbPrevious->Top() + BbPrevious->Height() + 8);
  else
    SetClientHeight(MemoDescription->Top() + MemoDescription->Height() + 8);
}

void TFmVexErrorDetails::BbPreviousClick(TObject*) {
  ++TopicIndex;
  AdjustToError();
}

void TFmVexErrorDetails::BbNextClick(TObject*) {
  --TopicIndex;
  AdjustToError();
}

void TFmVexErrorDetails::BbDetailsClick(TObject*) {
  Details = !Details;
  AdjustToError();
}

void TFmVexErrorDetails::BbOKClick(TObject*) { Close(); }

void ShowFVxErr(std::int32_t x, std::int32_t y, const AnsiString& button_texts, TVexErrCallback callback,
                void* data) {
  try {
    std::unique_ptr<TFmVexErrorDetails> form(new TFmVexErrorDetails(nullptr));
    form->Build(x, y, button_texts, callback, data);
    form->CompleteBtnStrings();
    form->AdjustToError();
    form->ShowModal();
  } catch (...) {
    // Showing an error must not raise another one.
  }
}

void LoadFVxErrorImageFromString(TImage* image, const AnsiString& text) { ReadComponentFromText(text, image); }
