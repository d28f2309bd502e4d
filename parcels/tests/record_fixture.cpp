/*
 * Builds a table and its index files on disk from in-memory record images; the table is finished
 * and closed first, then each index is filled from the same images rather than read back.
 */
#include "parcels/tests/record_fixture.h"

#include <algorithm>

bool write_table(const std::string& dir, const char* table, const std::vector<TestRecord>& records,
                 std::span<const TestIndex> indexes, std::span<const uint32_t> voided) {
  if (records.empty()) return false;
  const std::string name = dir + "/" + table;
  const TestRecord& first = records.front();
  if (db_create(name.c_str(), first.count(), first.fields.data()) != 0) return false;
  TableHandle t;
  if (db_open(name.c_str(), &t) != 0) return false;
  bool ok = true;
  // Record numbers start at 1, so records[0] is record 1 here and in the index entries.
  for (size_t i = 0; i < records.size(); ++i)
    ok = ok && db_append(t, static_cast<uint32_t>(i + 1), records[i].image.data()) == 0;
  for (uint32_t r : voided) ok = ok && db_delete(t, r) == 0;
  ok = db_close(t) == 0 && ok;
  for (const TestIndex& ix : indexes) {
    const std::string file = dir + "/" + ix.file;
    if (ndx_create(file.c_str(), ix.field, ix.key_length, ix.type) != 0) return false;
    IndexHandle x;
    if (ndx_open(file.c_str(), &x) != 0) return false;
    // Voided records get index entries too.
    for (size_t i = 0; i < records.size(); ++i) {
      char key[kMaxKeyLength];
      const std::string value = records[i].get(ix.field);
      const bool numeric = ix.type != 'C';
      // A value that gives no key leaves its record out of this index without failing the call.
      if (make_field_key(value, ix.type, numeric, numeric ? 8 : ix.key_length, key) != 0) continue;
      ok = ok && ndx_add(x, key, static_cast<int32_t>(i + 1)) == 0;
    }
    ok = ndx_close(x) == 0 && ok;
  }
  return ok;
}
