#include "lib/grids/m_section.h"

#include <algorithm>

#include "lib/grids/m_grid_support.h"
#include "lib/grids/m_slave.h"
#include "platform/gui/bitmap.h"
#include "platform/rtl/conversions.h"

const TMNameCodes TMSection::Codes = {511, 512, 513, 514, 515, 516};

TMSection::TMSection(TCollection* collection) : TMNamedItem(collection) {}

void TMSection::Published(TPublisher<TMSection>& p) {
  using S = TMSection;
  static const std::vector<AnsiString> alignments{"maLeftTop", "maRightBottom", "maCenter"};
  p.String("Title", &S::Title, &S::SetTitle);
  p.Enum("Alignment", alignments, &S::Alignment, &S::SetAlignment).Default(maLeftTop);
  p.Enum("TitleAlignment", alignments, &S::TitleAlignment, &S::SetTitleAlignment).Default(maLeftTop);
  p.Integer("FirstImageIndex", &S::FirstImageIndex, &S::SetFirstImageIndex).Default(-1);
  p.Integer("SecondImageIndex", &S::SecondImageIndex, &S::SetSecondImageIndex).Default(-1);
  p.Boolean("AllowClick", &S::AllowClick, &S::SetAllowClick).Default(true);
  p.Boolean("OwnerDraw", &S::OwnerDraw, &S::SetOwnerDraw).Default(false);
  p.Integer("MinSize", &S::MinSize, &S::SetMinSize).Default(0);
  p.Integer("MaxSize", &S::MaxSize, &S::SetMaxSize).Default(MaxSizeLimit);
  p.Integer("Size", &S::Size, &S::SetSize).Default(50);
  p.Integer("Param", &S::Param, [](S* s, int v) { s->Param = v; }).Default(0);
  p.Boolean("Active", &S::Active, &S::SetActive).Default(true);
}

TMMaster* TMSection::GetMaster() const {
  auto* c = dynamic_cast<TMSections*>(Collection());
  return c ? c->Master() : nullptr;
}

int TMSection::GetRealSize() const {
  if (!active_) return 0;
  TMMaster* m = GetMaster();
  return m ? m->GetRealSectionSize(Index()) : size_;
}

void TMSection::SetTitle(const AnsiString& v) {
  if (v == title_) return;
  title_ = v;
  // An unnamed section takes a name made from its title when it is free.
  DeriveNameFromText(v);
  Changed(false);
}

void TMSection::StoreName(const AnsiString& old_name, const AnsiString& new_name) {
  const bool follow = TextFollowsName(title_, old_name);
  StoreNameOnly(new_name);
  if (follow) title_ = new_name;
  Changed(false);
}

void TMSection::SetAlignment(TMAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  if (TMMaster* m = GetMaster(); m && !m->FloatingTitles()) title_alignment_ = v;
  Changed(false);
}

void TMSection::SetTitleAlignment(TMAlignment v) {
  if (v == title_alignment_) return;
  title_alignment_ = v;
  if (TMMaster* m = GetMaster(); m && !m->FloatingTitles()) alignment_ = v;
  Changed(false);
}

void TMSection::SetFirstImageIndex(int v) {
  if (v == first_image_) return;
  first_image_ = v;
  Changed(false);
}

void TMSection::SetSecondImageIndex(int v) {
  if (v == second_image_) return;
  second_image_ = v;
  Changed(false);
}

void TMSection::SetAllowClick(bool v) {
  if (v == allow_click_) return;
  allow_click_ = v;
  Changed(false);
}

void TMSection::SetOwnerDraw(bool v) {
  if (v == owner_draw_) return;
  owner_draw_ = v;
  Changed(false);
}

void TMSection::SetSize(int v) {
  v = std::clamp(v, min_size_, max_size_);
  if (v == size_) return;
  size_ = v;
  Changed(true);
}

void TMSection::SetMinSize(int v) {
  v = std::clamp(v, 0, max_size_);
  if (v == min_size_) return;
  min_size_ = v;
  const bool moved = size_ < v;
  if (moved) size_ = v;
  Changed(moved);
}

void TMSection::SetMaxSize(int v) {
  v = std::clamp(v, min_size_, MaxSizeLimit);
  if (v == max_size_) return;
  max_size_ = v;
  const bool moved = size_ > v;
  if (moved) size_ = v;
  Changed(moved);
}

void TMSection::SetActive(bool v) {
  if (v == active_) return;
  active_ = v;
  Changed(true);
}

