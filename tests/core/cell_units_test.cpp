// A cell's unit list keeps two entries inside the cell and the rest on the
// heap; across that boundary, and through copies, moves and clears, it must
// hold exactly what a vector would.
#include "core/cell_units.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct Thing {
  int id = 0;
};

std::vector<Thing*> Items(const Small_Pointer_List<Thing>& list) {
  return std::vector<Thing*>(list.begin(), list.end());
}

TEST(Cell_Units, HoldsWhatAVectorHoldsOnBothSidesOfTheInlineSlots) {
  Thing things[7];
  for (int count : {0, 1, 2, 3, 4, 7}) {
    SCOPED_TRACE(count);
    Small_Pointer_List<Thing> list;
    std::vector<Thing*> want;
    for (int i = 0; i < count; ++i) {
      list.push_back(&things[i]);
      want.push_back(&things[i]);
    }
    ASSERT_EQ(list.size(), want.size());
    EXPECT_EQ(list.empty(), count == 0);
    EXPECT_EQ(Items(list), want);
    for (int i = 0; i < count; ++i) EXPECT_EQ(list[i], want[i]);

    // A copy is independent of its source.
    Small_Pointer_List<Thing> copy = list;
    list.push_back(&things[0]);
    EXPECT_EQ(Items(copy), want);
    copy = list;
    want.push_back(&things[0]);
    EXPECT_EQ(Items(copy), want);

    // A move carries the entries, inline or on the heap, and empties the
    // source, which stays usable.
    Small_Pointer_List<Thing> moved = std::move(list);
    EXPECT_EQ(Items(moved), want);
    EXPECT_TRUE(list.empty());
    list.push_back(&things[1]);
    EXPECT_EQ(Items(list), std::vector<Thing*>{&things[1]});
    list = std::move(moved);
    EXPECT_EQ(Items(list), want);

    // Cleared and filled again, as the grid does every tick.
    list.clear();
    EXPECT_TRUE(list.empty());
    for (int i = count - 1; i >= 0; --i) list.push_back(&things[i]);
    std::vector<Thing*> reversed(want.rbegin() + 1, want.rend());
    EXPECT_EQ(Items(list), reversed);
  }
}

}  // namespace
