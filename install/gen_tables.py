"""The regular tables of the demo installation, made from a few rules.

Each carrier gets a ZIP-to-zone table (every prefix 000-999, and the
Canadian letter prefixes for CAN), a zone table (zones 2 to 8 with their
residential "R", GroundTrac "T" and residential GroundTrac "RT" forms) and a
price table (every billable weight up to the zone's limit).  The history
and today parcels are rated from the same tables and from VOKCAR.csv and
UPSMCM.csv, so their charges and costs agree with what the program would
compute.  Everything is deterministic: the same sources give the same rows.

Rows are dicts of field name to the text to store.  Right-justified fields
(ZONE in the rating and parcel tables) carry their leading blanks.
"""

import csv
import datetime
import os

# ---------------------------------------------------------------- zones

# Zone of each US ZIP prefix as seen from the shipping desk in Allentown,
# PA: (first prefix, last prefix, zone).  The ranges cover 000-999.
US_ZONES = [
    (0, 5, 8),      # unassigned and Puerto Rico area
    (6, 9, 8),      # Puerto Rico, Virgin Islands
    (10, 69, 4),    # New England
    (70, 89, 3),    # New Jersey
    (90, 99, 8),    # military mail
    (100, 119, 3),  # New York City and Long Island
    (120, 149, 3),  # upstate New York
    (150, 169, 3),  # western Pennsylvania
    (170, 196, 2),  # eastern Pennsylvania
    (197, 199, 2),  # Delaware
    (200, 219, 3),  # Washington DC, Maryland
    (220, 268, 4),  # Virginia, West Virginia
    (269, 299, 5),  # the Carolinas
    (300, 319, 6),  # Georgia
    (320, 349, 7),  # Florida
    (350, 369, 6),  # Alabama
    (370, 385, 5),  # Tennessee
    (386, 399, 6),  # Mississippi
    (400, 427, 5),  # Kentucky
    (428, 459, 4),  # Ohio
    (460, 499, 5),  # Indiana, Michigan
    (500, 528, 6),  # Iowa
    (529, 567, 6),  # Wisconsin, Minnesota
    (568, 588, 7),  # the Dakotas
    (589, 599, 8),  # Montana
    (600, 629, 5),  # Illinois
    (630, 658, 6),  # Missouri
    (659, 693, 7),  # Kansas, Nebraska
    (694, 749, 7),  # Louisiana, Arkansas, Oklahoma
    (750, 799, 7),  # Texas
    (800, 816, 7),  # Colorado
    (817, 999, 8),  # the mountain and Pacific states
]

# First letters of the Canadian postal codes served by CAN and their zones
# from the CAN shipping point at the border in Ogdensburg, NY.
CANADA_ZONES = {
    "A": 7, "B": 6, "C": 6, "E": 5, "G": 4, "H": 3, "J": 3, "K": 2, "L": 3,
    "M": 3, "N": 4, "P": 5, "R": 6, "S": 7, "T": 8, "V": 8, "X": 8, "Y": 8,
}

FORMS = ["", "R", "T", "RT"]      # plain, residential, GroundTrac, both

# Per carrier: price of the first pound by zone, price of each further pound
# by zone (cents), the extra of each zone form (cents), and the zone rules.
CARRIERS = {
    "UPS": {
        "base": {2: 310, 3: 335, 4: 370, 5: 395, 6: 425, 7: 455, 8: 495},
        "per_lb": {2: 16, 3: 24, 4: 38, 5: 52, 6: 69, 7: 86, 8: 108},
        "form_extra": {"": 0, "R": 100, "T": 60, "RT": 160},
        "intrastate_zones": {2, 3},
        "max_intra": 50, "max_inter": 70, "max_value": 25000, "oversize": 30,
        # services a zone does not offer: (form or zone number) -> flags
        "no_dv": lambda z, f: f in ("T", "RT"),
        "no_ct": lambda z, f: False,
        "no_aod": lambda z, f: False,
        "no_cod": lambda z, f: f == "RT",
    },
    "RPS": {
        "base": {2: 295, 3: 320, 4: 355, 5: 385, 6: 410, 7: 440, 8: 480},
        "per_lb": {2: 15, 3: 22, 4: 35, 5: 50, 6: 66, 7: 83, 8: 104},
        "form_extra": {"": 0, "R": 95, "T": 55, "RT": 150},
        "intrastate_zones": {2, 3},
        "max_intra": 40, "max_inter": 50, "max_value": 5000, "oversize": 25,
        "no_dv": lambda z, f: False,
        "no_ct": lambda z, f: z >= 7,
        "no_aod": lambda z, f: f == "T",
        "no_cod": lambda z, f: z == 8,
    },
    "CAN": {
        "base": {2: 480, 3: 540, 4: 610, 5: 690, 6: 780, 7: 880, 8: 990},
        "per_lb": {2: 30, 3: 42, 4: 58, 5: 74, 6: 92, 7: 115, 8: 140},
        "form_extra": {"": 0, "R": 125, "T": 75, "RT": 200},
        # zone 2 holds upstate New York, the state of the CAN shipping point
        "intrastate_zones": {2},
        "max_intra": 50, "max_inter": 66, "max_value": 10000, "oversize": 20,
        "no_dv": lambda z, f: False,
        "no_ct": lambda z, f: z >= 7,
        "no_aod": lambda z, f: False,
        "no_cod": lambda z, f: True,
    },
}


