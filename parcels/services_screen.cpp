// The carrier-module services screen, for entry and for viewing.
#include "parcels/services_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "parcels/display.h"
#include "platform/dos.h"
#include "platform/window_lib.h"
#include "rating/rating.h"
#include "rating/rating_text.h"
#include "screen/screen.h"

namespace {

constexpr int kRows = 10, kCols = 58, kTop = 13;
constexpr int kNameCol = 2, kValueCol = 14, kChargeCol = 49;
constexpr int kAmountRow = 6, kDataRow = 7;
// The carrier row: the carrier, the zone and the zone price.
constexpr int kCarrierRow = 1, kCarrierCol = 11, kZoneCol = 31;
// The view waits for its key in a one-place field here.
constexpr int kWaitRow = 8, kWaitCol = 55;
constexpr int kKeyF7 = 0xC1;

// What the module offers and what the parcel has chosen.
struct Services {
  ServicesRecord module;
  std::array<bool, 4> offered{};
  std::array<std::string, 4> names, choice;
  std::array<double, 4> charge{};
  std::string amount_kind;  // CHRG_USED: "Y", "C", "T" or "N"
  std::string amount_name;
  double amount = 0;
  std::array<bool, 2> data_offered{};
  std::array<std::string, 2> data_names, data;
  std::array<int, 2> data_width{};

  bool amount_offered() const { return amount_kind == "Y" || amount_kind == "C" || amount_kind == "T"; }
  bool amount_charged() const { return amount_kind == "Y" || amount_kind == "C"; }
  bool anything_offered() const {
    return std::count(offered.begin(), offered.end(), true) > 0 || amount_offered() ||
           data_offered[0] || data_offered[1];
  }
};

std::string mtext(const Services& s, const std::string& name, int width) {
  return record_text(s.module, name.c_str(), width);
}

// Reads the module's description; the parcel's own choices are filled in by
// the caller.
void describe(Services& s) {
  for (int n = 0; n < 4; ++n) {
    const std::string srv = "SRV" + std::to_string(n + 1);
    s.offered[n] = mtext(s, srv + "_USED", 1) == "Y";
    s.names[n] = mtext(s, srv + "_NAME", 10);
    s.charge[n] = record_number(s.module, (srv + "_CHRG").c_str());
  }
  s.amount_kind = mtext(s, "CHRG_USED", 1);
  s.amount_name = mtext(s, "CHRG_NAME", 10);
  for (int k = 0; k < 2; ++k) {
    const std::string fd = "FD" + std::to_string(k + 1);
    s.data_offered[k] = mtext(s, fd + "_USED", 1) == "Y";
    s.data_names[k] = mtext(s, fd + "_NAME", 10);
    const int width = static_cast<int>(record_number(s.module, (fd + "_SIZE").c_str()));
    s.data_width[k] = std::clamp(width, 1, 20);
  }
}

// Reads record 1 of the module table: 0 read, 1 no module table, 2 the
// table cannot be read.
int read_module(const std::string& code, Services& s) {
  const Lookup found = find_services(code.c_str(), &s.module);
  if (found == Lookup::not_found) return 1;
  if (found != Lookup::found) return 2;
  describe(s);
  return 0;
}

void put_at(Window* w, int row, int col, const std::string& text) {
  win_move(w, row, col);
  win_addstr(w, text.c_str());
}
void put_money(Window* w, int row, int col, const char* format, double amount) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, amount);
  put_at(w, row, col, buf);
}

// The double-line box with the carrier row and the basic rate.
void draw_frame(Window* w, const std::string& carrier, const std::string& zone) {
  for (int row = 0; row < kRows; ++row) {
    const bool edge = row == 0 || row == kRows - 1;
    win_move(w, row, 0);
    win_addch(w, row == 0 ? 0xC9 : row == kRows - 1 ? 0xC8 : 0xBA);
    for (int col = 1; col < kCols - 1; ++col) win_addch(w, edge ? 0xCD : ' ');
    win_addch(w, row == 0 ? 0xBB : row == kRows - 1 ? 0xBC : 0xBA);
  }
  put_at(w, kCarrierRow, kNameCol, "Carrier [   ]          Zone [    ]           $    0.00");
  put_at(w, kCarrierRow, kCarrierCol, carrier);
  put_at(w, kCarrierRow, kZoneCol, zone_key(zone.c_str()));
  put_at(w, kDataRow, 36, "Basic Rate $    0.00");
}

