// The carrier-module services screen: up to four extra services, a free
// amount and two data fields of the parcel's carrier, described in record 1
// of the carrier's module table (code + MCM.DBF).  A carrier without the
// table has no extra services and no screen.
#pragma once

#include "dbase/dbase.h"

// Lets the operator choose the services, the amount and the data of a
// priced parcel (add_change 0 add, 1 change) and adds their charges to
// CHARGES.  Writes MCM_SERV1 to MCM_SERV4, MCM_CHARGE, CHARGES and the
// offered MCM_FIELD1 and MCM_FIELD2.
void enter_services(int add_change, int field_count, const FieldDescriptor* fields, char* image);

// Shows the services of a stored parcel and waits for Esc or F7.
void show_services(int field_count, const FieldDescriptor* fields, const char* image);