def rjust4(zone):
    return zone.rjust(4)


def us_zone(prefix):
    for lo, hi, zone in US_ZONES:
        if lo <= prefix <= hi:
            return zone
    raise ValueError(f"no zone for prefix {prefix:03d}")


def carrier_us_zone(code, prefix):
    zone = us_zone(prefix)
    if code == "RPS" and 300 <= prefix <= 399:
        zone -= 1           # RPS runs its own hub in the south-east
    if code == "CAN":
        zone = 2 if 120 <= prefix <= 149 else min(8, zone + 1)
    return zone


def canada_prefixes():
    """The letter prefixes of CAN, in the order the VOKZC.TBL ranges give."""
    out = []
    for first in CANADA_ZONES:
        for digit in "0123456789":
            for third in "ABCDEFGHIJKLMNOPQRSTUVWXYZ":
                out.append(first + digit + third)
    return out


def zip_zone_rows(code):
    rows = [{"ZIP_PREFIX": f"{p:03d}", "ZONE": rjust4(str(carrier_us_zone(code, p)))}
            for p in range(1000)]
    if code == "CAN":
        rows += [{"ZIP_PREFIX": p, "ZONE": rjust4(str(CANADA_ZONES[p[0]]))}
                 for p in canada_prefixes()]
    return rows


def zone_rule(code, number, form):
    c = CARRIERS[code]
    intra = number in c["intrastate_zones"]
    return {
        "ZONE": rjust4(form + str(number)),
        "INTRASTATE": "Y" if intra else "N",
        "MAXINTRA": str(c["max_intra"] if intra else c["max_inter"]),
        "MAXINTER": str(c["max_inter"]),
        "MAXVALUE": str(c["max_value"]),
        "OVERSIZEWT": str(c["oversize"]),
        "DV_OK": "N" if c["no_dv"](number, form) else "Y",
        "CT_OK": "N" if c["no_ct"](number, form) else "Y",
        "AOD_OK": "N" if c["no_aod"](number, form) else "Y",
        "COD_OK": "N" if c["no_cod"](number, form) else "Y",
    }


def zone_rows(code):
    return [zone_rule(code, n, f) for f in FORMS for n in range(2, 9)]


def money(cents):
    return f"{cents // 100}.{cents % 100:02d}"


def price_cents(code, number, form, weight):
    """(price, intrastate price, cost, intrastate cost) in cents."""
    c = CARRIERS[code]
    price = c["base"][number] + c["per_lb"][number] * (weight - 1) + c["form_extra"][form]
    cost = price * 80 // 100
    if number in c["intrastate_zones"]:
        iprice = price * 92 // 100
        icost = iprice * 80 // 100
    else:
        iprice, icost = price, cost
    return price, iprice, cost, icost


def price_rows(code):
    c = CARRIERS[code]
    rows = []
    for form in FORMS:
        for number in range(2, 9):
            limit = max(c["max_inter"], c["max_intra"] if number in c["intrastate_zones"] else 0)
            for weight in range(1, limit + 1):
                p, ip, k, ik = price_cents(code, number, form, weight)
                rows.append({"ZONE": rjust4(form + str(number)), "WEIGHT": str(weight),
                             "PRICE": money(p), "IPRICE": money(ip),
                             "COST": money(k), "ICOST": money(ik)})
    return rows


