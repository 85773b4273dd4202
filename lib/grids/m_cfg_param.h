#pragma once
// Configuration parameters: TMConfig holds a list of named parameters
// (TMCfgParams of TMCfgParam) and the configuration grids that show it.
// A parameter keeps its value as text and offers typed access to it; the
// conversion is built in per type and can be replaced by OnEncode and
// OnDecode. A parameter also has a title, a visibility flag and edit
// settings for a cell editor. Changes reach the attached grids: a changed
// visible parameter repaints its row, a change of the list's shape makes
// each grid readjust its row count.
#include <memory>
#include <vector>

#include "lib/data/data_types.h"
#include "lib/foundation/named_items.h"
#include "platform/classes/component.h"
#include "platform/rtl/string_list.h"

class TMCfgParam;
class TMCfgParams;
class TMConfig;
class TMCfgGrid;
class TVexSetOfIntegers;

using TMCfgParamGetTextEvent = TClosure<TMCfgParam*, AnsiString&, bool>;
using TMCfgParamSetTextEvent = TClosure<TMCfgParam*, const AnsiString&, int>;
using TMCfgParamNotifyEvent = TClosure<TMCfgParam*>;
using TMCfgParamSetDateTimeEvent = TClosure<TMCfgParam*, TDateTime>;
using TMCfgParamPrepareCalendarEvent = TClosure<TMCfgParam*, TMCalendarData&>;
using TMCfgParamGetBoldDaysEvent = TClosure<TMCfgParam*, int, int, TVexSetOfIntegers*>;
using TMCfgParamBtnClickEvent = TClosure<TMCfgParam*, bool&>;
using TMCfgParamGetCheckStateEvent = TClosure<TMCfgParam*, bool&, bool&>;
using TMCfgParamEncodeEvent =
    TClosure<TMCfgParam*, TMFieldType, const AnsiString&, int, double, mextended, TDateTime>;
using TMCfgParamDecodeEvent =
    TClosure<TMCfgParam*, TMFieldType, AnsiString&, int&, double&, mextended&, TDateTime&>;
using TMConfigDeleteDataEvent = TClosure<TMConfig*, void*>;

class TMCfgParam : public TMNamedItem {
  QX_PERSISTENT(TMCfgParam, TMNamedItem)
 public:
  // The parameter names' codes (EMCtrlsError 521..526).
  static const TMNameCodes Codes;

  explicit TMCfgParam(TCollection* collection);
  // Hands Data to the configuration's OnDeleteData.
  ~TMCfgParam() override;
  static void Published(TPublisher<TMCfgParam>& p);

  const AnsiString& Value() const { return value_; }
  // Reports a change only when the text differs.
  void SetValue(const AnsiString& v);
  const AnsiString& Title() const { return title_; }
  // An unnamed parameter takes a name made from its title when it is free.
  void SetTitle(const AnsiString& v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  void* Data = nullptr;
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }
  TMAlignment Alignment() const { return alignment_; }
  void SetAlignment(TMAlignment v);
  int EditLimit() const { return edit_limit_; }
  void SetEditLimit(int v);
  const AnsiString& EditMask() const { return edit_mask_; }
  void SetEditMask(const AnsiString& v);
  TMEditStyle EditStyle() const { return edit_style_; }
  void SetEditStyle(TMEditStyle v);
  bool AllowEdit() const { return allow_edit_; }
  void SetAllowEdit(bool v);
  TStringList* DropList() const { return drop_list_.get(); }
  // Copies the list's contents; none changes nothing.
  void SetDropList(TStrings* v);
  int DropDownRows() const { return drop_down_rows_; }
  void SetDropDownRows(int v);

  // --- typed access through OnEncode/OnDecode or the built-in conversion
  AnsiString GetAsString();
  int GetAsInteger();
  double GetAsFloat();
  mextended GetAsExtended();
  TDateTime GetAsDateTime();
  void SetAsString(const AnsiString& v);
  void SetAsInteger(int v);
  void SetAsFloat(double v);
  void SetAsExtended(mextended v);
  void SetAsDateTime(TDateTime v);
  // The built-in conversion: Value from the slot of the type, and back.
  // A value that cannot be written leaves Value as it was; a text that
  // cannot be read gives 0.
  void DefaultEncode(TMFieldType type, const AnsiString& text, int integer, double real, mextended ext,
                     TDateTime date);
  void DefaultDecode(TMFieldType type, AnsiString& text, int& integer, double& real, mextended& ext,
                     TDateTime& date);