void show_choice(Window* w, const Services& s, int n) {
  put_at(w, n + 2, kValueCol, s.choice[n].empty() ? " " : s.choice[n].substr(0, 1));
  put_money(w, n + 2, kChargeCol, "%7.2f", s.choice[n] == "Y" ? s.charge[n] : 0.0);
}
void show_amount(Window* w, const Services& s) {
  put_money(w, kAmountRow, kValueCol, "%6.2f", s.amount);
  put_money(w, kAmountRow, kChargeCol, "%7.2f", s.amount_charged() ? s.amount : 0.0);
}
void show_data(Window* w, const Services& s, int k) {
  put_at(w, kDataRow + k, kValueCol, std::string(static_cast<size_t>(s.data_width[k]), ' '));
  put_at(w, kDataRow + k, kValueCol, s.data[k]);
}
void show_sum(Window* w, double sum) { put_money(w, kDataRow, kChargeCol, "%7.2f", sum); }

// The lines the module offers, with the parcel's choices.
void draw_lines(Window* w, const Services& s) {
  for (int n = 0; n < 4; ++n) {
    if (!s.offered[n]) continue;
    put_at(w, n + 2, kNameCol, s.names[n]);
    put_at(w, n + 2, kValueCol - 1, "[ ]");
    show_choice(w, s, n);
  }
  if (s.amount_offered()) {
    put_at(w, kAmountRow, kNameCol, s.amount_name);
    put_at(w, kAmountRow, kValueCol - 1, "[      ]");
    show_amount(w, s);
  }
  for (int k = 0; k < 2; ++k) {
    if (!s.data_offered[k]) continue;
    put_at(w, kDataRow + k, kNameCol, s.data_names[k]);
    put_at(w, kDataRow + k, kValueCol - 1, "[");
    put_at(w, kDataRow + k, kValueCol + s.data_width[k], "]");
    show_data(w, s, k);
  }
}

// The stops of the screen, in the order the operator walks them: the four
// services, the amount and the two data fields.
enum Stop { kService0 = 0, kAmount = 4, kData0 = 5, kData1 = 6, kFinish = 7 };

int last_service_before(const Services& s, int n) {
  for (int m = n - 1; m >= 0; --m)
    if (s.offered[m]) return m;
  return kFinish;
}

// What the parcel's fields hold: a choice or an amount that would make
// CHARGES or MCM_CHARGE too wide to store is refused where it is typed, so
// that nothing chosen goes unbilled.
struct FieldRoom {
  int field_count;
  const FieldDescriptor* fields;
  bool charges(double sum) const { return amount_fits(sum, "CHARGES", field_count, fields); }
  bool amount(double a) const { return amount_fits(a, "MCM_CHARGE", field_count, fields); }
};
constexpr const char* kChargesTooLarge = "Charges Too Large";
constexpr const char* kAmountTooLarge = "Amount Too Large";

// The screen as a form: a table of its stops and the hooks that keep the
// choices, the amount, the data and the sum (the new CHARGES).
struct ServicesForm {
  Window* w;
  Services& s;
  double& sum;
  FieldRoom room;
  FormField table[kFinish];
  FormState form;

  ServicesForm(Window* win, Services& services, double& charges, const FieldRoom& r)
      : w(win), s(services), sum(charges), room(r) {
    static constexpr const char* kServices[] = {"MCM_SERV1", "MCM_SERV2", "MCM_SERV3", "MCM_SERV4"};
    static constexpr const char* kData[] = {"MCM_FIELD1", "MCM_FIELD2"};
    for (int n = 0; n < 4; ++n) table[n] = {kServices[n], n + 2, kValueCol, 1, "Enter Y or N... F5=Jump", nullptr};
    table[kAmount] = {"MCM_CHARGE", kAmountRow, kValueCol, 6, "Enter amount... F5=Jump", nullptr};
    for (int k = 0; k < 2; ++k)
      table[kData0 + k] = {kData[k], kDataRow + k, kValueCol, s.data_width[k], "Enter data... F5=Jump", nullptr};
    form.fields = table;
    form.count = kFinish;
    form.value = [this](int stop) { return start(stop); };
    form.accept = [this](int stop, const std::string& text) { return accepted(stop, text); };
    form.key = [this](int stop, int key) { return keyed(stop, key); };
  }

