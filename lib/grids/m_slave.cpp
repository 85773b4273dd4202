#include "lib/grids/m_slave.h"

#include <algorithm>

#include "lib/grids/m_grid_support.h"
#include "platform/gui/gdi.h"

TMSlave::TMSlave(TComponent* owner, TWinControl* control) : TComponent(owner), control_(control) {}

// A slave that goes leaves its header and leader without a word.
TMSlave::~TMSlave() {
  OnNotify.Clear();
  OnGetSize.Clear();
  SetHeader(nullptr);
  SetLeader(nullptr);
  control_ = nullptr;
}

// Joins or leaves a master, keeping its list of slaves in step. A master
// being taken apart is not asked to recompute.
void TMSlave::Join(TMMaster* current, TMMaster* master, TMSlaveNotification detached,
                   TMSlaveNotification attached, const std::function<void(TMMaster*)>& store) {
  if (master == current) return;
  if (current) {
    OnNotify(this, detached, -1);
    auto& list = current->slaves_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    store(nullptr);
    if (!current->ComponentState().Contains(csDestroying)) current->SizeChanged();
  }
  store(master);
  if (!master) return;
  master->slaves_.push_back(this);
  OnNotify(this, attached, -1);
  master->SizeChanged();
}

void TMSlave::SetHeader(TMCustomHeader* header) {
  // A header that follows another cannot have slaves.
  if (header && header->GetHeader()) return;
  Join(header_, header, msnHeaderDetached, msnHeaderAttached,
       [this](TMMaster* m) { header_ = static_cast<TMCustomHeader*>(m); });
}

void TMSlave::SetLeader(TMCustomLeader* leader) {
  if (leader && leader->GetLeader()) return;
  Join(leader_, leader, msnLeaderDetached, msnLeaderAttached,
       [this](TMMaster* m) { leader_ = static_cast<TMCustomLeader*>(m); });
}

void TMSlave::GetSize(int& width, int& height) {
  width = GetSystemMetrics(SM_CXSCREEN);
  height = GetSystemMetrics(SM_CYSCREEN);
  if (asking_size_) return;
  if (OnGetSize && control_ && control_->Showing()) {
    asking_size_ = true;
    qx::grids::Finally clear{[&] { asking_size_ = false; }};
    OnGetSize(this, width, height);
  }
}

void TMSlave::SizeChanged() {
  if (header_) header_->SizeChanged();
  if (leader_) leader_->SizeChanged();
}

// ---------------------------------------------------------------------------

TMCustomHeader::TMCustomHeader(TComponent* owner) : TMMaster(owner) {}

TMCustomHeader::~TMCustomHeader() {
  Destroying();
  ReleaseLocalSlave();
  FreeAllSlaves();
}

void TMCustomHeader::Published(TPublisher<TMCustomHeader>& p) {
  p.Component<TMCustomHeader>("Header", &TMCustomHeader::GetHeader, &TMCustomHeader::SetHeader);
}

TMCustomHeader* TMCustomHeader::GetHeader() const { return LocalSlave() ? LocalSlave()->Header() : nullptr; }

void TMCustomHeader::SetHeader(TMCustomHeader* header) {
  if (header == this || !LocalSlave()) return;
  if (header) FreeAllSlaves();
  LocalSlave()->SetHeader(header);
}

void TMCustomHeader::SetAutoHeight(bool v) {
  if (v == auto_height_) return;
  auto_height_ = v;
  SectionChanged(-1);
}

void TMCustomHeader::UpdateSlave(TMSlave* slave, int index) {
  if (slave->Header() == this && slave->OnNotify) slave->OnNotify(slave, msnUpdate, index);
}

void TMCustomHeader::ScrollSlave(TMSlave* slave) {
  if (slave->Header() == this && slave->OnNotify) slave->OnNotify(slave, msnScroll, -1);
}

void TMCustomHeader::FreeSlave(TMSlave* slave) { slave->SetHeader(nullptr); }

void TMCustomHeader::GetSlaveSize(TMSlave* slave, int& size) {
  if (slave->Header() != this) {
    size = 0;
    return;
  }
  int h = 0;
  slave->GetSize(size, h);
}

void TMCustomHeader::SetFirstVisibleSection(int index) {
  if (TMCustomHeader* f = GetHeader()) {
    index = std::min(std::max(index, 0), f->GetMaxFirstVisibleSection());
    f->SetFirstVisibleSection(index);
  }
  TMMaster::SetFirstVisibleSection(index);
}

void TMCustomHeader::DoSectionResize(int index, int size) {
  TMMaster::DoSectionResize(index, size);
  if (TMCustomHeader* f = GetHeader()) AdjustChainedMasterSection(f, index);
}

// What a header that follows another does when that one changes.
void TMCustomHeader::LocalSlaveNotify(TMSlave*, TMSlaveNotification notification, int index) {
  TMCustomHeader* f = GetHeader();
  if (!f) return;
  switch (notification) {
    case msnScroll: SetFirstVisibleSection(f->GetFirstVisibleSection()); break;
    case msnHeaderAttached: SetBounds(Left(), Top(), Width(), Height()); break;
    case msnUpdate:
      if (index < 0 || ChainedMasterDiffers(f)) AdjustToChainedMaster(f);
      break;
    default: break;
  }
}

TMCustomLeader* TMCustomLeader::GetLeader() const { return LocalSlave() ? LocalSlave()->Leader() : nullptr; }
