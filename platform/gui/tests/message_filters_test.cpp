// Application-wide message filters: they see dispatched messages before
// Application->OnMessage, may take them, and go with their owner.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/message_filters.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

class Recorder : public TForm {
 public:
  explicit Recorder(TComponent* owner) : TForm(owner) {}
  void Dispatch(TMessage& m) override {
    if (m.Msg >= WM_USER && m.Msg < WM_USER + 100) got.push_back(m.Msg);
    TForm::Dispatch(m);
  }
  std::vector<UINT> got;
};

TEST(MessageFilters, SeeMessagesFirstTakeThemAndGoWithTheirOwner) {
  auto form = std::make_unique<Recorder>(nullptr);
  form->Show();
  const HWND h = form->Handle();
  std::vector<std::string> order;
  Application->OnMessage.Code = [&](TMsg& m, bool&) {
    if (m.message >= WM_USER) order.push_back("app");
  };
  auto* owner = new TComponent(nullptr);
  TMessageEvent filter;
  filter.Code = [&](TMsg& m, bool& handled) {
    if (m.message < WM_USER) return;
    order.push_back("filter");
    handled = m.message == WM_USER + 1;
  };
  AddApplicationMessageFilter(owner, filter);
  EXPECT_TRUE(HasApplicationMessageFilter(owner));
  PostMessage(h, WM_USER + 1, 0, 0);
  PostMessage(h, WM_USER + 2, 0, 0);
  ASSERT_TRUE(ProcessMessagesUntil([&] { return !form->got.empty(); }, 2000));
  EXPECT_EQ(order, (std::vector<std::string>{"filter", "filter", "app"}));
  EXPECT_EQ(form->got, (std::vector<UINT>{WM_USER + 2}));

  // Freeing the owner removes its filter; OnMessage is untouched.
  delete owner;
  EXPECT_FALSE(AnyApplicationMessageFilter());
  order.clear();
  PostMessage(h, WM_USER + 1, 0, 0);
  ASSERT_TRUE(ProcessMessagesUntil([&] { return form->got.size() >= 2; }, 2000));
  EXPECT_EQ(order, (std::vector<std::string>{"app"}));
  Application->OnMessage.Clear();

  // Removed explicitly, and a filter that removes itself while it runs.
  auto* second = new TComponent(nullptr);
  TMessageEvent once;
  once.Code = [&](TMsg&, bool&) { RemoveApplicationMessageFilters(second); };
  AddApplicationMessageFilter(second, once);
  PostMessage(h, WM_USER + 3, 0, 0);
  ASSERT_TRUE(ProcessMessagesUntil([&] { return form->got.size() >= 3; }, 2000));
  EXPECT_FALSE(HasApplicationMessageFilter(second));
  delete second;
}

}  // namespace
