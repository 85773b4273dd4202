#pragma once
// Column sections and their master: a master owns an ordered list of named
// sections and works out, for the width really visible, how wide each one
// is drawn, which one is the first visible after horizontal scrolling and
// where each one lies. Grids follow a master as its slaves and take their
// column widths and horizontal position from it; drawing, the master's own
// size and how slaves hear of changes belong to its descendants.
#include <vector>

#include "lib/data/data_types.h"
#include "lib/foundation/named_items.h"
#include "platform/gui/controls.h"

class TMMaster;
class TMSections;
class TMSlave;
enum TMSlaveNotification : std::uint8_t;
class TCustomImageList;

class TMSection : public TMNamedItem {
  QX_PERSISTENT(TMSection, TMNamedItem)
 public:
  static const TMNameCodes Codes;
  static constexpr int MaxSizeLimit = 10000;

  explicit TMSection(TCollection* collection);
  static void Published(TPublisher<TMSection>& p);

  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& v);
  TMAlignment Alignment() const { return alignment_; }
  void SetAlignment(TMAlignment v);
  TMAlignment TitleAlignment() const { return title_alignment_; }
  void SetTitleAlignment(TMAlignment v);
  int FirstImageIndex() const { return first_image_; }
  void SetFirstImageIndex(int v);
  int SecondImageIndex() const { return second_image_; }
  void SetSecondImageIndex(int v);
  bool AllowClick() const { return allow_click_; }
  void SetAllowClick(bool v);
  bool OwnerDraw() const { return owner_draw_; }
  void SetOwnerDraw(bool v);
  int MinSize() const { return min_size_; }
  void SetMinSize(int v);
  int MaxSize() const { return max_size_; }
  void SetMaxSize(int v);
  int Size() const { return size_; }
  void SetSize(int v);
  // A free value for the user.
  int Param = 0;
  bool Active() const { return active_; }
  void SetActive(bool v);

  TMMaster* GetMaster() const;
  // 0 when inactive; else the width the master gives it (its Size without
  // a master).
  int GetRealSize() const;
  void Assign(TPersistent* source) override;

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }
  // The title follows a rename when it was the old name (or both empty).
  void StoreName(const AnsiString& old_name, const AnsiString& new_name) override;

 private:
  AnsiString title_;
  TMAlignment alignment_ = maLeftTop;
  TMAlignment title_alignment_ = maLeftTop;
  int first_image_ = -1;
  int second_image_ = -1;
  bool allow_click_ = true;
  bool owner_draw_ = false;
  int min_size_ = 0;
  int max_size_ = MaxSizeLimit;
  int size_ = 50;
  bool active_ = true;
};

class TMSections : public TMNamedItems {
  QX_PERSISTENT(TMSections, TMNamedItems)
 public:
  explicit TMSections(TMMaster* master);
  TMMaster* Master() const { return master_; }
  TPersistent* GetOwner() const override;

  TMSection* GetSections(int index) const { return static_cast<TMSection*>(NamedItem(index)); }
  void SetSections(int index, TMSection* section) { SetNamedItem(index, section); }
  TMSection* Add() { return static_cast<TMSection*>(AddNamed()); }
  TMSection* Find(const AnsiString& name) const { return static_cast<TMSection*>(TMNamedItems::Find(name)); }
  TMSection* ByName(const AnsiString& name) const { return static_cast<TMSection*>(TMNamedItems::ByName(name)); }

 protected:
  void Update(TCollectionItem* item) override;

 private:
  TMMaster* master_;
};

using TMMasterDrawSectionEvent = TClosure<TObject*, TMSection*, TCanvas*, const TRect&, bool>;
using TMMasterSectionClickEvent = TClosure<TObject*, TMSection*, TMouseButton, TShiftState>;
using TMMasterSectionDragEvent = TClosure<TObject*, TMSection*, TMSection*, bool&>;
enum TMSectionTrackState : std::uint8_t { mtsBegin, mtsMove, mtsEnd };
using TMMasterSectionTrackEvent = TClosure<TObject*, TMSection*, int, TMSectionTrackState>;
using TMMasterSectionResizeEvent = TClosure<TObject*, TMSection*>;

class TMMaster : public TWinControl {
  QX_PERSISTENT(TMMaster, TWinControl)
 public:
  explicit TMMaster(TComponent* owner);
  ~TMMaster() override;
  static void Published(TPublisher<TMMaster>& p);

