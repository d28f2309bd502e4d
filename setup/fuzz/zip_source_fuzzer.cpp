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
  std::FILE* f = std::fopen("VOKZC.TBL", "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  build_zip_carrier_table("VOK", "UPS", nullptr);
  return 0;
}