void TMSection::Assign(TPersistent* source) {
  AssignNamed(source, "TMSection", [&] {
    auto* s = static_cast<TMSection*>(source);
    SetTitle(s->title_);
    SetAlignment(s->alignment_);
    SetTitleAlignment(s->title_alignment_);
    SetFirstImageIndex(s->first_image_);
    SetSecondImageIndex(s->second_image_);
    SetAllowClick(s->allow_click_);
    SetOwnerDraw(s->owner_draw_);
    // Widest limits first, so no intermediate limit clips the copy.
    SetMaxSize(MaxSizeLimit);
    SetMinSize(s->min_size_);
    SetMaxSize(s->max_size_);
    SetSize(s->size_);
    Param = s->Param;
    SetActive(s->active_);
  });
}

// ---------------------------------------------------------------------------

TMSections::TMSections(TMMaster* master)
    : TMNamedItems(TMSection::StaticInfo(), TMSection::Codes), master_(master) {}

TPersistent* TMSections::GetOwner() const { return master_; }

void TMSections::Update(TCollectionItem* item) {
  if (master_) master_->SectionChanged(item ? item->Index() : -1);
}

// ---------------------------------------------------------------------------

TMMaster::TMMaster(TComponent* owner) : TWinControl(owner), sections_(new TMSections(this)) {
  local_slave_ = new TMSlave(this, this);
  local_slave_->OnNotify.Code = [this](TObject* s, TMSlaveNotification n, int i) {
    LocalSlaveNotify(static_cast<TMSlave*>(s), n, i);
  };
  local_slave_->OnGetSize.Code = [this](TObject* s, int& w, int& h) {
    LocalSlaveGetSize(static_cast<TMSlave*>(s), w, h);
  };
}

void TMMaster::ReleaseLocalSlave() {
  if (!local_slave_) return;
  local_slave_->OnNotify.Clear();
  local_slave_->OnGetSize.Clear();
  delete local_slave_;
  local_slave_ = nullptr;
}

TMMaster::~TMMaster() {
  ReleaseLocalSlave();
  // Descendants free their slaves while they are whole; the list is empty
  // by now.
  slaves_.clear();
  delete sections_;
  sections_ = nullptr;
}

void TMMaster::Published(TPublisher<TMMaster>& p) {
  using M = TMMaster;
  p.Boolean("FloatingTitles", &M::FloatingTitles, &M::SetFloatingTitles).Default(false);
  p.Integer("FirstVisibleSection", [](const M* m) { return const_cast<M*>(m)->GetFirstVisibleSection(); },
            &M::SetFirstVisibleSection)
      .Default(0);
  p.Boolean("LastSectionAdjust", &M::LastSectionAdjust, &M::SetLastSectionAdjust).Default(true);
  p.Collection("Sections", &M::Sections);
  p.Event("OnSectionScroll", &M::OnSectionScroll);
}

void TMMaster::SetSections(TMSections* v) { sections_->Assign(v); }

void TMMaster::SetLastSectionAdjust(bool v) {
  if (v == last_section_adjust_) return;
  last_section_adjust_ = v;
  SectionChanged(-1);
}

void TMMaster::SetFloatingTitles(bool v) {
  if (v == floating_titles_) return;
  floating_titles_ = v;
  if (v) return;
  sections_->BeginUpdate();
  qx::grids::Finally end{[&] { sections_->EndUpdate(); }};
  for (int i = 0; i < sections_->Count(); ++i) {
    TMSection* s = sections_->GetSections(i);
    s->SetTitleAlignment(s->Alignment());
  }
}

void TMMaster::SetImages(TCustomImageList* v) {
  if (v == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = v;
  if (v) v->FreeNotification(this);
  SectionChanged(-1);
}

void TMMaster::SetFocusControl(TWinControl* v) {
  if (v == this) return;
  if (focus_control_) focus_control_->RemoveFreeNotification(this);
  focus_control_ = v;
  if (v) v->FreeNotification(this);
}

void TMMaster::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == images_) images_ = nullptr;
  if (component == focus_control_) focus_control_ = nullptr;
}

void TMMaster::SetDragReorder(bool v) {
  if (v == drag_reorder_) return;
  drag_reorder_ = v;
  SectionChanged(-1);
}

void TMMaster::SetFullDrag(bool v) {
  if (v == full_drag_) return;
  full_drag_ = v;
  SectionChanged(-1);
}

