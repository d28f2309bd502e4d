// Feeds arbitrary bytes to the ZIP-carrier table builder as VOKZC.TBL.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "setup/zip_carrier.h"
#include "tests/support/fuzz_work_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::enter_work_dir("vokzc_fuzz");
  if (!fuzz_support::write_input("VOKZC.TBL", data, size)) return 0;
  build_zip_carrier_table("VOK", "UPS", nullptr);
  return 0;
}
