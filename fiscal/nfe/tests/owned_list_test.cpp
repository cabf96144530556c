/*
 * Checks a list that owns its items and hands out references to them. New and Add append a default
 * item and return it for filling in, so an item's address must survive growth. Access by index is
 * checked on reading, replacing and deleting, and Assign makes independent copies.
 */
#include "fiscal/nfe/owned_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fiscal/base/core/exceptions.h"

namespace fiscal {
namespace {

using ::testing::ThrowsMessage;

struct Entry {
  std::string name;
  int number = 7;
};

OwnedList<Entry> listOf(std::initializer_list<const char*> names) {
  OwnedList<Entry> list;
  for (const char* name : names)
    list.New().name = name;
  return list;
}

TEST(OwnedList, NewAndAddAppendItemsWithTheirDefaults) {
  OwnedList<Entry> list;
  // Both references are kept while the list grows by another 100 items; storage that relocates its
  // items would leave them dangling.
  Entry& first = list.New();
  Entry& second = list.Add();
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(&list.Items(0), &first);
  EXPECT_EQ(&list.Items(1), &second);
  EXPECT_EQ(second.number, 7);
  EXPECT_EQ(second.name, "");

  first.name = "primeiro";
  for (int i = 0; i < 100; ++i)
    list.New();  // growing never moves an item
  EXPECT_EQ(&list.Items(0), &first);
  EXPECT_EQ(list.Items(0).name, "primeiro");
}

TEST(OwnedList, DeleteSetItemAndClear) {
  OwnedList<Entry> list = listOf({"a", "b", "c"});
  // Deleting index 1 closes the gap, so "c" moves from index 2 to 1.
  list.Delete(1);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0).name, "a");
  EXPECT_EQ(list.Items(1).name, "c");

  list.SetItem(0, Entry{"z", 1});
  EXPECT_EQ(list.Items(0).name, "z");
  EXPECT_EQ(list.Items(0).number, 1);
  EXPECT_EQ(list.Count(), 2);

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(OwnedList, IndexOutsideTheItemsRaisesTheListIndexError) {
  const struct {
    const char* name;
    int count;
    int index;
    const char* message;
  } cases[] = {
      {"empty list", 0, 0, "List index out of bounds (0)"},
      {"one past the end", 2, 2, "List index out of bounds (2)"},
      {"negative", 2, -1, "List index out of bounds (-1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedList<Entry> list;
    for (int i = 0; i < c.count; ++i)
      list.New();
    // The const view selects the const overload of Items, which must do the same bounds check.
    const OwnedList<Entry>& constList = list;
    EXPECT_THAT([&] { list.Items(c.index); }, ThrowsMessage<EListError>(c.message));
    EXPECT_THAT([&] { constList.Items(c.index); }, ThrowsMessage<EListError>(c.message));
    EXPECT_THAT([&] { list.SetItem(c.index, Entry{}); }, ThrowsMessage<EListError>(c.message));
    EXPECT_THAT([&] { list.Delete(c.index); }, ThrowsMessage<EListError>(c.message));
    // A rejected call must leave the list as it was.
    EXPECT_EQ(list.Count(), c.count);
  }
}

TEST(OwnedList, AssignReplacesTheItemsWithSeparateCopies) {
  OwnedList<Entry> target = listOf({"1", "2", "3", "4", "5"});
  {
    // The source dies with this block, so shared items would be dangling in the checks after it.
    const OwnedList<Entry> source = listOf({"a", "b"});
    target.Assign(source);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_NE(&target.Items(0), &source.Items(0));
  }
  EXPECT_EQ(target.Items(0).name, "a");
  EXPECT_EQ(target.Items(1).name, "b");

  // Assigning a list to itself must not clear the items before they are copied.
  target.Assign(target);
  EXPECT_EQ(target.Count(), 2);
  EXPECT_EQ(target.Items(1).name, "b");
}

}  // namespace
}  // namespace fiscal