# --------------------------------------------------------------- parcels

class Lcg:
    """A small fixed random sequence, the same with every Python."""

    def __init__(self, seed):
        self.x = seed

    def next(self):
        self.x = (self.x * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return self.x >> 33

    def below(self, n):
        return self.next() % n

    def chance(self, percent):
        return self.below(100) < percent

    def pick(self, seq):
        return seq[self.below(len(seq))]


FIRST = ["MARY", "JOHN", "LINDA", "ROBERT", "SUSAN", "JAMES", "KAREN", "DAVID",
         "NANCY", "PAUL", "HELEN", "MARK", "RUTH", "GEORGE", "CAROL", "FRANK",
         "JOAN", "PETER", "ALICE", "WALTER"]
LAST = ["ABBOTT", "BAKER", "CARLSON", "DEMPSEY", "EVANS", "FISCHER", "GRANT",
        "HOLT", "IVERSON", "JENKINS", "KOWALSKI", "LARSEN", "MORENO", "NOLAN",
        "OSTROWSKI", "PRICE", "QUINLAN", "RIVERA", "SCHULTZ", "TANAKA",
        "UNDERWOOD", "VOGEL", "WEBER", "YOUNG"]
FIRMS = ["BLUE RIDGE BINDERY", "CANAL STREET PRINTERS", "DRUMLIN DESIGN GROUP",
         "EASTGATE OFFICE SUPPLY", "FOXGLOVE STUDIO", "GRANITE STATE PRESS",
         "HARBORVIEW GALLERY", "INKWELL STATIONERY", "JETTY ROAD MARINE",
         "KESTREL BOOKS", "LANTERN HILL SCHOOL", "MILLRACE FRAMING",
         "NORTHWIND OUTFITTERS", "ORCHARD LANE CRAFTS", "PINE HOLLOW CAMP",
         "QUARRY ROAD ARCHIVES", "RIVERBEND LIBRARY", "SAWTOOTH SUPPLY",
         "TIMBERLINE SCHOOLS", "UPLAND ART CENTER"]
STREETS = ["MAIN STREET", "OAK AVENUE", "MAPLE DRIVE", "CHURCH ROAD",
           "MARKET STREET", "RIVER ROAD", "HIGHLAND AVENUE", "MILL LANE",
           "PARK PLACE", "WASHINGTON STREET", "FRANKLIN AVENUE", "SPRING STREET"]
# (city, state, ZIP) across the zones; PA places give intrastate parcels.
PLACES = [
    ("BETHLEHEM", "PA", "18015"), ("READING", "PA", "19601"),
    ("HARRISBURG", "PA", "17101"), ("PITTSBURGH", "PA", "15222"),
    ("ERIE", "PA", "16501"), ("LANCASTER", "PA", "17602"),
    ("WILMINGTON", "DE", "19801"), ("TRENTON", "NJ", "08608"),
    ("NEWARK", "NJ", "07102"), ("BROOKLYN", "NY", "11201"),
    ("ALBANY", "NY", "12207"), ("SYRACUSE", "NY", "13202"),
    ("HARTFORD", "CT", "06103"), ("WORCESTER", "MA", "01608"),
    ("PORTLAND", "ME", "04101"), ("BALTIMORE", "MD", "21201"),
    ("RICHMOND", "VA", "23219"), ("CHARLESTON", "WV", "25301"),
    ("RALEIGH", "NC", "27601"), ("COLUMBIA", "SC", "29201"),
    ("SAVANNAH", "GA", "31401"), ("ORLANDO", "FL", "32801"),
    ("MOBILE", "AL", "36602"), ("NASHVILLE", "TN", "37203"),
    ("JACKSON", "MS", "39201"), ("LEXINGTON", "KY", "40507"),
    ("COLUMBUS", "OH", "43215"), ("CLEVELAND", "OH", "44114"),
    ("INDIANAPOLIS", "IN", "46204"), ("DETROIT", "MI", "48226"),
    ("DES MOINES", "IA", "50309"), ("MILWAUKEE", "WI", "53202"),
    ("FARGO", "ND", "58102"), ("BILLINGS", "MT", "59101"),
    ("CHICAGO", "IL", "60601"), ("ST. LOUIS", "MO", "63101"),
    ("WICHITA", "KS", "67202"), ("OMAHA", "NE", "68102"),
    ("BATON ROUGE", "LA", "70801"), ("TULSA", "OK", "74103"),
    ("DALLAS", "TX", "75201"), ("DENVER", "CO", "80202"),
    ("BOISE", "ID", "83702"), ("SALT LAKE CITY", "UT", "84101"),
    ("PHOENIX", "AZ", "85004"), ("ALBUQUERQUE", "NM", "87102"),
    ("RENO", "NV", "89501"), ("SACRAMENTO", "CA", "95814"),
    ("SAN DIEGO", "CA", "92101"), ("PORTLAND", "OR", "97204"),
    ("SPOKANE", "WA", "99201"), ("TORONTO", "ON", "M5H 2N2"),
    ("MONTREAL", "QC", "H3B 1A7"), ("HALIFAX", "NS", "B3J 1S9"),
    ("WINNIPEG", "MB", "R3C 0V8"), ("VANCOUVER", "BC", "V6B 1A1"),
]
NOTES = ["", "", "", "", "", "*FRAGILE", "*THIS SIDE UP", "RUSH ORDER",
         "*KEEP DRY", "BACKORDER FILLED", "SAMPLES"]


def read_csv(path):
    with open(path, newline="", encoding="latin-1") as f:
        return list(csv.DictReader(f))


def zip_carrier(tbl_path, zip_code):
    """The carrier that VOKZC.TBL gives a ZIP's first three characters."""
    prefix = zip_code[:3].upper()
    for line in open(tbl_path, encoding="latin-1"):
        entry = line.strip()
        if entry.startswith("#"):
            break
        if len(entry) >= 11 and entry[3] == "-" and entry[7] == "=":
            lo, hi, car = entry[0:3], entry[4:7], entry[8:11]
            if lo.isdigit() != prefix.isdigit():
                continue
            if lo <= prefix <= hi:
                return car
    return None


def ups_tracker(package):
    """A UPS number of the demo's shipper account 4R7112, ground service 03:
    1Z, account, service, the 7-digit package number and the check digit
    (letters weigh A=2 ... I=0, J=1, ...; every second character twice)."""
    serial = f"4R711203{package % 10**7:07d}"
    total = 0
    for i, c in enumerate(serial):
        v = int(c) if c.isdigit() else (ord(c) - 63) % 10
        total += v * (1 if i % 2 == 0 else 2)
    return "1Z" + serial + str((10 - total % 10) % 10)


def shorten_rps(tracker):
    """A 12-digit RPS number becomes its last six digits and a check digit."""
    d = [int(c) if c.isdigit() else 0 for c in tracker[6:12]]
    doubled = [(x * 2 - 9) if x * 2 >= 10 else x * 2 for x in (d[1], d[3], d[5])]
    s = d[0] + d[2] + d[4] + sum(doubled)
    return tracker[6:12] + str((10 - s % 10) % 10)


def amount(cents):
    return money(cents) if cents >= 0 else "-" + money(-cents)


def to_cents(text):
    text = text.strip()
    if not text:
        return 0
    neg = text.startswith("-")
    whole, _, frac = text.lstrip("-").partition(".")
    cents = int(whole or "0") * 100 + int((frac + "00")[:2])
    return -cents if neg else cents


class Rater:
    """Charges and costs of a parcel, as parcel entry and saving work them out."""

    def __init__(self, source):
        tables = os.path.join(source, "tables")
        self.carriers = {r["SHIPPED"]: r for r in read_csv(os.path.join(tables, "VOKCAR.csv"))}
        self.modules = {}
        for code in self.carriers:
            path = os.path.join(tables, code + "MCM.csv")
            if os.path.exists(path):
                self.modules[code] = read_csv(path)[0]
        self.zz = {code: {r["ZIP_PREFIX"]: r["ZONE"].strip() for r in zip_zone_rows(code)}
                   for code in CARRIERS}
        self.zones = {code: {r["ZONE"].strip(): r for r in zone_rows(code)} for code in CARRIERS}

    def zone_for(self, code, zip_code, marker):
        zone = self.zz[code].get(zip_code[:3].upper())
        if zone is None:
            return None
        return marker + zone

    def rate(self, p, rnd, want):
        """Fills the charge and cost fields of parcel p (a dict); `want` says
        which services the desk asked for.  Returns False when the zone
        refuses the weight."""
        code = p["SHIPPED"]
        car = self.carriers[code]
        zone_rec = self.zones[code][p["ZONE"].strip()]
        number = int(p["ZONE"].strip().lstrip("RT"))
        form = p["ZONE"].strip()[:-1]
        intra = zone_rec["INTRASTATE"] == "Y" and p["STATE"] == car["SSTATE"]
        weight = int(p["WEIGHT"])
        limit = int(zone_rec["MAXINTRA"] if intra else zone_rec["MAXINTER"])
        if weight > limit:
            return False
        billed = weight
        if p["OVERSIZE"] == "Y" and weight < int(zone_rec["OVERSIZEWT"]):
            billed = int(zone_rec["OVERSIZEWT"])
        price, iprice, cost, icost = price_cents(code, number, form, billed)
        charges = iprice if intra else price
        cost = icost if intra else cost

        # carrier-module services: a carrier without a module, or with one
        # that offers nothing, leaves the parcel's service fields blank
        mod = self.modules.get(code)
        if mod:
            offered = [mod[f"SRV{n}_USED"] == "Y" for n in range(1, 5)]
            offered += [mod["CHRG_USED"] in ("Y", "C", "T"),
                        mod["FD1_USED"] == "Y", mod["FD2_USED"] == "Y"]
            if not any(offered):
                mod = None
        if mod:
            for n in range(1, 5):
                p[f"MCM_SERV{n}"] = "N"
            for n in range(1, 5):
                if mod[f"SRV{n}_USED"] == "Y" and n in want.get("services", ()):
                    p[f"MCM_SERV{n}"] = "Y"
                    charges += to_cents(mod[f"SRV{n}_CHRG"])
                    cost += to_cents(mod[f"SRV{n}_COST"])
            extra = want.get("handling", 0) if mod["CHRG_USED"] in ("Y", "C", "T") else 0
            p["MCM_CHARGE"] = money(extra)
            if mod["CHRG_USED"] in ("Y", "C"):
                charges += extra
            if mod["CHRG_USED"] in ("Y", "T"):
                cost += extra
            for k in (1, 2):
                if mod[f"FD{k}_USED"] == "Y":
                    size = int(mod[f"FD{k}_SIZE"])
                    p[f"MCM_FIELD{k}"] = want.get(f"field{k}", mod[f"FD{k}_DEF"])[:size]
        p["CHARGES"] = money(charges)

        # declared value: each started 100 dollars above the first 100
        value = want.get("value", 0) if zone_rec["DV_OK"] == "Y" else 0
        if zone_rec["DV_OK"] == "Y" and value == 0:
            value = int(car["VALUE"])
        p["VALUE"] = str(value)
        dv = 0
        if value > 100.01 and weight > 0:
            units = int((value - 100) / 100 + 0.99)
            dv = to_cents(car["DV_CHARGE"]) * units
        p["DV_CHARGE"] = money(dv)

        calltag = want.get("calltag") and zone_rec["CT_OK"] == "Y"
        p["CALLTAG"] = "Y" if calltag else "N"
        p["CT_CHARGE"] = car["CT_CHARGE"] if calltag else "0.00"
        aod = want.get("aod") and not calltag and zone_rec["AOD_OK"] == "Y"
        p["AOD"] = "Y" if aod else "N"
        p["AOD_CHARGE"] = car["AOD_CHARGE"] if aod else "0.00"
        cod = want.get("cod", 0) if (not calltag and zone_rec["COD_OK"] == "Y") else 0
        p["COD_AMOUNT"] = money(cod)
        p["COD_CHARGE"] = car["COD_CHARGE"] if cod > 0 else "0.00"
        if cod <= 0:
            p["COD_TYPE"] = ""

        total = (to_cents(p["CHARGES"]) + dv + to_cents(p["CT_CHARGE"])
                 + to_cents(p["AOD_CHARGE"]) + to_cents(p["COD_CHARGE"]))
        p["T_CHARGES"] = money(total)
        p["COST"] = money(cost)
        car_dv = to_cents(car["DV_CHARGE"])
        dv_cost = (dv * to_cents(car["DV_COST"]) // car_dv) if dv > 0 and car_dv else 0
        p["DV_COST"] = money(dv_cost)
        p["CT_COST"] = car["CT_COST"] if calltag else "0.00"
        p["AOD_COST"] = car["AOD_COST"] if aod else "0.00"
        p["COD_COST"] = car["COD_COST"] if cod > 0 else "0.00"
        p["T_COST"] = money(cost + dv_cost + to_cents(p["CT_COST"])
                            + to_cents(p["AOD_COST"]) + to_cents(p["COD_COST"]))
        return True


def business_days(first, last):
    day = first
    while day <= last:
        if day.weekday() < 5:
            yield day
        day += datetime.timedelta(days=1)


def consignee(rnd, customers):
    """A consignee: a stored customer, a business or a private person."""
    roll = rnd.below(100)
    if roll < 35:
        c = rnd.pick(customers)
        return dict(c), c["SHIPPED"], c["ZONE"].strip()
    city, state, zip_code = rnd.pick(PLACES)
    street = f"{1 + rnd.below(980)} {rnd.pick(STREETS)}"
    if roll < 65:
        name, line2 = rnd.pick(FIRMS), rnd.pick(["", "", "SHIPPING DEPT.", "ATTN: ORDERS"])
        marker = ""
    else:
        name, line2 = f"{rnd.pick(FIRST)} {rnd.pick(LAST)}", ""
        marker = "R"
    return ({"CUSTID": "", "DEPARTMENT": "", "NAME": name, "LINE_2": line2,
             "ADDRESS": street, "ADDRESS_2": "", "CITY": city, "STATE": state,
             "ZIP": zip_code, "SP_NOTE": rnd.pick(NOTES), "COD_TYPE": rnd.pick("ABCD")},
            "", marker)


def make_parcel(rnd, rater, tbl, customers, invoice, date, manifested):
    who, preferred, marker = consignee(rnd, customers)
    code = preferred or zip_carrier(tbl, who["ZIP"]) or "UPS"
    if rnd.chance(8) and code in ("UPS", "RPS"):
        marker = "T" if marker == "" else "RT"        # GroundTrac
    zone = rater.zone_for(code, who["ZIP"], marker)
    p = {k: who.get(k, "") for k in ("CUSTID", "DEPARTMENT", "NAME", "LINE_2", "ADDRESS",
                                     "ADDRESS_2", "CITY", "STATE", "ZIP", "SP_NOTE",
                                     "COD_TYPE")}
    p["INVOICE"] = invoice
    p["SHIPPED"] = code
    p["ZONE"] = rjust4(zone)
    actual = rnd.pick([0.4, 0.8, 1.5, 2.2, 3, 4.6, 5.5, 7, 8.3, 10, 12.1, 14, 18.5,
                       22, 26.4, 31, 38.7, 45])
    letter = rnd.chance(6)
    # A weight typed as L (a letter) is stored as 1.
    p["ACTUAL_WT"] = "1" if letter else f"{actual:g}"
    p["WEIGHT"] = "1" if letter else str(int(actual + 0.9999))
    p["OVERSIZE"] = "Y" if rnd.chance(5) and not letter else "N"
    want = {"value": rnd.pick([250, 400, 650, 1000, 1800]) if rnd.chance(18) else 0,
            "calltag": rnd.chance(4), "aod": rnd.chance(9),
            "cod": rnd.pick([2450, 8999, 12500, 31075, 48000, 56020]) if rnd.chance(16) else 0}
    if code == "UPS":
        want["services"] = [n for n, pct in ((1, 4), (2, 14)) if rnd.chance(pct)]
        want["handling"] = 250 if rnd.chance(10) else 0
        if rnd.chance(30):
            want["field1"] = f"PO-{10000 + rnd.below(89999)}"
    if not rater.rate(p, rnd, want):
        p["WEIGHT"], p["ACTUAL_WT"] = "20", "20"
        rater.rate(p, rnd, want)
    if code == "RPS":
        p["TRACKER"] = shorten_rps(f"{rnd.below(10**6):06d}{rnd.below(10**6):06d}")
    elif code == "UPS":
        # Two draws as before, so the rest of the demo stays as it was; the
        # history's packages lie far above the serials the account gives.
        p["TRACKER"] = ups_tracker(5000000 + (rnd.below(10**5) * 10**6 + rnd.below(10**6)) % 5000000)
    else:
        p["TRACKER"] = f"CB{rnd.below(10**5):05d}{rnd.below(10**5):05d}"
    if p["CALLTAG"] == "Y":
        p["COD_PRT"] = "N"
    else:
        p["COD_PRT"] = ("P" if manifested else "Y") if to_cents(p["COD_AMOUNT"]) > 0 else "N"
    done = "P" if manifested else "Y"
    p["STD_PRT"] = done
    p["CUSTOM_PRT"] = done if code == "RPS" else "N"
    p["OTHER_PRT"] = done if code == "CAN" else "N"
    if manifested:
        p["MANIF_DATE"] = date.strftime("%Y%m%d")
        p["MANIF_NUM"] = ""  # numbered with the day's other parcels
    else:
        p["MANIF_DATE"] = "19000101"
        p["MANIF_NUM"] = ""
    p["CT_RECEIVE"] = p["AOD_RECEIV"] = p["COD_PAID"] = "N"
    return p


def number_manifests(day, date):
    """The manifest numbers the day end gives a day's parcels: one manifest
    per carrier, in carrier-code order, numbered YYMMDD001, YYMMDD002 ..."""
    carriers = sorted({p["SHIPPED"] for p in day})
    for p in day:
        p["MANIF_NUM"] = f"{date.strftime('%y%m%d')}{carriers.index(p['SHIPPED']) + 1:03d}"


def parcels(source):
    """The history (manifested parcels, some void) and today's parcels."""
    rnd = Lcg(19860101)
    rater = Rater(source)
    tbl = os.path.join(source, "VOKZC.TBL")
    customers = read_csv(os.path.join(source, "tables", "VOKC.csv"))
    history = []
    used = set()
    for date in business_days(datetime.date(2026, 8, 3), datetime.date(2026, 12, 21)):
        first_of_day = len(history)
        count = 1 + rnd.below(5)
        for n in range(1, count + 1):
            invoice = f"{date.strftime('%y%m%d')}{n:05d}{rnd.below(60):02d}"
            p = make_parcel(rnd, rater, tbl, customers, invoice, date, True)
            age = (datetime.date(2026, 12, 21) - date).days
            # A few receipts have come back and been marked.
            if p["CALLTAG"] == "Y" and age > 10 and rnd.chance(50):
                p["CT_RECEIVE"] = "Y"
            if p["AOD"] == "Y" and age > 14 and rnd.chance(35):
                p["AOD_RECEIV"] = "Y"
            if to_cents(p["COD_AMOUNT"]) > 0 and age > 14 and rnd.chance(35):
                p["COD_PAID"] = "Y"
            p["*"] = "*" if rnd.chance(3) else ""
            history.append(p)
            # Now and then a shipment of several packages: SHIP4471?? on
            # entry gives SHIP447101, SHIP447102, ... with one consignee.
            if rnd.chance(4):
                base = f"SHIP{1000 + rnd.below(8999)}"
                if base in used:
                    continue
                used.add(base)
                p["INVOICE"] = base + "01"
                for k in range(2, 2 + 1 + rnd.below(2)):
                    q = dict(p)
                    q["INVOICE"] = f"{base}{k:02d}"
                    if p["SHIPPED"] == "UPS":
                        q["TRACKER"] = ups_tracker(int(p["TRACKER"][10:17]) + k - 1)
                    else:
                        q["TRACKER"] = p["TRACKER"][:-1] + str(k)
                    q["*"] = ""
                    history.append(q)
        number_manifests(history[first_of_day:], date)
    today = []
    for n in range(1, 7):
        invoice = f"261222{n:05d}{rnd.below(60):02d}"
        p = make_parcel(rnd, rater, tbl, customers, invoice, None, False)
        p["*"] = ""
        today.append(p)
    return history, today


def write_csv(path, fields, rows):
    with open(path, "w", newline="", encoding="latin-1") as f:
        w = csv.writer(f, lineterminator="\r\n")
        w.writerow(fields)
        for r in rows:
            w.writerow([r.get(k, "") for k in fields])
