#include "platform/gui/program_resources.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/system/last_error.h"

namespace {

struct Entry {
  TGraphicMaker make;
  int hot_x = 0;
  int hot_y = 0;
};

struct Table {
  std::mutex mutex;
  std::map<std::pair<TResourceType, AnsiString>, Entry> entries;
};

Table& Resources() {
  static Table table;
  return table;
}

void Put(TResourceType type, const AnsiString& name, Entry entry) {
  Table& t = Resources();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.entries[{type, UpperCase(name)}] = std::move(entry);
}

// The made graphic, or null when the name is unknown or the maker gave
// nothing.
std::unique_ptr<TGraphic> Make(TResourceType type, const AnsiString& name, int* hot_x = nullptr,
                               int* hot_y = nullptr) {
  Entry entry;
  {
    Table& t = Resources();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find({type, UpperCase(name)});
    if (it == t.entries.end()) return nullptr;
    entry = it->second;
  }
  if (hot_x) *hot_x = entry.hot_x;
  if (hot_y) *hot_y = entry.hot_y;
  // Made outside the lock: a maker may itself load another resource.
  return entry.make ? entry.make() : nullptr;
}

[[noreturn]] void NotFound(const AnsiString& name) {
  throw EResNotFound("Resource " + name + " not found");
}

}  // namespace

void RegisterCursorResource(const AnsiString& name, TGraphicMaker make, int hot_x, int hot_y) {
  Put(TResourceType::cursor, name, {std::move(make), hot_x, hot_y});
}

void RegisterBitmapResource(const AnsiString& name, std::function<std::unique_ptr<TBitmap>()> make) {
  Put(TResourceType::bitmap, name,
      {[make = std::move(make)]() -> std::unique_ptr<TGraphic> { return make ? make() : nullptr; }});
}

void RegisterPictureResource(const AnsiString& name, TGraphicMaker make) {
  Put(TResourceType::picture, name, {std::move(make)});
}

bool ResourceExists(TResourceType type, const AnsiString& name) {
  Table& t = Resources();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.entries.count({type, UpperCase(name)}) != 0;
}

TCursorImage LoadCursorImage(const AnsiString& name) {
  TCursorImage cursor;
  cursor.image = Make(TResourceType::cursor, name, &cursor.hot_x, &cursor.hot_y);
  if (!cursor.image || cursor.image->Empty()) NotFound(name);
  return cursor;
}

HCURSOR LoadCursor(void*, const AnsiString& name) {
  int hot_x = 0;
  int hot_y = 0;
  std::unique_ptr<TGraphic> image = Make(TResourceType::cursor, name, &hot_x, &hot_y);
  if (!image || image->Empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return CreateCursorFromGraphic(image.get(), hot_x, hot_y);
}

std::unique_ptr<TBitmap> LoadBitmapResource(const AnsiString& name) {
  std::unique_ptr<TGraphic> g = Make(TResourceType::bitmap, name);
  auto* bmp = dynamic_cast<TBitmap*>(g.get());
  if (!bmp) NotFound(name);
  g.release();
  return std::unique_ptr<TBitmap>(bmp);
}

std::unique_ptr<TPicture> LoadPictureResource(const AnsiString& name) {
  std::unique_ptr<TGraphic> g = Make(TResourceType::picture, name);
  if (!g) NotFound(name);
  auto pic = std::make_unique<TPicture>();
  pic->SetGraphic(g.get());
  return pic;
}
