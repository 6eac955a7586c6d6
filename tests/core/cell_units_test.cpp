// A cell's unit list keeps a lone entry inside the cell and more on the
// heap, in blocks that grow; across those boundaries, and through copies,
// moves and clears, it must hold exactly what a vector would, null entries
// too. A noted pointer must note every way it
// can come to point at something, and read like a plain pointer.
#include "core/cell_units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

struct Thing {
  int id = 0;
};

std::vector<Thing*> Items(const Small_Pointer_List<Thing>& list) {
  return std::vector<Thing*>(list.begin(), list.end());
}

TEST(Cell_Units, HoldsWhatAVectorHoldsOnBothSidesOfTheInlineSlot) {
  Thing things[9];
  for (int count : {0, 1, 2, 4, 5, 8, 9}) {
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

// A null entry cannot stand alone in the cell's word, where it would read as
// an empty list; wherever it comes, the list must still count and keep it.
TEST(Cell_Units, KeepsNullEntriesWhereverTheyCome) {
  Thing a, b;
  const std::vector<std::vector<Thing*>> cases = {
      {nullptr}, {nullptr, &a}, {&a, nullptr}, {nullptr, nullptr}, {&a, nullptr, &b, nullptr, &a}};
  for (const std::vector<Thing*>& want : cases) {
    SCOPED_TRACE(want.size());
    Small_Pointer_List<Thing> list;
    for (Thing* t : want) list.push_back(t);
    EXPECT_EQ(Items(list), want);
    // The rebuild's own writes, over what the list held, give the same.
    list.Own_Clear();
    EXPECT_TRUE(list.empty());
    for (Thing* t : want) list.Own_Push(t);
    EXPECT_EQ(Items(list), want);
    Small_Pointer_List<Thing> copy = list;
    EXPECT_EQ(Items(copy), want);
  }
}

// The addresses noted since `from`, oldest first.
std::vector<const void*> Noted_Since(uint64_t from) {
  std::vector<const void*> out;
  for (uint64_t i = from; i < Noted_Stores::Count(); ++i) out.push_back(Noted_Stores::At(i));
  return out;
}

struct Cell {
  int other = 0;
  Noted_Pointer<Thing> thing;
};

TEST(Noted_Pointer, EveryWayOfPointingAtSomethingIsNotedAtTheField) {
  static Thing a, b;
  struct Case {
    const char* name;
    // Does something to the cells and returns the field that must be noted
    // last (nullptr: nothing may be noted).
    std::function<const void*(std::vector<Cell>&)> act;
  };
  const Case cases[] = {
      {"assigned",
       [](std::vector<Cell>& c) -> const void* {
         c[1].thing = &a;
         return &c[1].thing;
       }},
      {"assigned null",
       [](std::vector<Cell>& c) -> const void* {
         c[1].thing = nullptr;
         return nullptr;
       }},
      {"copied from another field",
       [](std::vector<Cell>& c) -> const void* {
         c[2].thing = c[0].thing;
         return &c[2].thing;
       }},
      {"a cell copied over another",
       [](std::vector<Cell>& c) -> const void* {
         c[2] = c[0];
         return &c[2].thing;
       }},
      {"a cell moved over another",
       [](std::vector<Cell>& c) -> const void* {
         c[2] = std::move(c[0]);
         return &c[2].thing;
       }},
      {"swapped",
       [](std::vector<Cell>& c) -> const void* {
         c[1].thing = &b;
         std::swap(c[0], c[1]);
         return &c[1].thing;
       }},
      {"the cells moved to a larger buffer",
       [](std::vector<Cell>& c) -> const void* {
         c.reserve(c.capacity() * 4 + 16);
         return &c[0].thing;
       }},
      {"the cells copied",
       [](std::vector<Cell>& c) -> const void* {
         static std::vector<Cell> copy;
         copy = c;
         return &copy[0].thing;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<Cell> cells(3);
    cells[0].thing = &a;
    const uint64_t before = Noted_Stores::Count();
    const void* field = k.act(cells);
    const std::vector<const void*> noted = Noted_Since(before);
    if (!field) {
      EXPECT_TRUE(noted.empty());
    } else {
      ASSERT_FALSE(noted.empty());
      EXPECT_TRUE(std::find(noted.begin(), noted.end(), field) != noted.end());
    }
  }
}

TEST(Noted_Pointer, ReadsAndComparesLikeAPlainPointer) {
  Thing a{7}, b{8};
  Noted_Pointer<Thing> p;
  EXPECT_FALSE(p);
  EXPECT_EQ(p, nullptr);
  p = &a;
  Thing* plain = p;
  EXPECT_EQ(plain, &a);
  EXPECT_EQ(p->id, 7);
  EXPECT_EQ((*p).id, 7);
  EXPECT_TRUE(p == &a && p != &b);
  Thing* either = true ? p : &b;  // a conditional with a plain pointer
  EXPECT_EQ(either, &a);
  std::vector<Thing*> list = {&b, &a};
  EXPECT_EQ(std::find(list.begin(), list.end(), p), list.begin() + 1);
}

// The ring keeps the latest stores in order; a reader further behind than
// the ring holds can tell from the count alone.
TEST(Noted_Pointer, TheRingKeepsTheLatestStoresInOrder) {
  static Thing a;
  std::vector<Noted_Pointer<Thing>> fields(Noted_Stores::ring_size + 10);
  const uint64_t before = Noted_Stores::Count();
  for (auto& f : fields) f = &a;
  const uint64_t after = Noted_Stores::Count();
  ASSERT_EQ(after - before, fields.size());
  for (uint64_t i = after - Noted_Stores::ring_size; i < after; ++i)
    EXPECT_EQ(Noted_Stores::At(i), &fields[i - before]) << i;
}

}  // namespace