  bool offered(int stop) const {
    if (stop < kAmount) return s.offered[stop];
    if (stop == kAmount) return s.amount_offered();
    return s.data_offered[stop - kData0];
  }
  // The first offered stop from `stop` on; kFormDone past the last.
  int forward(int stop) const {
    while (stop < kFinish && !offered(stop)) ++stop;
    return stop < kFinish ? stop : kFormDone;
  }

  // A stop is asked: a service's or the amount's charge comes off the sum
  // while it is asked.
  std::string start(int stop) {
    if (stop < kAmount) {
      if (s.choice[stop] == "Y") sum -= s.charge[stop];
      return s.choice[stop];
    }
    if (stop == kAmount) {
      if (s.amount_charged()) sum -= s.amount;
      return amount_text(s.amount);
    }
    return s.data[stop - kData0];
  }
  // The charge of a service or the amount back on the sum.
  void add_back(int stop) {
    if (stop < kAmount && s.choice[stop] == "Y") sum += s.charge[stop];
    if (stop == kAmount && s.amount_charged()) sum += s.amount;
  }
  void shown(int stop) {
    if (stop < kAmount) show_choice(w, s, stop);
    if (stop == kAmount) show_amount(w, s);
    show_sum(w, sum);
  }
  int back(int stop) const {
    if (stop < kAmount) {
      const int before = last_service_before(s, stop);
      return before == kFinish ? (stop == 0 ? stop : kFormDone) : before;
    }
    if (stop == kAmount) {
      const int before = last_service_before(s, 4);
      return before == kFinish ? kFormDone : before;
    }
    if (stop == kData1 && s.data_offered[0]) return kData0;
    if (s.amount_kind == "Y") return kAmount;
    const int before = last_service_before(s, 4);
    return before == kFinish ? kFormDone : before;
  }

  int accepted(int stop, const std::string& typed) {
    if (stop < kAmount) {
      const std::string answer = upper_text(typed);
      if (answer == "Y" && !room.charges(sum + s.charge[stop])) {
        message_box(kChargesTooLarge);
        add_back(stop);
        return kFormAgain;
      }
      if (answer != "Y" && answer != "N") {
        add_back(stop);
        return kFormAgain;
      }
      s.choice[stop] = answer;
    } else if (stop == kAmount) {
      const double typed_amount = number_value(typed);
      const char* refused = !room.amount(typed_amount)                                      ? kAmountTooLarge
                            : s.amount_charged() && !room.charges(sum + typed_amount) ? kChargesTooLarge
                                                                                       : nullptr;
      if (refused) {
        message_box(refused);
        add_back(stop);
        return kFormAgain;
      }
      s.amount = typed_amount;
    } else {
      s.data[stop - kData0] = typed;
      show_data(w, s, stop - kData0);
      return forward(stop + 1);
    }
    add_back(stop);
    shown(stop);
    return forward(stop + 1);
  }

  // Escape and F5 finish the screen, Back goes to the stop before; every
  // other key asks the stop again.
  int keyed(int stop, int key) {
    const bool finish = key == kKeyEscape || key == kKeyF5;
    if (stop >= kData0) {
      if (finish) return kFormDone;
      return key == kKeyBack ? back(stop) : kFormAgain;
    }
    add_back(stop);
    if (!finish && key != kKeyBack) return kFormAgain;
    shown(stop);
    return finish ? kFormDone : back(stop);
  }
};

// Walks the offered lines with the operator from the first; `sum` is the
// new CHARGES.
void walk(ServicesForm& f) {
  f.form.current = f.forward(kService0);
  if (f.form.current < 0) return;
  run_form(f.form, f.w, show_help_line, [](const char*) {});
}

std::string ptext(int count, const FieldDescriptor* fields, const char* image, const std::string& name,
                  int width) {
  return RecordView(count, fields, image).text(name, static_cast<size_t>(width));
}

}  // namespace

