// Feeds arbitrary bytes to the ZIP-carrier table builder as VOKZC.TBL.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "setup/zip_carrier.h"

namespace {

std::string g_work_dir;

void remove_work_dir() {
  std::error_code ec;
  std::filesystem::remove_all(g_work_dir, ec);
}

// One working directory for the whole run (the builder works in the
// current directory), removed at the end.
void enter_work_dir() {
  if (!g_work_dir.empty()) return;
  char tmpl[] = "/tmp/vokzc_fuzz_XXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) std::abort();
  g_work_dir = tmpl;
  std::atexit(remove_work_dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enter_work_dir();
  std::FILE* f = std::fopen("VOKZC.TBL", "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  build_zip_carrier_table("VOK", "UPS", nullptr);
  return 0;
}
