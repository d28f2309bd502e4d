// Headless runs of the probe program: key scripts, snapshots, the end of
// the keys, and child programs sharing the display and the script.
#include <gtest/gtest.h>

#include "tests/support/headless.h"

namespace {

TEST(HeadlessRun, KeysReachTheProgramAndSnapshotsShowTheScreen) {
  const HeadlessResult r = run_headless(PROBE_PATH, {}, "a<UP><SNAP>q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 1u);
  EXPECT_EQ(r.snapshots[0].rows[0].substr(0, 19), "parent: 61 00 48   ");
}

}  // namespace
