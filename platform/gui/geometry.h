/*
 * Gives the drawing code small value types for points, sizes and rectangles, and free functions
 * that work on them through pointers. Measuring and testing sit in TRect's members, and the
 * pointer functions call those or write a new rectangle through their argument, so the rule for
 * what counts as empty lives in one place. Edges are not put in order: a rectangle whose Right is
 * below its Left keeps its numbers, has a negative width and counts as empty.
 */
#pragma once
// Points, sizes and rectangles as the drawing code uses them. A rectangle's
// right and bottom edges lie outside it: its width is Right - Left.
#include <algorithm>

struct TPoint {
  int x = 0;
  int y = 0;
  constexpr TPoint() = default;
  constexpr TPoint(int ax, int ay) : x(ax), y(ay) {}
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  constexpr TSize() = default;
  constexpr TSize(int w, int h) : cx(w), cy(h) {}
  friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  constexpr TRect() = default;
  constexpr TRect(int l, int t, int r, int b) : Left(l), Top(t), Right(r), Bottom(b) {}
  constexpr TRect(TPoint tl, TPoint br) : Left(tl.x), Top(tl.y), Right(br.x), Bottom(br.y) {}
  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr TPoint TopLeft() const { return {Left, Top}; }
  constexpr TPoint BottomRight() const { return {Right, Bottom}; }
  // A zero or negative extent in either direction is enough: (5,0,5,10) and (10,0,0,10) are both
  // empty.
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr bool Contains(TPoint p) const { return p.x >= Left && p.x < Right && p.y >= Top && p.y < Bottom; }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TPoint Point(int x, int y) { return {x, y}; }
constexpr TRect Rect(int l, int t, int r, int b) { return {l, t, r, b}; }
// Takes a width and height where Rect takes edges: Bounds(10, 20, 5, 5) is (10,20,15,25).
constexpr TRect Bounds(int l, int t, int w, int h) { return {l, t, l + w, t + h}; }

inline void SetRect(TRect* r, int l, int t, int rt, int b) { *r = TRect(l, t, rt, b); }
inline void SetRectEmpty(TRect* r) { *r = TRect(); }
inline void OffsetRect(TRect* r, int dx, int dy) {
  r->Left += dx; r->Right += dx; r->Top += dy; r->Bottom += dy;
}
// Moves both edges of a pair, so the width changes by 2 * dx. Negative amounts shrink and may turn
// the edges over: (0,0,4,4) by -3 gives (3,3,1,1), which is empty.
inline void InflateRect(TRect* r, int dx, int dy) {
  r->Left -= dx; r->Right += dx; r->Top -= dy; r->Bottom += dy;
}
inline bool IsRectEmpty(const TRect* r) { return r->IsEmpty(); }
inline bool PtInRect(const TRect* r, TPoint p) { return r->Contains(p); }
inline bool EqualRect(const TRect* a, const TRect* b) { return *a == *b; }
// The common part; an empty result is (0,0,0,0) and gives false.
inline bool IntersectRect(TRect* out, const TRect* a, const TRect* b) {
  // Worked out in a local first, so out may be a or b. Rectangles that only touch share nothing:
  // (0,0,10,10) and (10,0,20,10) meet in (10,0,10,10), which is empty.
  TRect r(std::max(a->Left, b->Left), std::max(a->Top, b->Top), std::min(a->Right, b->Right),
          std::min(a->Bottom, b->Bottom));
  if (r.IsEmpty()) r = TRect();
  *out = r;
  return !r.IsEmpty();
}
// The smallest rectangle holding both; empty inputs are ignored.
inline bool UnionRect(TRect* out, const TRect* a, const TRect* b) {
  // With both inputs empty the result is (0,0,0,0) and false.
  if (a->IsEmpty()) { *out = b->IsEmpty() ? TRect() : *b; return !out->IsEmpty(); }
  if (b->IsEmpty()) { *out = *a; return true; }
  *out = TRect(std::min(a->Left, b->Left), std::min(a->Top, b->Top), std::max(a->Right, b->Right),
               std::max(a->Bottom, b->Bottom));
  return true;
}