void enter_services(int add_change, int field_count, const FieldDescriptor* fields, char* image) {
  Services s;
  const std::string code = ptext(field_count, fields, image, "SHIPPED", 3);
  const std::string name = fixed_text(code.c_str(), 3) + "MCM.DBF";
  if (!dos_exists(name) || dos_readonly(name)) return;
  WindowPtr w(open_window(kRows, kCols, kTop, 0));
  if (!w) return;
  draw_frame(w.get(), code, ptext(field_count, fields, image, "ZONE", 4));
  if (read_module(code, s) != 0) {
    message_box("Cannot Open DBF");
    return;
  }
  for (int n = 0; n < 4; ++n) {
    s.choice[n] = ptext(field_count, fields, image, "MCM_SERV" + std::to_string(n + 1), 1);
    if (s.choice[n].empty()) s.choice[n] = mtext(s, "SRV" + std::to_string(n + 1) + "_DEF", 1);
  }
  s.amount = add_change == 0 ? record_number(s.module, "CHRG_DEF")
                             : RecordView(field_count, fields, image).number("MCM_CHARGE");
  for (int k = 0; k < 2; ++k) {
    const std::string own = ptext(field_count, fields, image, "MCM_FIELD" + std::to_string(k + 1), 20);
    s.data[k] = add_change == 0 && own.empty() ? mtext(s, "FD" + std::to_string(k + 1) + "_DEF", 20) : own;
    s.data[k] = s.data[k].substr(0, static_cast<size_t>(s.data_width[k]));
  }
  if (!s.anything_offered()) {
    refresh_window(w.get());
    return;
  }

  draw_lines(w.get(), s);
  double sum = RecordView(field_count, fields, image).number("CHARGES");
  put_money(w.get(), kCarrierRow, kChargeCol, "%7.2f", sum);
  for (int n = 0; n < 4; ++n)
    if (s.offered[n] && s.choice[n] == "Y") sum += s.charge[n];
  if (s.amount_charged()) sum += s.amount;
  show_sum(w.get(), sum);

  // Defaults or earlier choices can add up to more than CHARGES holds: the
  // screen is walked again until the sum can be stored.
  const FieldRoom room{field_count, fields};
  ServicesForm form(w.get(), s, sum, room);
  walk(form);
  while (!room.charges(sum) || (s.amount_offered() && !room.amount(s.amount))) {
    message_box(room.charges(sum) ? kAmountTooLarge : kChargesTooLarge);
    walk(form);
  }

  for (int n = 0; n < 4; ++n)
    put_field(("MCM_SERV" + std::to_string(n + 1)).c_str(), 'l', s.offered[n] ? s.choice[n].c_str() : "N",
              field_count, fields, image);
  put_field("MCM_CHARGE", 'l', s.amount_offered() ? amount_text(s.amount).c_str() : "0.00", field_count,
            fields, image);
  put_field("CHARGES", 'l', amount_text(sum).c_str(), field_count, fields, image);
  for (int k = 0; k < 2; ++k)
    if (s.data_offered[k])
      put_field(("MCM_FIELD" + std::to_string(k + 1)).c_str(), 'l', s.data[k].c_str(), field_count, fields,
                image);
}

void show_services(int field_count, const FieldDescriptor* fields, const char* image) {
  Services s;
  const std::string code = ptext(field_count, fields, image, "SHIPPED", 3);
  const int read = read_module(code, s);
  if (read == 1) return;
  if (read == 2) {
    message_box("Cannot Open DBF");
    return;
  }
  WindowPtr w(open_window(kRows, kCols, kTop, 0));
  if (!w) return;
  draw_frame(w.get(), code, ptext(field_count, fields, image, "ZONE", 4));
  for (int n = 0; n < 4; ++n) s.choice[n] = ptext(field_count, fields, image, "MCM_SERV" + std::to_string(n + 1), 1);
  s.amount = RecordView(field_count, fields, image).number("MCM_CHARGE");
  for (int k = 0; k < 2; ++k)
    s.data[k] = ptext(field_count, fields, image, "MCM_FIELD" + std::to_string(k + 1), 20)
                    .substr(0, static_cast<size_t>(s.data_width[k]));
  draw_lines(w.get(), s);

  // The stored CHARGES less what the services added is the zone price.
  double price = RecordView(field_count, fields, image).number("CHARGES");
  show_sum(w.get(), price);
  for (int n = 0; n < 4; ++n)
    if (s.offered[n] && s.choice[n] == "Y") price -= s.charge[n];
  if (s.amount_charged()) price -= s.amount;
  put_money(w.get(), kCarrierRow, kChargeCol, "%7.2f", price);

  show_help_line("Press F7 to continue...");
  for (;;) {
    win_move(w.get(), kWaitRow, kWaitCol);
    refresh_window(w.get());
    char buf[4];
    const int key = edit_field(1, 1, buf, "");
    if (key == kKeyEscape || key == kKeyF7) break;
  }
}
