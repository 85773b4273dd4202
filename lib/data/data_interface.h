#pragma once
// TMDataInterface: the link between one control and one data set. The
// control owns it and binds its handler to OnNotify; the data set keeps the
// interfaces attached to it and sends every change of its state through
// them. The field operations by name make the checks every control needs in
// one place and fail silently: the data set must not be read-only (for
// changes), then open, then not empty, and the field must exist.
#include "lib/data/custom_data_set.h"

class TStrings;
class TMDataInterface;

using TMDataInterfaceNotifyEvent = TClosure<TMDataInterface*, TMDataInterfaceAction, int>;

class TMDataInterface : public TComponent {
  QX_CLASS(TMDataInterface, TComponent)
 public:
  // control: the control served; the interface itself does not use it.
  TMDataInterface(TComponent* owner, TComponent* control);
  // Leaves its data set first, so the handler still hears mdiaDetached.
  ~TMDataInterface() override;

  TComponent* Control() const { return control_; }
  TMCustomDataSet* DataSet() const { return dataSet_; }
  // Sends mdiaDetached to the handler before leaving the old data set and
  // mdiaAttached after joining the new one; nothing for the same set.
  void SetDataSet(TMCustomDataSet* dataSet);
  // Passes a notice on only from the attached data set.
  void NotifyOwner(TMCustomDataSet* dataSet, TMDataInterfaceAction action, int parameter);

  // --- the current record's fields, by name
  AnsiString GetEditText(const AnsiString& name) const;
  AnsiString GetDisplayText(const AnsiString& name) const;
  void SetEditText(const AnsiString& name, const AnsiString& text);
  void GetDropList(const AnsiString& name, TStrings* list, int& rows) const;
  void SetFromDropList(const AnsiString& name, const AnsiString& text, int index);
  void SetFromDateTimeEditor(const AnsiString& name, TDateTime date);
  void PrepareCalendar(const AnsiString& name, TMCalendarData& data) const;
  void RiseBtnClickEvent(const AnsiString& name, bool value);

  TMDataInterfaceNotifyEvent OnNotify;

 private:
  friend class TMCustomDataSet;
  // The field, or nil when a condition fails.
  TMField* Reach(const AnsiString& name, bool change) const;

  TComponent* control_;
  TMCustomDataSet* dataSet_ = nullptr;
};
