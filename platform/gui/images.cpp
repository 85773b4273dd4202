// Paint boxes and images.
#include "platform/gui/images.h"


using namespace qx::gui;

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(ControlStyle() << csReplicatable);
  SetBounds(0, 0, 105, 105);
}

void TPaintBox::Published(TPublisher<TPaintBox>& p) { p.Event("OnPaint", &TPaintBox::OnPaint); }

// Font and brush colour are set before each OnPaint, so the handler starts from the control's own
// settings whatever it left on the canvas last time.
void TPaintBox::Paint() {
  TCanvas* c = Canvas();
  c->Font()->Assign(*Font());
  c->Brush()->SetColor(Color());
  if (OnPaint) OnPaint(this);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
  SetControlStyle(ControlStyle() << csReplicatable);
  SetBounds(0, 0, 105, 105);
  // Changes made directly to the picture come back through this hook.
  picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

// The hook holds `this`, so it is cut before the picture is destroyed.
TImage::~TImage() { picture_->OnChange = nullptr; }

void TImage::Published(TPublisher<TImage>& p) {
  p.Boolean("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize).Default(false);
  p.Boolean("Center", &TImage::Center, &TImage::SetCenter).Default(false);
  p.Object("Picture", &TImage::Picture);
  p.Boolean("Proportional", &TImage::Proportional, &TImage::SetProportional).Default(false);
  p.Boolean("Stretch", &TImage::Stretch, &TImage::SetStretch).Default(false);
  p.Boolean("Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(false);
}

void TImage::SetStretch(bool v) {
  if (v == stretch_) return;
  stretch_ = v;
  Invalidate();
}
void TImage::SetCenter(bool v) {
  if (v == center_) return;
  center_ = v;
  Invalidate();
}
void TImage::SetProportional(bool v) {
  if (v == proportional_) return;
  proportional_ = v;
  Invalidate();
}
void TImage::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  if (TGraphic* g = picture_->Graphic()) g->SetTransparent(v);
  Invalidate();
}
void TImage::SetAutoSize(bool v) {
  if (v == auto_size_) return;
  auto_size_ = v;
  // Goes through PictureChanged so that the control takes the picture's size at once.
  PictureChanged();
}

// A newly set graphic takes on the transparent setting here. An empty picture leaves the control's
// size alone, even with AutoSize.
void TImage::PictureChanged() {
  if (TGraphic* g = picture_->Graphic(); g && transparent_ && !g->Transparent()) g->SetTransparent(true);
  if (auto_size_ && picture_->Width() > 0 && picture_->Height() > 0)
    SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
  Invalidate();
}

// Proportional alone only shrinks; with Stretch it also enlarges. A 200 x 100 picture in a 100 x
// 100 control becomes 100 x 50, and centring moves it down by 25.
TRect TImage::DestRect() {
  int w = picture_->Width(), h = picture_->Height();
  int cw = Width(), ch = Height();
  if (stretch_ || (proportional_ && (w > cw || h > ch))) {
    if (proportional_ && w > 0 && h > 0) {
      // Compares cw / w with ch / h by cross-multiplying, in 64 bits so that large sizes do not
      // overflow. The smaller ratio sets the scale.
      if (static_cast<long long>(cw) * h > static_cast<long long>(ch) * w) {
        int nw = static_cast<int>(static_cast<long long>(ch) * w / h);
        w = nw;
        h = ch;
      } else {
        int nh = static_cast<int>(static_cast<long long>(cw) * h / w);
        h = nh;
        w = cw;
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect r(0, 0, w, h);
  // The offsets are negative for a picture larger than the control, which then shows its middle.
  if (center_) OffsetRect(&r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::Paint() {
  TCanvas* c = Canvas();
  TGraphic* g = picture_->Graphic();
  if (!g || g->Empty()) return;
  TRect r = DestRect();
  if (r.Width() == g->Width() && r.Height() == g->Height()) c->Draw(r.Left, r.Top, g);
  else c->StretchDraw(r, g);
}