  TMSections* Sections() const { return sections_; }
  void SetSections(TMSections* v);
  TMSection* SectionByName(const AnsiString& name) const { return sections_->ByName(name); }
  TMSection* FindSection(const AnsiString& name) const { return sections_->Find(name); }
  const std::vector<TMSlave*>& Slaves() const { return slaves_; }
  // The master's own slave, through which it follows another master.
  TMSlave* LocalSlave() const { return local_slave_; }

  bool LastSectionAdjust() const { return last_section_adjust_; }
  void SetLastSectionAdjust(bool v);
  bool FloatingTitles() const { return floating_titles_; }
  void SetFloatingTitles(bool v);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* v);
  TWinControl* FocusControl() const { return focus_control_; }
  void SetFocusControl(TWinControl* v);
  bool DragReorder() const { return drag_reorder_; }
  void SetDragReorder(bool v);
  bool FullDrag() const { return full_drag_; }
  void SetFullDrag(bool v);
  bool Flat() const { return flat_; }
  void SetFlat(bool v);

  // --- active sections
  int GetActiveSectionCount() const;
  int GetActiveSectionIndexes(int n) const;
  int GetActiveIndexOfSection(int index) const;
  TMSection* GetActiveSections(int n) const;
  // The n-th active section, null when there are not that many: one pass
  // where asking the count first and the section then takes two.
  TMSection* FindActiveSection(int n) const;
  int GetFirstVisibleActiveSection();
  void SetFirstVisibleActiveSection(int n);
  bool IsIndexOfLastVisibleSection(int index) const;

  // --- geometry
  int GetMaxSize();
  int GetRealSectionSize(int index);
  int GetFirstVisibleSection();
  int GetMaxFirstVisibleSection();
  virtual void SetFirstVisibleSection(int index);
  int GetLastVisibleSection();
  int GetSectionPositions(int index);
  // The section under x (from the left edge of the first visible section),
  // -1 for none; the 4 pixels at each side of a section are its grip.
  int PositionToSection(int x);

  // --- changes
  void SectionChanged(int index);
  void SizeChanged() { SectionChanged(-1); }
  void UpdateSlaves(int index);
  void ScrollSlaves();
  void FreeAllSlaves();

  // --- chained masters
  virtual bool ChainedMasterDiffers(TMMaster* other);
  virtual void AdjustToChainedMaster(TMMaster* other);
  virtual void AdjustChainedMasterSection(TMMaster* other, int index);
  virtual void LocalSlaveNotify(TMSlave* slave, TMSlaveNotification notification, int index) = 0;
  virtual void LocalSlaveGetSize(TMSlave* slave, int& width, int& height);
  virtual void DoSectionResize(int index, int size);

  // Where the sections begin and how wide the master is; a header that
  // follows another lines up with these.
  virtual int GetBeginPos() = 0;
  virtual int GetFullSize() = 0;

  TNotifyEvent OnSectionScroll;
  TMMasterDrawSectionEvent OnDrawSection;
  TMMasterSectionClickEvent OnSectionClick;
  TMMasterSectionDragEvent OnSectionDrag;
  TNotifyEvent OnSectionEndDrag;
  TMMasterSectionTrackEvent OnSectionTrack;
  TMMasterSectionResizeEvent OnSectionResize;

 protected:
  // What the descendants supply.
  virtual void UpdateSlave(TMSlave* slave, int index) = 0;
  virtual void ScrollSlave(TMSlave* slave) = 0;
  // Must take the slave out of the list.
  virtual void FreeSlave(TMSlave* slave) = 0;
  virtual void GetSlaveSize(TMSlave* slave, int& size) = 0;
  // index -1: all sections.
  virtual void RedrawSection(int index) = 0;
  void Notification(TComponent* component, TOperation operation) override;

  std::vector<TMSlave*> slaves_;
  friend class TMSlave;
  // Descendants free the local slave and their slaves while they are
  // whole (their destructors), so no detaching reaches a part gone.
  void ReleaseLocalSlave();

 private:
  TMSlave* local_slave_ = nullptr;
  bool last_section_adjust_ = true;
  bool floating_titles_ = false;
  int stored_first_ = 0;
  TMSections* sections_;
  TCustomImageList* images_ = nullptr;
  TWinControl* focus_control_ = nullptr;
  bool drag_reorder_ = false;
  bool full_drag_ = false;
  bool flat_ = false;
};
