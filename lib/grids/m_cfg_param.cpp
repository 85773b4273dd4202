#include "lib/grids/m_cfg_param.h"

#include <algorithm>
#include <cmath>

#include "lib/foundation/class_tools.h"
#include "lib/foundation/dt_tools.h"
#include "lib/foundation/f_tools.h"
#include "lib/grids/m_cfg_grid.h"
#include "lib/grids/m_grid_support.h"
#include "platform/rtl/conversions.h"

const TMNameCodes TMCfgParam::Codes = {521, 522, 523, 524, 525, 526};

namespace {

// Takes an event off its object for one call, so that a handler using the
// same object's accessors gets the built-in work instead of itself, and
// puts it back however the call ends.
template <class E>
class TakenOff {
 public:
  explicit TakenOff(E& slot) : slot_(slot), saved_(slot) { slot_.Clear(); }
  ~TakenOff() { slot_ = saved_; }
  TakenOff(const TakenOff&) = delete;
  TakenOff& operator=(const TakenOff&) = delete;
  E& Saved() { return saved_; }

 private:
  E& slot_;
  E saved_;
};

}  // namespace

TMCfgParam::TMCfgParam(TCollection* collection)
    : TMNamedItem(collection), drop_list_(std::make_unique<TStringList>()) {}

TMCfgParam::~TMCfgParam() {
  if (Data) {
    TMConfig* config = GetConfig();
    if (config && config->OnDeleteData) {
      try {
        config->OnDeleteData(config, Data);
      } catch (...) {
        // A destructor cannot pass the handler's failure on.
      }
    }
  }
}

void TMCfgParam::Published(TPublisher<TMCfgParam>& p) {
  using P = TMCfgParam;
  static const std::vector<AnsiString> alignments{"maLeftTop", "maRightBottom", "maCenter"};
  static const std::vector<AnsiString> styles{"mesStatic", "mesEdit",      "mesButton",     "mesUpDown",
                                               "mesDrop",   "mesCalendar", "mesRightCheck", "mesLeftCheck"};
  p.String("Value", &P::Value, &P::SetValue);
  p.String("Title", &P::Title, &P::SetTitle);
  p.Enum("Alignment", alignments, &P::Alignment, &P::SetAlignment).Default(maLeftTop);
  p.Boolean("Visible", &P::Visible, &P::SetVisible).Default(true);
  p.Integer("Tag", &P::Tag, &P::SetTag).Default(0);
  p.Integer("EditLimit", &P::EditLimit, &P::SetEditLimit).Default(0);
  p.String("EditMask", &P::EditMask, &P::SetEditMask);
  p.Enum("EditStyle", styles, &P::EditStyle, &P::SetEditStyle).Default(mesEdit);
  p.Boolean("AllowEdit", &P::AllowEdit, &P::SetAllowEdit).Default(true);
  p.StringList("DropList", &P::DropList);
  p.Integer("DropDownRows", &P::DropDownRows, &P::SetDropDownRows).Default(7);
  p.Event("OnGetText", &P::OnGetText);
  p.Event("OnSetText", &P::OnSetText);
  p.Event("OnPrepareDropList", &P::OnPrepareDropList);
  p.Event("OnSetDateTime", &P::OnSetDateTime);
  p.Event("OnPrepareCalendar", &P::OnPrepareCalendar);
  p.Event("OnBtnClick", &P::OnBtnClick);
  p.Event("OnGetCheckState", &P::OnGetCheckState);
  p.Event("OnEncode", &P::OnEncode);
  p.Event("OnDecode", &P::OnDecode);
  p.Event("OnGetBoldDays", &P::OnGetBoldDays);
}

// ---------------------------------------------------------------------------
// Writers

void TMCfgParam::SetValue(const AnsiString& v) {
  if (v == value_) return;
  value_ = v;
  Changed(false);
}

void TMCfgParam::SetTitle(const AnsiString& v) {
  if (v == title_) return;
  title_ = v;
  DeriveNameFromText(v);
  Changed(false);
}

void TMCfgParam::StoreName(const AnsiString& old_name, const AnsiString& new_name) {
  const bool follow = TextFollowsName(title_, old_name);
  StoreNameOnly(new_name);
  if (follow) title_ = new_name;
  Changed(false);
}

void TMCfgParam::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  Changed(true);
}

void TMCfgParam::SetAlignment(TMAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  Changed(false);
}

void TMCfgParam::SetEditLimit(int v) {
  edit_limit_ = std::max(v, 0);
  Changed(false);
}

