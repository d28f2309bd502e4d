#include "setup/weight.h"

#include <bit>
#include <cstdint>

#include "dbase/number.h"

namespace {

// One step below the double nearest to 0.9999.
constexpr double kWeightRoundUp = std::bit_cast<double>(uint64_t{0x3FEFFF2E48E8A71D});
static_assert(kWeightRoundUp == 0.9998999999999999);

}  // namespace

int whole_weight(const char* text) {
  if (text == nullptr) return 0;
  // Digits and a point only: no exponent, no infinity.
  const double sum = read_number(text).value + kWeightRoundUp;
  if (!(sum >= 1.0)) return 0;
  // Texts of settings are short; anything that long is cut to what an int holds.
  if (sum >= 2147483647.0) return 2147483647;
  return static_cast<int>(sum);
}
