#include "platform/system/handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/system/last_error.h"

namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<TKernelObject>> objects;
  // Handles are never reused within a run, so a stale handle cannot reach a
  // newer object. Multiples of 4, as Windows hands them out.
  std::uintptr_t next = 0x1000;
};

HandleTable& Table() {
  // Never destroyed: handles may still be closed by static destructors.
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace

HANDLE RegisterHandle(std::shared_ptr<TKernelObject> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  std::uintptr_t id = t.next;
  t.next += 4;
  t.objects.emplace(id, std::move(object));
  return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<TKernelObject> LookupHandle(HANDLE h) {
  HandleTable& t = Table();
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(h));
    if (it != t.objects.end()) return it->second;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool CloseHandle(HANDLE h) {
  std::shared_ptr<TKernelObject> object;
  HandleTable& t = Table();
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    object = std::move(it->second);
    t.objects.erase(it);
  }
  // The object is released outside the table's lock (closing may block).
  object.reset();
  return true;
}

int HandleToFd(HANDLE h) {
  std::shared_ptr<TKernelObject> o = LookupHandle(h);
  return o ? o->Fd() : -1;
}
