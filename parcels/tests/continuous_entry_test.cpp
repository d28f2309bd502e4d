// The transitions of continuous entry, walked event by event.
#include <gtest/gtest.h>

#include <vector>

#include "parcels/records.h"

namespace {

using E = EntryEvent;

// Each row folds its events through next_entry, starting from Entry::none, and checks only the
// state after the last one. A wrong step in the middle shows only if it changes the end, so the
// weight path is cut at several lengths: start_weight and not_found stop at weight_add, and one
// more add_done leads back to weight_find.
TEST(ContinuousEntry, WalksOfEvents) {
  const struct {
    const char* what;
    std::vector<EntryEvent> events;
    Entry after;
  } cases[] = {
      {"a weight entry finds, changes, finds again", {E::start_weight, E::found, E::change_done}, Entry::weight_find},
      {"a weight entry adds what it did not find", {E::start_weight, E::not_found}, Entry::weight_add},
      {"and after the add finds again", {E::start_weight, E::not_found, E::add_done}, Entry::weight_find},
      {"a dropped add ends it", {E::start_weight, E::not_found, E::add_dropped}, Entry::none},
      {"leaving the find ends it", {E::start_weight, E::find_left}, Entry::none},
      {"a change stays a change until it is done", {E::start_weight, E::found, E::find_left}, Entry::weight_change},
      {"ZIP entry adds again after each add", {E::start_zip, E::add_done, E::add_done}, Entry::zip},
      {"a start while another entry runs is ignored", {E::start_regular, E::start_weight, E::start_zip}, Entry::regular},
      {"a dropped regular add ends it", {E::start_regular, E::add_dropped}, Entry::none},
      {"events of a weight entry do nothing to another", {E::start_zip, E::found, E::change_done, E::find_left},
       Entry::zip},
      {"end ends every entry", {E::start_weight, E::found, E::end}, Entry::none},
  };
  for (const auto& c : cases) {
    // The state starts afresh for each row, so no row depends on the one before it and rows can be
    // added or reordered freely.
    Entry state = Entry::none;
    for (EntryEvent e : c.events) state = next_entry(state, e);
    EXPECT_EQ(state, c.after) << c.what;
  }
}

}  // namespace