void TMCfgParam::SetEditMask(const AnsiString& v) {
  edit_mask_ = v;
  Changed(false);
}

void TMCfgParam::SetEditStyle(TMEditStyle v) {
  edit_style_ = v;
  Changed(false);
}

void TMCfgParam::SetAllowEdit(bool v) {
  allow_edit_ = v;
  Changed(false);
}

void TMCfgParam::SetDropList(TStrings* v) {
  if (!v) return;
  if (v != drop_list_.get()) drop_list_->Assign(*v);
  Changed(false);
}

void TMCfgParam::SetDropDownRows(int v) {
  drop_down_rows_ = std::max(v, 1);
  Changed(false);
}

// ---------------------------------------------------------------------------
// Typed access

void TMCfgParam::Encode(TMFieldType type, const Slots& in) {
  if (OnEncode) {
    TakenOff<TMCfgParamEncodeEvent> off(OnEncode);
    off.Saved()(this, type, in.text, in.integer, in.real, in.ext, in.date);
  } else {
    DefaultEncode(type, in.text, in.integer, in.real, in.ext, in.date);
  }
}

TMCfgParam::Slots TMCfgParam::Decode(TMFieldType type) {
  Slots out;
  if (OnDecode) {
    TakenOff<TMCfgParamDecodeEvent> off(OnDecode);
    off.Saved()(this, type, out.text, out.integer, out.real, out.ext, out.date);
  } else {
    DefaultDecode(type, out.text, out.integer, out.real, out.ext, out.date);
  }
  return out;
}

void TMCfgParam::DefaultEncode(TMFieldType type, const AnsiString& text, int integer, double real, mextended ext,
                               TDateTime date) {
  // A value that has no text (not a number, a date outside the calendar)
  // keeps the value that was there rather than wiping it.
  if ((type == mftFloat && !std::isfinite(real)) || (type == mftExtended && !std::isfinite(ext)) ||
      (type == mftDateTime && !(date >= MinDateTime && date <= MaxDateTime)))
    return;
  AnsiString v;
  try {
    switch (type) {
      case mftInteger: v = IntToStr(integer); break;
      case mftFloat: v = TfTools(real).ToString(0, 12); break;
      case mftExtended: v = TxfTools(ext).ToString(0, 12); break;
      case mftDateTime: v = TdtTools(date).ToString(fmtDateTimeCompressed); break;
      default: v = text; break;
    }
  } catch (const Exception&) {
    return;
  }
  SetValue(v);
}

void TMCfgParam::DefaultDecode(TMFieldType type, AnsiString& text, int& integer, double& real, mextended& ext,
                               TDateTime& date) {
  try {
    switch (type) {
      case mftInteger: integer = StrToIntDef(std::string_view(value_), 0); break;
      case mftFloat: real = TfTools().FromString(Trim(value_), 12, true).Value(); break;
      case mftExtended:
        ext = static_cast<mextended>(TxfTools().FromString(Trim(value_), 12, true).Value());
        break;
      case mftDateTime: date = TdtTools(0.0).FromString(value_, fmtDateTimeCompressed).Value(); break;
      default: text = value_; break;
    }
  } catch (const Exception&) {
    // A text that is no value of the type reads as 0.
  }
}

AnsiString TMCfgParam::GetAsString() { return Decode(mftString).text; }
int TMCfgParam::GetAsInteger() { return Decode(mftInteger).integer; }
double TMCfgParam::GetAsFloat() { return Decode(mftFloat).real; }
mextended TMCfgParam::GetAsExtended() { return Decode(mftExtended).ext; }
TDateTime TMCfgParam::GetAsDateTime() { return Decode(mftDateTime).date; }

void TMCfgParam::SetAsString(const AnsiString& v) {
  Slots s;
  s.text = v;
  Encode(mftString, s);
}

void TMCfgParam::SetAsInteger(int v) {
  Slots s;
  s.integer = v;
  Encode(mftInteger, s);
}

void TMCfgParam::SetAsFloat(double v) {
  Slots s;
  s.real = v;
  Encode(mftFloat, s);
}

void TMCfgParam::SetAsExtended(mextended v) {
  Slots s;
  s.ext = v;
  Encode(mftExtended, s);
}

void TMCfgParam::SetAsDateTime(TDateTime v) {
  Slots s;
  s.date = v;
  Encode(mftDateTime, s);
}

// ---------------------------------------------------------------------------
// Texts for a cell editor

AnsiString TMCfgParam::GetEditText() {
  if (!OnGetText) return GetAsString();
  AnsiString text;
  OnGetText(this, text, false);
  return text;
}

