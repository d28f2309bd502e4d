// Today's parcels at a glance: the today table as a list, one line per
// parcel in record order, with the day's totals over the active parcels and
// per carrier.  The list is read from the table as it is on disk when it
// opens (parcels other desks stored included); the screen moves through it
// one key at a time, and Enter makes the parcel under the bar the current
// record, as Find does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parcels/records.h"

// One line of the list: what the screen shows of a parcel.
struct TodayParcel {
  uint32_t record = 0;
  bool void_parcel = false;
  bool printed = false;  // one of its labels was printed (printed_labels)
  char invoice[14] = {};
  char name[31] = {};
  char zip[11] = {};
  char carrier[4] = {};
  char zone[5] = {};
  long weight = 0;       // WEIGHT, the billable pounds
  double charges = 0;    // T_CHARGES
  double cost = 0;       // T_COST
  double cod = 0;        // COD_AMOUNT
};

// Totals over active parcels.  `carrier` is empty for the whole day.
struct ParcelTotals {
  std::string carrier;
  long parcels = 0;
  long weight = 0;
  double charges = 0, costs = 0;
  long cod_parcels = 0;  // parcels with a COD amount above 0
  double cod_sum = 0;
  void add(const TodayParcel& p);
};

struct TodayList {
  std::vector<TodayParcel> parcels;    // every record, void ones included
  ParcelTotals day;                    // the active parcels
  std::vector<ParcelTotals> carriers;  // the active parcels of each carrier, by code
};

// Reads the today table `table` into a list.  0, or the file layer's result
// when the table cannot be opened or read (the list is then empty).
int read_today_list(const char* table, TodayList* list);

// The bar's place in a list of `count` lines of which `rows` are shown: the
// line under the bar and the first line shown.  list_key takes one key (a
// byte, or kFieldExtended plus the scan code) and moves the bar.
struct ListCursor {
  long count = 0;
  int rows = 1;
  long line = 0;
  long top = 0;
};
enum class ListAction {
  moved,    // the bar moved (or the key moves nothing): draw again
  refused,  // a key that moves nothing here: beep
  chosen,   // Enter on a line
  left,     // Escape
  help,     // F1
};
ListAction list_key(ListCursor& cursor, int key);

// The list screen of the today table `table`.  Enter on a parcel reads it
// into `image` (kRecordImageSize bytes) and makes it the current record of
// `position`, and the result is 1; Escape leaves with 0, and so does a table
// that cannot be opened ("Unable To Open Data").  The list is drawn in
// `colour`, the record screens' colour.
int today_list_screen(const char* table, uint8_t colour, RecordPosition& position, char* image);
