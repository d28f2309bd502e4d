// Linked into every test program: the build's folders as environment
// variables (unless already set), so tests and the programs they start find
// build/bin, the sources and the demo installation.
#include <cstdlib>

namespace {
struct TestEnvironment {
  TestEnvironment() {
    setenv("VOK_BIN", VOK_TEST_BIN, 0);
    setenv("VOK_SOURCE", VOK_TEST_SOURCE, 0);
    setenv("VOK_DEMO", VOK_TEST_DEMO, 0);
  }
} test_environment;
}  // namespace