  // --- texts for a cell editor
  AnsiString GetEditText();
  UnicodeString GetDisplayText();
  void SetEditText(const AnsiString& text);
  void SetFromDropList(const AnsiString& text, int index);
  void GetDropList(TStrings* list, int& rows);

  // -1 when invisible or in no collection, else the number of visible
  // parameters before it.
  int GetVisibleIndex() const;
  TMCfgParams* GetCfgParams() const;
  TMConfig* GetConfig() const;

  void Assign(TPersistent* source) override;

  TMCfgParamGetTextEvent OnGetText;
  TMCfgParamSetTextEvent OnSetText;
  TMCfgParamNotifyEvent OnPrepareDropList;
  TMCfgParamSetDateTimeEvent OnSetDateTime;
  TMCfgParamPrepareCalendarEvent OnPrepareCalendar;
  TMCfgParamBtnClickEvent OnBtnClick;
  TMCfgParamGetCheckStateEvent OnGetCheckState;
  TMCfgParamEncodeEvent OnEncode;
  TMCfgParamDecodeEvent OnDecode;
  TMCfgParamGetBoldDaysEvent OnGetBoldDays;

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }
  // The title follows a rename when it was the old name (or both empty).
  void StoreName(const AnsiString& old_name, const AnsiString& new_name) override;

 private:
  struct Slots {
    AnsiString text;
    int integer = 0;
    double real = 0;
    mextended ext = 0;
    TDateTime date = 0;
  };
  void Encode(TMFieldType type, const Slots& in);
  Slots Decode(TMFieldType type);

  AnsiString value_;
  AnsiString title_;
  bool visible_ = true;
  int tag_ = 0;
  TMAlignment alignment_ = maLeftTop;
  int edit_limit_ = 0;
  AnsiString edit_mask_;
  TMEditStyle edit_style_ = mesEdit;
  bool allow_edit_ = true;
  std::unique_ptr<TStringList> drop_list_;
  int drop_down_rows_ = 7;
};

class TMCfgParams : public TMNamedItems {
  QX_PERSISTENT(TMCfgParams, TMNamedItems)
 public:
  explicit TMCfgParams(TMConfig* config);
  ~TMCfgParams() override;
  TPersistent* GetOwner() const override;
  TMConfig* Config() const { return config_; }

  TMCfgParam* GetParams(int index) const { return static_cast<TMCfgParam*>(NamedItem(index)); }
  void SetParams(int index, TMCfgParam* param) { SetNamedItem(index, param); }
  TMCfgParam* Find(const AnsiString& name) const { return static_cast<TMCfgParam*>(TMNamedItems::Find(name)); }
  TMCfgParam* ByName(const AnsiString& name) const { return static_cast<TMCfgParam*>(TMNamedItems::ByName(name)); }
  TMCfgParam* Add() { return static_cast<TMCfgParam*>(AddNamed()); }
  int GetVisibleCount() const;

 protected:
  void Update(TCollectionItem* item) override;

 private:
  TMConfig* config_;
};

class TMConfig : public TComponent {
  QX_PERSISTENT(TMConfig, TComponent)
 public:
  explicit TMConfig(TComponent* owner);
  // Detaches every grid first; the parameters go after them.
  ~TMConfig() override;
  static void Published(TPublisher<TMConfig>& p);

  bool ReadOnly() const { return read_only_; }
  // Every attached grid re-applies its editing state.
  void SetReadOnly(bool v);
  TMCfgParams* Params() const { return params_.get(); }
  // Copies the given collection; none changes nothing.
  void SetParams(TMCfgParams* v);
  TMCfgParam* ParamByName(const AnsiString& name) const { return params_->ByName(name); }
  TMCfgParam* FindParam(const AnsiString& name) const { return params_->Find(name); }
  // A visible parameter's row is repainted in every grid; none (a change of
  // the whole list) makes every grid readjust.
  void ParamChanged(TMCfgParam* param);
  int GetGridCount() const { return static_cast<int>(grids_.size()); }
  TMCfgGrid* GetGrids(int index) const { return grids_.at(static_cast<size_t>(index)); }

  TMConfigDeleteDataEvent OnDeleteData;

 private:
  friend class TMCfgGrid;
  bool read_only_ = false;
  std::vector<TMCfgGrid*> grids_;
  std::unique_ptr<TMCfgParams> params_;
};
