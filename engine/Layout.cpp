/*
 * Lays out the active children of a layout group in a line or a grid. Both Arrange paths collect
 * those children, measure the block they form, use the group's alignment to share out the space
 * left inside the padding, and hand each child a top-left corner through Place. Inactive children
 * take no room and are not moved.
 */
#include "engine/GameObject.h"
#include "engine/Widgets.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// 0, 0.5 or 1 along each axis for an anchor.
Vector2 AlignFactor(TextAnchor a) {
  // Relies on the anchors being numbered row by row, three to a row: value 5 gives row 1, column
  // 2, hence {1, 0.5}.
  const int i = static_cast<int>(a), row = i / 3, column = i % 3;
  return {static_cast<float>(column) * 0.5f, static_cast<float>(row) * 0.5f};
}

std::vector<GameObject*> ActiveChildren(GameObject* o) {
  std::vector<GameObject*> out;
  for (auto& ch : o->children())
    if (ch->activeSelf()) out.push_back(ch.get());
  return out;
}

// Places a child by its top-left corner in the parent's rectangle, keeping its size.
void Place(GameObject* ch, Vector2 topLeft, Vector2 size) {
  RectTransform& r = ch->rect;
  r.SetAnchors({0, 0}, {0, 0});
  r.SetSizeDelta(size);
  Vector2 s = r.localScale();
  // The child's pivot sits where its (scaled) box begins plus the pivot's share of the box.
  r.SetAnchoredPosition(topLeft + Vector2{size.x * std::abs(s.x), size.y * std::abs(s.y)} * r.pivot());
}

Vector2 Scaled(GameObject* ch) {
  // Absolute scale, so a child mirrored by a negative scale takes the same room as an unmirrored
  // one.
  Vector2 s = ch->Size(), k = ch->rect.localScale();
  return {s.x * std::abs(k.x), s.y * std::abs(k.y)};
}

// Stacks the active children along one axis (y when vertical), aligned across it.
void ArrangeLine(LayoutGroup& g, bool vertical) {
  GameObject* o = g.gameObject();
  auto kids = ActiveChildren(o);
  const Vector2 pad{g.paddingLeft, g.paddingTop};
  Vector2 area = o->Size() - Vector2{g.paddingLeft + g.paddingRight, g.paddingTop + g.paddingBottom};
  std::vector<Vector2> sizes;
  float total = 0;
  for (GameObject* ch : kids) {
    // The unscaled size goes back to Place, which applies the scale itself; only the space taken
    // along the line uses scaled sizes.
    sizes.push_back(ch->Size());
    Vector2 sc = Scaled(ch);
    total += vertical ? sc.y : sc.x;
  }
  // The guard matters because size() is unsigned: with no children, size() - 1 would wrap to a
  // huge number.
  if (!kids.empty()) total += g.spacing * static_cast<float>(kids.size() - 1);
  Vector2 f = AlignFactor(g.childAlignment);
  // With 100 units of area, children totalling 60 and a factor of 0.5, the line starts 20 past the
  // padding. If the children overflow, the difference is negative and a centred line sticks out
  // equally on both sides.
  float pos = vertical ? pad.y + (area.y - total) * f.y : pad.x + (area.x - total) * f.x;
  for (size_t i = 0; i < kids.size(); ++i) {
    Vector2 sc = Scaled(kids[i]);
    Vector2 topLeft =
        vertical ? Vector2{pad.x + (area.x - sc.x) * f.x, pos} : Vector2{pos, pad.y + (area.y - sc.y) * f.y};
    Place(kids[i], topLeft, sizes[i]);
    pos += (vertical ? sc.y : sc.x) + g.spacing;
  }
}

} // namespace

void VerticalLayoutGroup::Arrange() { ArrangeLine(*this, true); }

void HorizontalLayoutGroup::Arrange() { ArrangeLine(*this, false); }

void GridLayoutGroup::Arrange() {
  GameObject* o = gameObject();
  auto kids = ActiveChildren(o);
  Vector2 area = o->Size() - Vector2{paddingLeft + paddingRight, paddingTop + paddingBottom};
  int cols = constraintCount;
  if (cols <= 0) {
    float step = cellSize.x + cellSpacing.x;
    // The last column needs no gap after it, so one gap is added to the width first: width 320,
    // cells of 100 and gaps of 10 give 330 / 110 = 3 columns.
    cols = step > 0 ? static_cast<int>(std::floor((area.x + cellSpacing.x) / step)) : 1;
  }
  cols = std::max(1, cols);
  int n = static_cast<int>(kids.size());
  // With fewer children than columns, only the filled columns count, so a short single row is
  // still aligned as a block.
  int usedCols = std::min(cols, std::max(1, n));
  // Rounds up: 7 children in 3 columns give 9 / 3 = 3 rows.
  int rows = (n + cols - 1) / cols;
  Vector2 block{usedCols * cellSize.x + (usedCols - 1) * cellSpacing.x,
                rows * cellSize.y + std::max(0, rows - 1) * cellSpacing.y};
  Vector2 f = AlignFactor(childAlignment);
  Vector2 origin{paddingLeft + (area.x - block.x) * f.x, paddingTop + (area.y - block.y) * f.y};
  for (int i = 0; i < n; ++i) {
    int c = i % cols, r = i / cols;
    Place(kids[i], origin + Vector2{c * (cellSize.x + cellSpacing.x), r * (cellSize.y + cellSpacing.y)}, cellSize);
  }
}

} // namespace engine