void TMMaster::SetFlat(bool v) {
  if (v == flat_) return;
  flat_ = v;
  SectionChanged(-1);
}

// ---------------------------------------------------------------------------
// Active sections

int TMMaster::GetActiveSectionCount() const {
  int n = 0;
  for (int i = 0; i < sections_->Count(); ++i) n += sections_->GetSections(i)->Active();
  return n;
}

int TMMaster::GetActiveSectionIndexes(int n) const {
  if (n < 0) return -1;
  for (int i = 0; i < sections_->Count(); ++i)
    if (sections_->GetSections(i)->Active() && n-- == 0) return i;
  return -1;
}

int TMMaster::GetActiveIndexOfSection(int index) const {
  if (index < 0 || index >= sections_->Count() || !sections_->GetSections(index)->Active()) return -1;
  int n = 0;
  for (int i = 0; i < index; ++i) n += sections_->GetSections(i)->Active();
  return n;
}

TMSection* TMMaster::FindActiveSection(int n) const {
  if (n < 0) return nullptr;
  const int count = sections_->Count();
  for (int i = 0; i < count; ++i) {
    auto* s = static_cast<TMSection*>(sections_->Items(i));
    if (s->Active() && n-- == 0) return s;
  }
  return nullptr;
}

TMSection* TMMaster::GetActiveSections(int n) const {
  const int i = GetActiveSectionIndexes(n);
  if (i < 0) TMSection::Codes.Fail(515, IntToStr(n));
  return sections_->GetSections(i);
}

int TMMaster::GetFirstVisibleActiveSection() {
  const int f = GetFirstVisibleSection();
  int n = 0;
  for (int i = 0; i < f && i < sections_->Count(); ++i) n += sections_->GetSections(i)->Active();
  return n;
}

void TMMaster::SetFirstVisibleActiveSection(int n) { SetFirstVisibleSection(GetActiveSectionIndexes(n)); }

