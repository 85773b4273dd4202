#pragma once
// Slaves tie a control (in practice a grid) to at most one column header
// and one leader: the control hears when the header's sections change or
// scroll, the header learns how wide the control is. Every master has a
// local slave of its own, through which one header follows another.
#include <functional>

#include "lib/grids/m_section.h"

class TMCustomHeader;
class TMCustomLeader;

enum TMSlaveNotification : std::uint8_t {
  msnHeaderAttached = 0, msnHeaderDetached = 1, msnScroll = 2, msnUpdate = 3, msnLeaderAttached = 4,
  msnLeaderDetached = 5
};

using TMSlaveNotifyEvent = TClosure<TObject*, TMSlaveNotification, int>;
using TMSlaveGetSizeEvent = TClosure<TObject*, int&, int&>;

class TMSlave : public TComponent {
  QX_PERSISTENT(TMSlave, TComponent)
 public:
  TMSlave(TComponent* owner, TWinControl* control);
  ~TMSlave() override;

  TWinControl* Control() const { return control_; }
  TMCustomHeader* Header() const { return header_; }
  TMCustomLeader* Leader() const { return leader_; }
  void SetHeader(TMCustomHeader* header);
  void SetLeader(TMCustomLeader* leader);
  // The control's usable size; the screen size when it cannot answer.
  void GetSize(int& width, int& height);
  // The control's usable width changed.
  void SizeChanged();

  TMSlaveNotifyEvent OnNotify;
  TMSlaveGetSizeEvent OnGetSize;

 private:
  void Join(TMMaster* current, TMMaster* master, TMSlaveNotification detached, TMSlaveNotification attached,
            const std::function<void(TMMaster*)>& store);
  TWinControl* control_;
  bool asking_size_ = false;
  TMCustomHeader* header_ = nullptr;
  TMCustomLeader* leader_ = nullptr;
};

class TMCustomHeader : public TMMaster {
  QX_PERSISTENT(TMCustomHeader, TMMaster)
 public:
  explicit TMCustomHeader(TComponent* owner);
  ~TMCustomHeader() override;
  static void Published(TPublisher<TMCustomHeader>& p);

  // The header this one follows.
  TMCustomHeader* GetHeader() const;
  void SetHeader(TMCustomHeader* header);
  bool AutoHeight() const { return auto_height_; }
  void SetAutoHeight(bool v);

  void SetFirstVisibleSection(int index) override;
  void DoSectionResize(int index, int size) override;

 protected:
  void LocalSlaveNotify(TMSlave* slave, TMSlaveNotification notification, int index) override;
  void UpdateSlave(TMSlave* slave, int index) override;
  void ScrollSlave(TMSlave* slave) override;
  void FreeSlave(TMSlave* slave) override;
  void GetSlaveSize(TMSlave* slave, int& size) override;

 private:
  bool auto_height_ = true;
};

// A master that controls follow as leaders; none is concrete here.
class TMCustomLeader : public TMMaster {
  QX_PERSISTENT(TMCustomLeader, TMMaster)
 public:
  using TMMaster::TMMaster;
  TMCustomLeader* GetLeader() const;
};
