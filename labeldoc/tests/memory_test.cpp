// Running out of memory while a label is read: the allocator of this test
// program can be told to fail the n-th allocation from now on.
//
// The replacement allocator takes its memory from malloc, which the
// compiler cannot see when it pairs new with delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "labeldoc/editor_view.h"
#include "labeldoc/label_file.h"
#include "labeldoc/tests/test_util.h"

namespace {
thread_local long g_fail_countdown = 0;  // 0: never fail
}

void* operator new(std::size_t size) {
  if (g_fail_countdown > 0 && --g_fail_countdown == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

ByteVec LabelWithOneElementOfEachKind() {
  TLabelDocument d;
  auto m = std::make_unique<Mok>();
  m->field_id = 7;
  d.elements.push_back(std::move(m));
  d.elements.push_back(std::make_unique<TextStatic>());
  d.elements.push_back(std::make_unique<Line>());
  auto img = std::make_unique<Image>();
  const ByteVec bmp = MakeBmp(4, 4, 8, 256, 0);
  img->SetPicture(labelfile::Dib::FromBmp(bmp.data(), bmp.size()));
  d.elements.push_back(std::move(img));
  return Serialise(d);
}

}  // namespace

// Failing each allocation of a read in turn: an element that cannot be made
// is error 4, a picture block that cannot be had makes its record unreadable
// (error 1), and the document is never half replaced.
TEST(LabelFileMemory, EveryFailedAllocationIsReported) {
  const ByteVec bytes = LabelWithOneElementOfEachKind();
  // The editor's view (zoom and field catalogue) exists before any label
  // is read; the reader computes frames with it.
  EditorView view(96);
  SetCurrentView(&view);
  bool saw_memory = false, saw_read = false;
  for (long n = 1; n < 200; ++n) {
    TLabelDocument d;
    d.label_width = 11;
    std::FILE* f = MemFile(bytes);
    g_fail_countdown = n;
    const TLabelFileError r = ReadLabel(f, d);
    const bool never_failed = g_fail_countdown > 0;
    g_fail_countdown = 0;
    std::fclose(f);
    if (never_failed) {
      EXPECT_EQ(r, TLabelFileError::None);
      EXPECT_EQ(d.elements.size(), 4u);
      break;
    }
    ASSERT_TRUE(r == TLabelFileError::Memory || r == TLabelFileError::Read) << n;
    saw_memory |= r == TLabelFileError::Memory;
    saw_read |= r == TLabelFileError::Read;
    EXPECT_EQ(d.label_width, 11);
    EXPECT_TRUE(d.elements.empty());
  }
  EXPECT_TRUE(saw_memory);
  EXPECT_TRUE(saw_read);
  SetCurrentView(nullptr);
}