bool TMMaster::IsIndexOfLastVisibleSection(int index) const {
  if (index < 0 || index >= sections_->Count() || !sections_->GetSections(index)->Active()) return false;
  for (int i = index + 1; i < sections_->Count(); ++i)
    if (sections_->GetSections(i)->Active()) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Geometry

int TMMaster::GetMaxSize() {
  int m = GetFullSize();
  for (TMSlave* s : slaves_) {
    int size = m;
    GetSlaveSize(s, size);
    m = std::min(m, size);
  }
  return m;
}

int TMMaster::GetRealSectionSize(int index) {
  if (index < 0 || index >= sections_->Count()) return 0;
  TMSection* sec = sections_->GetSections(index);
  if (!sec->Active()) return 0;
  const int m = GetMaxSize();
  int r = std::min(sec->Size(), m);
  if (last_section_adjust_ && IsIndexOfLastVisibleSection(index)) {
    int s = 0;
    for (int i = std::max(0, GetFirstVisibleSection()); i < index; ++i) {
      TMSection* x = sections_->GetSections(i);
      if (x->Active()) s += std::min(x->Size(), m);
    }
    r = std::max(r, m - s);
  }
  return r;
}

int TMMaster::GetMaxFirstVisibleSection() {
  const int n = sections_->Count();
  if (n == 0) return 0;
  const int m = GetMaxSize();
  int k = -1, sum = 0;
  for (int i = n - 1; i >= 0; --i) {
    TMSection* s = sections_->GetSections(i);
    if (s->Active()) sum += std::min(s->Size(), m);
    if (sum > m) {
      k = i;
      break;
    }
  }
  for (int i = k + 1; i < n; ++i)
    if (sections_->GetSections(i)->Active()) return i;
  return k;
}

int TMMaster::GetFirstVisibleSection() {
  const int x = GetMaxFirstVisibleSection();
  // Sections without an active one have no first visible section, also
  // once that has been stored.
  if (stored_first_ > x || x < 0) return x;
  return std::max(stored_first_, 0);
}

void TMMaster::SetFirstVisibleSection(int index) {
  // While a stream is read the sections may not be there yet.
  if (ComponentState().Contains(csLoading)) {
    stored_first_ = index;
    return;
  }
  index = std::max(std::min(index, GetMaxFirstVisibleSection()), 0);
  if (index == GetFirstVisibleSection()) {
    stored_first_ = index;
    return;
  }
  stored_first_ = index;
  qx::grids::AliveWatch watch(this);
  OnSectionScroll(this);
  if (!watch.Alive()) return;
  RedrawSection(-1);
  ScrollSlaves();
}

int TMMaster::GetLastVisibleSection() {
  const int n = sections_->Count();
  const int m = GetMaxSize();
  int sum = 0;
  int i = std::max(0, GetFirstVisibleSection());
  for (; i < n - 1; ++i) {
    TMSection* s = sections_->GetSections(i);
    if (s->Active()) sum += std::min(s->Size(), m);
    if (sum >= m) return i;
  }
  return n - 1;
}

int TMMaster::GetSectionPositions(int index) {
  const int n = sections_->Count();
  if (n == 0) return 0;
  index = std::clamp(index, 0, n - 1);
  const int f = std::clamp(GetFirstVisibleSection(), 0, n - 1);
  int p = 0;
  if (index >= f) {
    for (int i = f; i < index; ++i) p += sections_->GetSections(i)->GetRealSize();
  } else {
    for (int i = index; i < f; ++i) p -= sections_->GetSections(i)->GetRealSize();
  }
  return p;
}

int TMMaster::PositionToSection(int x) {
  if (x < 0) return -1;
  const int last = GetLastVisibleSection();
  for (int b = std::max(0, GetFirstVisibleSection()); b <= last && b < sections_->Count(); ++b) {
    const int p = GetSectionPositions(b);
    const int w = sections_->GetSections(b)->GetRealSize();
    if (p + 4 <= x && x <= p + w - 4) return b;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Changes

void TMMaster::SectionChanged(int index) {
  const int f = GetFirstVisibleSection();
  bool update = index < 0;
  qx::grids::AliveWatch watch(this);
  if (f != stored_first_) {
    stored_first_ = f;
    OnSectionScroll(this);
    if (!watch.Alive()) return;
    update = true;
  }
  RedrawSection(index);
  if (update && watch.Alive()) UpdateSlaves(index);
}

void TMMaster::UpdateSlaves(int index) {
  const std::vector<TMSlave*> list = slaves_;
  for (TMSlave* s : list) UpdateSlave(s, index);
}

void TMMaster::ScrollSlaves() {
  const std::vector<TMSlave*> list = slaves_;
  for (TMSlave* s : list) ScrollSlave(s);
}

// A slave that FreeSlave leaves in the list is taken out here, so the loop
// always ends.
void TMMaster::FreeAllSlaves() {
  while (!slaves_.empty()) {
    TMSlave* s = slaves_.front();
    FreeSlave(s);
    if (!slaves_.empty() && slaves_.front() == s) slaves_.erase(slaves_.begin());
  }
}

// ---------------------------------------------------------------------------
// Chained masters

bool TMMaster::ChainedMasterDiffers(TMMaster* other) {
  TMSections* a = sections_;
  TMSections* b = other->sections_;
  if (a->Count() != b->Count()) return true;
  for (int i = 0; i < a->Count(); ++i) {
    TMSection* x = a->GetSections(i);
    TMSection* y = b->GetSections(i);
    if (x->Name() != y->Name() || x->Title() != y->Title() || x->Alignment() != y->Alignment() ||
        x->TitleAlignment() != y->TitleAlignment() || x->FirstImageIndex() != y->FirstImageIndex() ||
        x->SecondImageIndex() != y->SecondImageIndex() || x->AllowClick() != y->AllowClick() ||
        x->OwnerDraw() != y->OwnerDraw() || x->MinSize() != y->MinSize() || x->MaxSize() != y->MaxSize() ||
        x->Size() != y->Size() || x->Param != y->Param || x->Active() != y->Active())
      return true;
  }
  return false;
}

void TMMaster::AdjustToChainedMaster(TMMaster* other) { sections_->Assign(other->sections_); }

void TMMaster::AdjustChainedMasterSection(TMMaster* other, int index) {
  if (index >= other->sections_->Count() || index >= sections_->Count()) return;
  if (index < 0) {
    other->sections_->Assign(sections_);
    return;
  }
  other->sections_->GetSections(index)->SetSize(sections_->GetSections(index)->Size());
}

void TMMaster::LocalSlaveGetSize(TMSlave*, int& width, int& height) {
  width = Width();
  height = Height();
}

void TMMaster::DoSectionResize(int index, int size) {
  if (index < 0 || index >= sections_->Count()) return;
  TMSection* s = sections_->GetSections(index);
  s->SetSize(size);
  OnSectionResize(this, s);
}