UnicodeString TMCfgParam::GetDisplayText() {
  if (!OnGetText) return AnsiToWide(GetAsString());
  AnsiString text;
  OnGetText(this, text, true);
  return AnsiToWide(text);
}

void TMCfgParam::SetEditText(const AnsiString& text) {
  if (OnSetText)
    OnSetText(this, text, -1);
  else
    SetAsString(text);
}

void TMCfgParam::SetFromDropList(const AnsiString& text, int index) {
  if (OnSetText)
    OnSetText(this, text, index);
  else
    SetAsString(text);
}

void TMCfgParam::GetDropList(TStrings* list, int& rows) {
  if (OnPrepareDropList) OnPrepareDropList(this);
  if (list) list->SetText(drop_list_->Text());
  rows = drop_down_rows_;
}

// ---------------------------------------------------------------------------
// Place

int TMCfgParam::GetVisibleIndex() const {
  TCollection* c = Collection();
  if (!visible_ || !c) return -1;
  int n = 0;
  for (int i = 0; i < c->Count(); ++i) {
    auto* p = static_cast<TMCfgParam*>(c->Items(i));
    if (p == this) return n;
    if (p->visible_) ++n;
  }
  return -1;
}

TMCfgParams* TMCfgParam::GetCfgParams() const { return dynamic_cast<TMCfgParams*>(Collection()); }

TMConfig* TMCfgParam::GetConfig() const {
  TMCfgParams* c = GetCfgParams();
  return c ? c->Config() : nullptr;
}

void TMCfgParam::Assign(TPersistent* source) {
  AssignNamed(source, "TMCfgParam", [&] {
    auto* s = static_cast<TMCfgParam*>(source);
    SetValue(s->value_);
    // The title as stored: copying must not rename the copy.
    if (title_ != s->title_) {
      title_ = s->title_;
      Changed(false);
    }
    SetAlignment(s->alignment_);
    SetVisible(s->visible_);
    tag_ = s->tag_;
    SetEditLimit(s->edit_limit_);
    SetEditMask(s->edit_mask_);
    SetEditStyle(s->edit_style_);
    SetAllowEdit(s->allow_edit_);
    SetDropList(s->drop_list_.get());
    SetDropDownRows(s->drop_down_rows_);
  });
}

// ---------------------------------------------------------------------------

TMCfgParams::TMCfgParams(TMConfig* config)
    : TMNamedItems(TMCfgParam::StaticInfo(), TMCfgParam::Codes), config_(config) {}

TMCfgParams::~TMCfgParams() {
  // The parameters go while they still see their configuration.
  Clear();
}

TPersistent* TMCfgParams::GetOwner() const { return config_; }

int TMCfgParams::GetVisibleCount() const {
  int n = 0;
  for (int i = 0; i < Count(); ++i)
    if (static_cast<TMCfgParam*>(Items(i))->Visible()) ++n;
  return n;
}

void TMCfgParams::Update(TCollectionItem* item) {
  if (config_) config_->ParamChanged(static_cast<TMCfgParam*>(item));
}

// ---------------------------------------------------------------------------

TMConfig::TMConfig(TComponent* owner) : TComponent(owner), params_(std::make_unique<TMCfgParams>(this)) {}

TMConfig::~TMConfig() {
  while (!grids_.empty()) grids_.front()->SetConfig(nullptr);
  params_.reset();
}

void TMConfig::Published(TPublisher<TMConfig>& p) {
  using C = TMConfig;
  p.Collection("Params", &C::Params);
  p.Event("OnDeleteData", &C::OnDeleteData);
  p.Boolean("ReadOnly", &C::ReadOnly, &C::SetReadOnly).Default(false);
}

void TMConfig::SetReadOnly(bool v) {
  read_only_ = v;
  for (TMCfgGrid* g : std::vector<TMCfgGrid*>(grids_)) {
    const TMGridMode mode = g->Mode();
    g->SetMode(mgmStatic);
    g->SetMode(mode);
  }
}

void TMConfig::SetParams(TMCfgParams* v) {
  if (v) params_->Assign(v);
}

void TMConfig::ParamChanged(TMCfgParam* param) {
  if (param && !param->Visible()) return;
  // A grid's handler may detach grids while the list is walked.
  for (TMCfgGrid* g : std::vector<TMCfgGrid*>(grids_)) {
    if (std::find(grids_.begin(), grids_.end(), g) == grids_.end()) continue;
    if (param)
      g->InvalidateRowEx(param->GetVisibleIndex());
    else
      g->AdjustToConfig();
  }
}
