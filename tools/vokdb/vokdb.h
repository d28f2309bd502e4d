// vokdb: the table tool over the project's file layer.  The commands are
// free functions so that tests can reach the parts without a process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbase/dbase.h"

// Parses a field list such as "NAME:C:30,AMOUNT:N:8:2,SHIPPED:D".  Returns
// the empty string and fills `fields`, or the reason the list is refused.
std::string parse_field_list(std::string_view text, std::vector<FieldDescriptor>& fields);

// Checks one CSV value for a field and writes it into the field's bytes at
// `dest` (width bytes).  Returns the empty string, or why it does not fit.
std::string store_value(const FieldDescriptor& field, std::string_view value, char* dest);

// The fast way of store_value for a plain number (blanks, digits, at most
// one point, no more decimals than the field keeps): writes the field as
// write_numeric_field would and gives true; false for anything else.
bool plain_number(std::string_view value, int width, int decimals, char* dest);

// Runs one command line (argv[0] is the program).  Messages go to stdout and
// stderr; the result is the exit code, 0 or 1.
int vokdb_main(int argc, char** argv);
