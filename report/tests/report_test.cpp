// Report runs: script fixtures with the exact bytes they show and print.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dos.h"
#include "dbase/table_face.h"
#include "report_support.h"

namespace report_test {
namespace {

// The bytes that one line feed becomes on the way to the screen: NL, PRINT CHR 10 and a line feed
// inside a printed value each show as CR LF. Messages and TITLE text end in a bare "\n" instead,
// so expected strings mix the two on purpose.
const std::string CRLF = "\r\n";

// One script run and the complete screen it must give. The exit status has no field here because
// run_cases demands 0 for each row, also for scripts that end with an error message.
struct Case {
  const char* name;
  std::string script;
  // Record number handed to the run, counted from 1. SET DATA binds the table to this record, so 0
  // and numbers past the last record make that command fail.
  int32_t record;
  // Keys waiting for PAUSE and ASK. It is a std::string so that it can hold the NUL byte that
  // leads an extended key; such rows must build it with an explicit length.
  std::string keys;
  // Compared with the whole screen, so it has to include the closing kDone text and whichever
  // error text comes before it.
  std::string expected;
};

// Fixture for tests that need the parcel and carrier tables in place. Tests that must start
// without them, or that build their own, derive from ReportTest directly.
class ReportCases : public ReportTest {
 protected:
  // The tables are made once per test, not once per case. Cases in one run_cases list therefore
  // share them, and a case that stores into PARCEL.DBF changes what later cases read. In
  // VariablesAndArithmetic, for example, the row expecting SMITH must stay ahead of the row that
  // moves BOB into NAME of the same record.
  void SetUp() override {
    ReportTest::SetUp();
    make_parcels();
    make_carriers();
  }
  // Runs the rows in list order and goes on after a mismatch, since EXPECT does not leave the
  // function. One test run thus reports every bad row.
  void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // Puts the row's name into each failure message of this round; without it a failure would
      // point to the shared line below and not tell which script was at fault.
      SCOPED_TRACE(c.name);
      RunResult r = run_script(c.script, c.record, c.keys);
      // A script error is still a run that took place, so it ends with 0. Status 1 belongs to runs
      // that could not start, as StartUpFailures checks.
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.screen, c.expected);
    }
  }
};

// Two rules explain most rows. A word that does not complete the current command is handed back
// for dispatch: in "SET LENGTH 3 RUN NP", RUN finds NP instead of DOS, and NP then fills the
// 3-line page and starts page 2. And the search for a quoted string passes over other words, the
// end mark included, so "RUN DOS }" reaches the end of the text and ends with kBad.
TEST_F(ReportCases, DispatchAndReaders) {
  std::string nul_text = "PRINT TEXT \"a\" ";
  // Appended as a single char because a string literal added with += would stop at its first NUL
  // byte. The script thus goes on after the NUL, and the case can show that "b" is not printed.
  nul_text += '\0';
  nul_text += " PRINT TEXT \"b\" }";
  // Items hold 80 characters, and what follows is read as fresh script: after 80 x's the rest " NL
  // " runs as a command, hence the CRLF in the expected text. A string's reader stops on the
  // closing quote, so in "a"PRINT the next word is the quote joined to PRINT, which matches no
  // keyword. Text that runs out between commands gives kUnexpected; text that runs out inside a
  // command gives that command's message and kBad.
  run_cases({
      {"first word is the end mark", "} PRINT TEXT \"x\"", 1, "", kDone},
      {"no end mark", "PRINT TEXT \"hi\"", 1, "", "hi" + std::string(kUnexpected) + kDone},
      {"keywords in lower case", "print text \"a\" ; TEXT \"b\" }", 1, "", "ab" + std::string(kDone)},
      {"REM alone on its line", "REM\n}", 1, "", "\nBad REM Command!\n" + std::string(kBad) + kDone},
      {"star comment runs to the line end", "* PRINT TEXT \"x\"\n}", 1, "", kDone},
      {"star alone at the end", "*", 1, "", "\nBad * Command!\n" + std::string(kBad) + kDone},
      {"RUN hands its word to the later tests", "SET LENGTH 3 RUN NP PRINT PAGE }", 1, "",
       CRLF + CRLF + CRLF + "2" + kDone},
      {"PRINT hands a command word on", "PRINT NL }", 1, "", CRLF + kDone},
      {"SET hands a command word on", "SET NL }", 1, "", CRLF + kDone},
      {"closing quote glued to a keyword is skipped", "PRINT TEXT \"a\"PRINT TEXT \"b\" }", 1, "",
       "a" + std::string(kDone)},
      {"word cut after 80 characters", std::string(80, 'A') + "PRINT TEXT \"cut\" }", 1, "", "cut" + std::string(kDone)},
      {"string cut after 80 characters", "PRINT TEXT \"" + std::string(80, 'x') + " NL \" }", 1, "",
       std::string(80, 'x') + CRLF + kDone},
      {"line rest cut after 80 characters", "TITLE " + std::string(80, 't') + "NL\n}", 1, "",
       std::string(80, 't') + "\n" + CRLF + kDone},
      {"NUL byte ends the text", nul_text, 1, "", "a" + std::string(kUnexpected) + kDone},
      {"unclosed string", "PRINT TEXT \"abc", 1, "", "\nBad PRINT TEXT String!\n" + std::string(kBad) + kDone},
      {"RUN at the end", "RUN", 1, "", "\nBad RUN Command!\n" + std::string(kBad) + kDone},
      {"RUN DOS without a string", "RUN DOS }", 1, "", "\nBad RUN DOS string!\n" + std::string(kBad) + kDone},
      {"TITLE shows its text", "TITLE \t My Labels\n}", 1, "", "My Labels\n" + std::string(kDone)},
      {"TITLE without text", "TITLE\n}", 1, "", "Bad TITLE Command!\n" + std::string(kBad) + kDone},
      {"SET without a subcommand", "SET", 1, "", "\nBad SET Command!\n" + std::string(kBad) + kDone},
  });
}

// Layouts first drop the blanks around the value and then pad: "  AB" at width 6 gives "AB    "
// for LEFT, "    AB" for RIGHT and "AB" for TRIM. A wrong layout word or an unknown field shows a
// message and the script goes on, while an item missing at the end of the text ends the run with
// kBad.
TEST_F(ReportCases, PrintKindsAndLayouts) {
  // The centring rows agree with (width - length) / 2 + 1 blanks in integer division. For 10
  // characters, width 80 gives 35 + 1 = 36, width 8 gives -1 + 1 = 0, and width 9 gives 0 + 1 = 1
  // because -1 / 2 truncates to 0. PRINT CHR keeps the low byte of its number, so 266 is 10 and
  // shows as CR LF, and a negative SPACE count prints nothing.
  run_cases({
      {"variable layouts",
       "SET VARIABLE V C 10 0 STORE \"  AB\" IN VARIABLE V PRINT VARIABLE V 6 LEFT PRINT TEXT \"|\" "
       "PRINT VARIABLE V 6 RIGHT PRINT TEXT \"|\" PRINT VARIABLE V 6 TRIM }",
       1, "", "AB    |    AB|AB" + std::string(kDone)},
      {"date layout", "SET DATA TO PARCEL.DBF PRINT DATA MANIF_DATE 8 DATE }", 1, "", "07-04-88" + std::string(kDone)},
      {"blank date", "SET DATA TO PARCEL.DBF PRINT DATA MANIF_DATE 8 DATE }", 3, "", "        " + std::string(kDone)},
      {"field names and layouts are upper-cased", "set data to PARCEL.DBF print data name 8 left }", 1, "",
       "SMITH   " + std::string(kDone)},
      {"width cuts the value", "SET DATA TO PARCEL.DBF PRINT DATA NAME 3 TRIM }", 1, "", "SMI" + std::string(kDone)},
      {"reference note without its mark", "SET DATA TO PARCEL.DBF PRINT REF 10 TRIM }", 1, "", "FRAGILE" + std::string(kDone)},
      {"reference note right-aligned", "SET DATA TO PARCEL.DBF PRINT REF 10 RIGHT }", 1, "", "   FRAGILE" + std::string(kDone)},
      {"centred on width 80", "PRINT CENTER \"0123456789\" }", 1, "", std::string(36, ' ') + "0123456789" + kDone},
      {"centred text longer by 2", "SET WIDTH 8 PRINT CENTER \"0123456789\" }", 1, "", "0123456789" + std::string(kDone)},
      {"centred text longer by 1", "SET WIDTH 9 PRINT CENTER \"0123456789\" }", 1, "", " 0123456789" + std::string(kDone)},
      {"blanks, repeats and control bytes",
       "PRINT SPACE 3 PRINT REPEAT 3 \"ab\" PRINT SPACE -2 PRINT ESCAPE PRINT TAB PRINT BACKSPACE PRINT CHR 65 "
       "PRINT CHR 10 PRINT CHR 266 }",
       1, "", "   ababab\x1b\t\bA\r\n\r\n" + std::string(kDone)},
      {"page number", "SET PAGE 7 PRINT PAGE }", 1, "", "7" + std::string(kDone)},
      {"unknown layout goes on", "SET DATA TO PARCEL.DBF PRINT DATA NAME 5 MIDDLE PRINT TEXT \"x\" }", 1, "",
       "\nBad PRINT DATA Command!\nx" + std::string(kDone)},
      {"unknown field leaves the layout word to the dispatcher", "SET DATA TO PARCEL.DBF PRINT DATA NOPE 5 NL }", 1,
       "", "\nPRINT DATA not found!\n" + CRLF + kDone},
      {"variable without width", "PRINT VARIABLE V",
       1, "", "\nBad PRINT VARIABLE NAME WIDTH Command!\n" + std::string(kBad) + kDone},
      {"data without name", "PRINT DATA", 1, "", "\nBad PRINT DATA NAME Command!\n" + std::string(kBad) + kDone},
      {"variable without layout", "SET VARIABLE V C 4 0 PRINT VARIABLE V 4", 1, "",
       "\nBad PRINT VARIABLE Command!\n" + std::string(kBad) + kDone},
      {"PRINT at the end", "PRINT", 1, "", "\nBad PRINT Command!\n" + std::string(kBad) + kDone},
      {"reference note without a table", "PRINT REF 10 TRIM }", 1, "", "\nPRINT REF DATA not found!\n" + std::string(kDone)},
      {"reference with a bad layout", "SET DATA TO PARCEL.DBF PRINT REF 10 DATE }", 1, "",
       "\nBad PRINT REF Command!\n" + std::string(kDone)},
      {"repeat without string", "PRINT REPEAT 3 }", 1, "", "\nBad PRINT REPEAT Command!\n" + std::string(kBad) + kDone},
      {"chr without code", "PRINT CHR", 1, "", "\nBad PRINT CHR Command!\n" + std::string(kBad) + kDone},
  });
}

// "SET FIELDS ZPL" writes values (never literal text) with hex escapes for
// every byte a ZPL printer could read as a command or a control byte.
TEST_F(ReportCases, FieldFormForLabelPrinters) {
  // Ten bytes that mix plain letters with the ones needing care: caret, tilde, underscore,
  // backslash, two control bytes and one byte above 127. The variable is 12 wide, so the stored
  // value also carries two trailing blanks.
  const std::string hostile = "SET VARIABLE V C 12 0 STORE \"^XZ~J_\\\x01\n\xe9\" IN VARIABLE V ";
  // Width counts characters of the value, not of the escaped text. At width 3 the value is cut to
  // "^XZ" and then written as the five bytes _5EXZ; at width 12 with RIGHT the ten bytes get two
  // blanks in front before they are escaped. In this form a line feed becomes _0A and gains no
  // carriage return, unlike in the plain form. An unknown form word leaves the last valid form in
  // force.
  run_cases({
      {"plain by default", hostile + "PRINT VARIABLE V 12 TRIM }", 1, "", "^XZ~J_\\\x01\r\n\xe9" + std::string(kDone)},
      {"escaped values, literal text as it is",
       hostile + "SET FIELDS ZPL PRINT TEXT \"^FD\" PRINT VARIABLE V 12 TRIM PRINT TEXT \"^FS\" }", 1, "",
       "^FD_5EXZ_7EJ_5F_5C_01_0A_E9^FS" + std::string(kDone)},
      {"width and layout before the escapes", hostile + "SET FIELDS zpl PRINT VARIABLE V 3 RIGHT PRINT VARIABLE V 12 RIGHT }",
       1, "", "_5EXZ  _5EXZ_7EJ_5F_5C_01_0A_E9" + std::string(kDone)},
      {"data, reference note and date", "SET FIELDS ZPL SET DATA TO PARCEL.DBF PRINT DATA NAME 8 TRIM PRINT REF 10 TRIM "
       "PRINT DATA MANIF_DATE 8 DATE }", 1, "", "SMITHFRAGILE07-04-88" + std::string(kDone)},
      {"back to plain", hostile + "SET FIELDS ZPL SET FIELDS PLAIN PRINT VARIABLE V 3 TRIM }", 1, "",
       "^XZ" + std::string(kDone)},
      {"unknown form keeps the form", hostile + "SET FIELDS ZPL SET FIELDS HEX PRINT VARIABLE V 1 TRIM }", 1, "",
       "\nBad SET FIELDS Command!\n_5E" + std::string(kDone)},
      {"form word missing", "SET FIELDS", 1, "", "\nBad SET FIELDS Command!\n" + std::string(kBad) + kDone},
  });
}

// Escape means different things here: at PAUSE it ends the run, without kBad, while at ASK it is
// one of the ignored keys. An extended key arrives as two bytes, NUL and a code, and both must be
// taken together, or the code would be read as a typed character.
TEST_F(ReportCases, PauseAndAsk) {
  // Shared script that asks, stores the answer in A and prints it, so each expected text shows the
  // echo first and the stored value after it.
  const std::string ask =
      "SET VARIABLE A C 10 0 ASK \"Name?\" INTO THE VARIABLE CALLED A PRINT VARIABLE A 10 TRIM }";
  // Keys "\babc\bd\r" trace as follows: the first backspace meets an empty answer and echoes
  // nothing, abc is echoed, the next backspace wipes c with "\b \b", d follows, and Enter ends the
  // answer as "abd". In the row after it 123, the opening brace, is accepted and 124 is not;
  // Escape is dropped, and K goes with the NUL before it, which leaves "a{b".
  run_cases({
      {"pause waits for a key", "PAUSE \"Load labels\" PRINT TEXT \"x\" }", 1, "a", "\nLoad labels\nx" + std::string(kDone)},
      {"escape at a pause ends the run", "PAUSE \"Load labels\" PRINT TEXT \"x\" }", 1, "\x1b",
       "\nLoad labels\n" + std::string(kDone)},
      {"extended key at a pause", "PAUSE \"Load labels\" PRINT TEXT \"x\" }", 1, std::string("\0;", 2),
       "\nLoad labels\nx" + std::string(kDone)},
      {"pause without text", "PAUSE", 1, "", "\nBad PAUSE TEXT String!\n" + std::string(kBad) + kDone},
      {"answer with backspaces", ask, 1, "\babc\bd\r", "\nName?abc\b \bd\nabd" + std::string(kDone)},
      {"keys outside 32 to 123 are ignored", ask, 1, std::string("a{|\x1b\0Kb\r", 8),
       "\nName?a{b\na{b" + std::string(kDone)},
      {"answer into an undeclared variable", "ASK \"Q\" INTO THE VARIABLE CALLED NOPE }", 1, "x\r",
       "\nQx\n\nVARIABLE not saved!\n" + std::string(kBad) + kDone},
      {"ask without its words", "ASK \"Q\" INTO", 1, "\r", "\nQ\n\nBad ASK Command!\n" + std::string(kBad) + kDone},
  });
}

// A refused declaration leaves no variable behind, which the PRINT in the same script proves with
// its "not found" message. A MOVE from an undeclared name shows that message twice; both lines are
// part of the expected text.
TEST_F(ReportCases, VariablesAndArithmetic) {
  // SUBTRACT A FROM B computes B - A, so 10 from 4 gives -6. The sum 12.345 stored in a variable 3
  // wide keeps its first three characters, "12.". When an operand is text nothing is stored, so C
  // still prints its earlier 5.00. Names are cut to 10 characters both when declared and when
  // used: CONSIGNEE_NAME, CONSIGNEE_NAMES and CONSIGNEE_ all name the same variable, and BOB
  // appears three times.
  run_cases({
      {"width out of range declares nothing", "SET VARIABLE W C 254 0 PRINT VARIABLE W 5 TRIM }", 1, "",
       "\nVARIABLE WIDTH out of range!\n\nVARIABLE not found!\n" + std::string(kDone)},
      {"decimals out of range declare nothing", "SET VARIABLE W N 5 254 PRINT VARIABLE W 5 TRIM }", 1, "",
       "\nVARIABLE DECIMAL out of range!\n\nVARIABLE not found!\n" + std::string(kDone)},
      {"bad type declares nothing", "SET VARIABLE W X 5 0 PRINT VARIABLE W 5 TRIM }", 1, "",
       "\nVARIABLE TYPE Bad!\n\nVARIABLE not found!\n" + std::string(kDone)},
      {"declaration without decimals", "SET VARIABLE W N 5", 1, "",
       "\nBad SET VARIABLE DEC Command!\n" + std::string(kBad) + kDone},
      {"add into a number variable",
       "SET VARIABLE A N 6 2 SET VARIABLE B N 6 2 SET VARIABLE C N 8 2 STORE \"1.25\" IN VARIABLE A "
       "STORE \"2.5\" IN VARIABLE B ADD VARIABLE A TO VARIABLE B GIVING IN VARIABLE C PRINT VARIABLE C 8 LEFT }",
       1, "", "3.75    " + std::string(kDone)},
      {"subtract takes operand 1 from operand 2",
       "SET VARIABLE A N 6 0 SET VARIABLE B N 6 0 SET VARIABLE C N 8 0 STORE \"10\" IN VARIABLE A "
       "STORE \"4\" IN VARIABLE B SUBTRACT VARIABLE A FROM VARIABLE B GIVING IN VARIABLE C PRINT VARIABLE C 8 TRIM }",
       1, "", "-6" + std::string(kDone)},
      {"result has as many digits as the target is wide",
       "SET VARIABLE A N 8 3 SET VARIABLE B N 8 3 SET VARIABLE C C 3 0 STORE \"12.345\" IN VARIABLE A "
       "ADD VARIABLE A TO VARIABLE B GIVING IN VARIABLE C PRINT VARIABLE C 3 TRIM }",
       1, "", "12." + std::string(kDone)},
      {"text operand stores nothing",
       "SET VARIABLE A C 6 0 SET VARIABLE B N 6 2 SET VARIABLE C N 8 2 STORE \"5\" IN VARIABLE C "
       "ADD VARIABLE A TO VARIABLE B GIVING IN VARIABLE C PRINT VARIABLE C 8 TRIM }",
       1, "", "\nNot a number field!\n5.00" + std::string(kDone)},
      {"field operands", "SET VARIABLE C N 8 2 SET DATA TO PARCEL.DBF ADD DATA COD_AMOUNT AND DATA WEIGHT GIVING IN VARIABLE C "
       "PRINT VARIABLE C 8 TRIM }", 1, "", "15.50" + std::string(kDone)},
      {"unknown operand field", "SET VARIABLE C N 8 2 ADD DATA NOPE AND VARIABLE C GIVING IN VARIABLE C }", 1, "",
       "\nADD DATA not found!\n" + std::string(kDone)},
      {"unknown target field", "SET VARIABLE A N 4 0 ADD VARIABLE A TO VARIABLE A GIVING IN DATA NOPE }", 1, "",
       "\nSTORE DATA not found!\n\nDATA not stored!\n" + std::string(kDone)},
      {"subtract cut short", "SUBTRACT VARIABLE A FROM", 1, "",
       "\nVARIABLE not found!\n\nBad SUBTRACT Command!\n" + std::string(kBad) + kDone},
      {"target kind missing", "ADD VARIABLE A TO VARIABLE B GIVING IN", 1, "",
       "\nVARIABLE not found!\n\nVARIABLE not found!\n\nBad STORE Command!\n" + std::string(kBad) + kDone},
      {"store into data without a table", "STORE \"X\" IN DATA NAME }", 1, "", "\nDATA not stored!\n" + std::string(kDone)},
      {"store of an unknown kind", "STORE \"X\" IN FIELD NAME }", 1, "", "\nBad Data Type!\n" + std::string(kDone)},
      {"store without a name", "STORE \"X\" IN VARIABLE", 1, "",
       "\nBad STORE TEXT IN VARIABLE NAME Command!\n" + std::string(kBad) + kDone},
      {"number that does not fit a number variable", "SET VARIABLE N N 3 0 STORE \"ABC\" IN VARIABLE N }", 1, "",
       "\nVARIABLE not stored!\n" + std::string(kDone)},
      {"move of an undeclared variable",
       "SET DATA TO PARCEL.DBF MOVE VARIABLE NOPE TO DATA NAME PRINT DATA NAME 5 TRIM }", 1, "",
       "\nVARIABLE not found!\n\nVARIABLE not found!\nSMITH" + std::string(kDone)},
      {"a name longer than 10 characters is cut at every use",
       "SET VARIABLE CONSIGNEE_NAME C 10 0 STORE \"BOB\" IN VARIABLE CONSIGNEE_NAME PRINT VARIABLE CONSIGNEE_NAME 10 TRIM "
       "PRINT VARIABLE CONSIGNEE_ 10 TRIM SET DATA TO PARCEL.DBF MOVE VARIABLE CONSIGNEE_NAMES TO DATA NAME "
       "PRINT DATA NAME 5 TRIM }",
       1, "", "BOBBOBBOB" + std::string(kDone)},
      {"move to something other than data", "SET VARIABLE V C 3 0 MOVE VARIABLE V TO VARIABLE X }", 1, "",
       "\nBad Data Type!\n" + std::string(kDone)},
  });
}

// SET DATA and SET CARRIER both bind a record that PRINT DATA then reads, which is why SNUMBER can
// be printed after SET CARRIER, and why SET CARRIER is refused once a data table is set.
TEST_F(ReportCases, DataBinding) {
  // Declares the shipper variables except SZIP. The row that expects the SZIP message depends on
  // that gap; the row that loads a whole carrier adds SZIP itself.
  const std::string carrier_vars =
      "SET VARIABLE SNUMBER C 10 0 SET VARIABLE SNAME C 32 0 SET VARIABLE SADDRESS C 32 0 "
      "SET VARIABLE SCITY C 22 0 SET VARIABLE SSTATE C 2 0 ";
  // The carrier code is matched without regard to case but not cut to the key's length, so "ups"
  // is found and "UPSX" is not. ORGANIZE takes its field name as written, so "name" fails here
  // although PRINT DATA accepts it in lower case. SELECT FOR checks its field only when a table is
  // set: before SET DATA it passes silently, and after it an unknown field gives a message and the
  // run goes on.
  run_cases({
      {"record 0", "SET DATA TO PARCEL.DBF }", 0, "", "\nNo Data in File!\n" + std::string(kBad) + kDone},
      {"record past the end", "SET DATA TO PARCEL.DBF }", 4, "", "\nNo Data in File!\n" + std::string(kBad) + kDone},
      {"voided record is read like any other", "SET DATA TO PARCEL.DBF PRINT DATA NAME 5 TRIM }", 3, "",
       "BROWN" + std::string(kDone)},
      {"missing table", "SET DATA TO NOPE.DBF }", 1, "", "\nSET DATA not found!\n" + std::string(kBad) + kDone},
      {"table name missing", "SET DATA TO", 1, "", "\nBad SET DATA Command!\n" + std::string(kBad) + kDone},
      {"carrier into variables, lower-case code",
       carrier_vars + "SET VARIABLE SZIP C 10 0 SET CARRIER ups PRINT VARIABLE SNAME 32 TRIM PRINT TEXT \",\" "
                      "PRINT VARIABLE SZIP 10 TRIM PRINT TEXT \",\" PRINT DATA SNUMBER 10 TRIM }",
       1, "", "ACME TOOLS,62701,U123" + std::string(kDone)},
      {"carrier after data", "SET DATA TO PARCEL.DBF SET CARRIER UPS }", 1, "",
       "\nDATA SET...Cannot SET CARRIER!\n" + std::string(kBad) + kDone},
      {"unknown carrier", "SET CARRIER FDX }", 1, "", "\nCARRIER not found!\n" + std::string(kBad) + kDone},
      {"carrier code longer than the key", "SET CARRIER UPSX }", 1, "", "\nCARRIER not found!\n" + std::string(kBad) + kDone},
      {"carrier variable not declared", carrier_vars + "SET CARRIER RPS PRINT TEXT \"x\" }", 1, "",
       "\nSZIP variable not stored!\n" + std::string(kBad) + kDone},
      {"index before data", "SET INDEX TO X.NDX }", 1, "", "\nData File Not SET!\n" + std::string(kBad) + kDone},
      {"missing index", "SET DATA TO PARCEL.DBF SET INDEX TO NOPE.NDX }", 1, "",
       "\nINDEX not found!\n" + std::string(kBad) + kDone},
      {"organize on a lower-case field name",
       "SET DATA TO PARCEL.DBF ORGANIZE ON DATA name TO TMP.NDX PRINT TEXT \"x\" }", 1, "",
       "\nINDEX DATA not found!\nx" + std::string(kDone)},
      {"organize before data", "ORGANIZE ON DATA NAME TO T.NDX }", 1, "", "\nNo DATA to INDEX!\n" + std::string(kBad) + kDone},
      {"select for before data is accepted", "SELECT FOR DATA ZIP = \"02134\" PRINT TEXT \"x\" }", 1, "",
       "x" + std::string(kDone)},
      {"select for an unknown field", "SET DATA TO PARCEL.DBF SELECT FOR DATA NOPE = \"1\" }", 1, "",
       "\nSELECT DATA not stored!\n" + std::string(kDone)},
      {"select range and off", "SET DATA TO PARCEL.DBF SELECT RANGE DATA ZIP FROM \"0\" TO \"9\" SELECT OFF }", 1, "",
       kDone},
      {"select range without its high value", "SET DATA TO PARCEL.DBF SELECT RANGE DATA ZIP FROM \"0\" TO }", 1, "",
       "\nBad SELECT RANGE TEXT String!\n" + std::string(kBad) + kDone},
  });
}

// Runs that fail half-way leave no table or index open: the file layer has
// ten slots of each, so a leak would show within a dozen runs.
TEST_F(ReportCases, FailedRunsCloseTheirFiles) {
  // Scripts that end in an error, so closing the files falls to the end of the run rather than to
  // a later command.
  const char* failing[] = {
      "SET CARRIER FDX }",
      "SET VARIABLE SNAME C 32 0 SET CARRIER UPS }",
      "SET DATA TO PARCEL.DBF SET INDEX TO NOPE.NDX }",
      "SET DATA TO PARCEL.DBF }",
      "SET DATA TO PARCEL.DBF ORGANIZE ON DATA ZIP TO T.NDX SET DATA TO PARCEL.DBF SET CARRIER UPS }",
  };
  // Each script runs 12 times, two more than the ten slots, so even one slot lost per run would
  // use them up. Record 9 lies past the end of the parcel table, so SET DATA fails after the table
  // has been found.
  for (const char* script : failing) {
    for (int i = 0; i < 12; ++i) run_script(script, 9);
  }
  // The run goes through all the shipper fields before it stops, so the five missing variables are
  // reported in one go. The PRINT and SET DATA commands that follow are not reached, and neither
  // the zip nor SMITH shows.
  RunResult r = run_script("SET VARIABLE SZIP C 10 0 SET CARRIER RPS PRINT VARIABLE SZIP 10 TRIM "
                           "SET DATA TO PARCEL.DBF PRINT DATA NAME 5 TRIM }");
  // Every shipper field is tried; only SZIP has its variable.
  EXPECT_EQ(r.screen,
            "\nSNUMBER variable not stored!\n\nSNAME variable not stored!\n\nSADDRESS variable not stored!\n"
            "\nSCITY variable not stored!\n\nSSTATE variable not stored!\n" +
                std::string(kBad) + kDone);
  // Needs a free table slot and a free index slot at once, so it would fail if the sixty failing
  // runs above had used up either kind.
  r = run_script("SET DATA TO PARCEL.DBF ORGANIZE ON DATA ZIP TO T.NDX PRINT DATA NAME 5 TRIM }");
  EXPECT_EQ(r.screen, "\nOrganizing Parcel Data...Please Standby\nSMITH" + std::string(kDone));
}

// A carrier table that lacks a shipper field, or a carrier file that is
// missing, ends the run with its own message.
TEST_F(ReportTest, CarrierFilesAndFields) {
  // Declares all six shipper variables, so a failure can come from the carrier files alone and not
  // from a variable that cannot take its value.
  const std::string vars =
      "SET VARIABLE SNUMBER C 10 0 SET VARIABLE SNAME C 32 0 SET VARIABLE SADDRESS C 32 0 "
      "SET VARIABLE SCITY C 22 0 SET VARIABLE SSTATE C 2 0 SET VARIABLE SZIP C 10 0 SET CARRIER UPS }";
  EXPECT_EQ(run_script(vars).screen, "\nCARRIER Data not found!\n" + std::string(kBad) + kDone);
  // The false argument makes the table without SZIP. The message then is "SZIP not found!", about
  // the field, and not the "variable not stored" text that a missing variable gives.
  make_carriers(false);
  EXPECT_EQ(run_script(vars).screen, "\nSZIP not found!\n" + std::string(kBad) + kDone);
  // With the index gone the run stops there, ahead of the field check: the table still lacks SZIP,
  // yet the index message is the one shown.
  std::filesystem::remove("VOKCAR.NDX");
  EXPECT_EQ(run_script(vars).screen, "\nCARRIER Index not found!\n" + std::string(kBad) + kDone);
}

// A comparison is by full value, blanks included. A skipped block ends at the next ENDWHEN or at
// the end mark, whichever comes first, and a script that has neither ends with kBad.
TEST_F(ReportCases, WhenConditions) {
  // CITY is 20 characters wide and padded with blanks. The same BOSTON in a variable 10 wide is a
  // shorter string and does not match; in one 20 wide it does, so only "20" is printed.
  const std::string boston =
      "SET DATA TO PARCEL.DBF SET VARIABLE C10 C 10 0 SET VARIABLE C20 C 20 0 STORE \"BOSTON\" IN VARIABLE C10 "
      "STORE \"BOSTON\" IN VARIABLE C20 WHEN DATA CITY EQUALS VARIABLE C10 PRINT TEXT \"10\" ENDWHEN "
      "WHEN DATA CITY EQUALS VARIABLE C20 PRINT TEXT \"20\" ENDWHEN }";
  // The first three characters of ZIP are "021". They equal P, but not Q, which holds the longer
  // "0213". R is not declared, so the third condition shows its message twice and its empty block
  // adds nothing.
  const std::string subdata =
      "SET DATA TO PARCEL.DBF SET VARIABLE P C 3 0 SET VARIABLE Q C 4 0 STORE \"021\" IN VARIABLE P "
      "STORE \"0213\" IN VARIABLE Q WHEN SUBDATA ZIP 1 3 IS VARIABLE P PRINT TEXT \"p\" ENDWHEN "
      "WHEN SUBDATA ZIP 1 3 IS VARIABLE Q PRINT TEXT \"q\" ENDWHEN WHEN SUBDATA ZIP 4 9 IS VARIABLE R ENDWHEN }";
  // Run against record 2, where the amount is blank, and record 3, where it is one cent: the
  // smallest amount still counts as COD.
  const std::string cod = "SET DATA TO PARCEL.DBF WHEN COD PRINT TEXT \"cod\" ENDWHEN }";
  // A note counts as a remark only if it carries the mark, which may stand after leading blanks;
  // PRINT REF then shows the text without mark or blanks.
  const std::string ref = "SET DATA TO PARCEL.DBF WHEN REF PRINT REF 30 TRIM ENDWHEN }";
  // The two conditions part ways at zero. Record 3 holds a zero value, which is not blank, so it
  // prints "n" without "v". Record 1 satisfies both and record 2 neither.
  const std::string value = "SET DATA TO PARCEL.DBF WHEN VALUE PRINT TEXT \"v\" ENDWHEN WHEN NOT BLANK DATA VALUE "
                            "PRINT TEXT \"n\" ENDWHEN }";
  // Shows that skipping does not count nested blocks. With COD blank the skip runs from "a" to the
  // first ENDWHEN, the inner one, so "c" is printed although it stands inside the outer block. The
  // outer ENDWHEN then has no effect.
  const std::string nested =
      "SET DATA TO PARCEL.DBF WHEN COD PRINT TEXT \"a\" WHEN VALUE PRINT TEXT \"b\" ENDWHEN PRINT TEXT \"c\" ENDWHEN }";
  // Names that cannot be found compare as equal: the condition between NOPE and NONE holds and its
  // block prints "t" after the messages. Scripts that stay valid after a message go on, as the
  // "after" row shows when no table is set.
  run_cases({
      {"trailing blanks count", boston, 1, "", "20" + std::string(kDone)},
      {"two missing names are equal", "SET DATA TO PARCEL.DBF WHEN DATA NOPE IS VARIABLE NONE PRINT TEXT \"t\" ENDWHEN }",
       1, "",
       "\nWHEN DATA not found!\n\nWHEN DATA not found!\n\nWHEN VARIABLE not found!\n\nWHEN VARIABLE not found!\nt" +
           std::string(kDone)},
      {"part of a field",
       subdata, 1, "", "p\nWHEN VARIABLE not found!\n\nWHEN VARIABLE not found!\n" + std::string(kDone)},
      {"blank COD amount", cod, 2, "", kDone},
      {"COD of one cent", cod, 3, "", "cod" + std::string(kDone)},
      {"remark after leading blanks", ref, 2, "", "TOP SIDE UP" + std::string(kDone)},
      {"note that is no remark", ref, 3, "", kDone},
      {"declared value", value, 1, "", "vn" + std::string(kDone)},
      {"blank declared value", value, 2, "", kDone},
      {"zero declared value is filled in", value, 3, "", "n" + std::string(kDone)},
      {"before a table is set", "WHEN COD PRINT TEXT \"c\" ENDWHEN PRINT TEXT \"after\" }", 1, "",
       "\nData file not SET!\n\nBad WHEN Command!\nafter" + std::string(kDone)},
      {"no ENDWHEN", "SET DATA TO PARCEL.DBF WHEN COD PRINT TEXT \"c\"", 2, "",
       "\nBad WHEN Command!\n" + std::string(kBad) + kDone},
      {"skip stops at the inner ENDWHEN", nested, 2, "", "c" + std::string(kDone)},
      {"skip stops at the end mark", "SET DATA TO PARCEL.DBF WHEN COD PRINT TEXT \"c\" } PRINT TEXT \"n\"", 2, "", kDone},
      {"missing item", "SET DATA TO PARCEL.DBF WHEN DATA CITY IS", 1, "", "\nBad WHEN Command!\n" + std::string(kBad) + kDone},
  });
}

// A page is 66 lines unless SET LENGTH changes it, and the footer's height is taken from its end:
// length 10 with footer 3 leaves 7 body lines, so the 7th NL prints the footer and starts page 2
// while the 6th does not.
TEST_F(ReportCases, PageLayout) {
  // Builds script text. The blank after each NL keeps the commands apart as separate words.
  auto nl = [](int n) { return repeat("NL ", n); };
  // Builds the screen bytes those commands give, so a row can state its line count on both sides.
  auto crlf = [](int n) { return repeat("\r\n", n); };
  run_cases({
      {"65 lines stay on page 1", nl(65) + "PRINT PAGE }", 1, "", crlf(65) + "1" + kDone},
      {"the 66th line starts page 2 and its header",
       "HEADER 1 PRINT TEXT \"H\" ENDHEADER " + nl(66) + "PRINT PAGE }", 1, "", crlf(66) + "H2" + kDone},
      {"footer after the body", "SET LENGTH 10 FOOTER 3 PRINT TEXT \"F\" ENDFOOTER " + nl(7) + "PRINT PAGE }", 1, "",
       crlf(7) + "F2" + kDone},
      {"body not yet full", "SET LENGTH 10 FOOTER 3 PRINT TEXT \"F\" ENDFOOTER " + nl(6) + "PRINT PAGE }", 1, "",
       crlf(6) + "1" + kDone},
      {"FF on line 1", "FF PRINT PAGE }", 1, "", crlf(66) + "2" + kDone},
      {"FF past the page", "SET LINE 70 FF PRINT PAGE }", 1, "", "2" + std::string(kDone)},
      {"BODY prints the header; FF fills to the footer",
       "SET LENGTH 6 HEADER 1 PRINT TEXT \"H\" NL ENDHEADER FOOTER 2 PRINT TEXT \"F\" ENDFOOTER BODY "
       "PRINT TEXT \"b\" FF PRINT PAGE ENDBODY }",
       1, "", "H" + crlf(1) + "b" + crlf(3) + "F2" + kDone},
      {"NP prints the footer from the current line",
       "SET LENGTH 10 FOOTER 1 PRINT TEXT \"F\" ENDFOOTER NL NP PRINT PAGE }", 1, "", crlf(1) + "F2" + kDone},
      {"NP without a footer fills the page", "SET LENGTH 4 NL NP PRINT PAGE }", 1, "", crlf(4) + "2" + kDone},
      {"NL inside a footer starts no page",
       "SET LENGTH 3 FOOTER 1 NL NL NL ENDFOOTER NL NL NL PRINT PAGE }", 1, "", crlf(6) + "2" + kDone},
      {"TITLE removes header and footer",
       "HEADER 1 PRINT TEXT \"H\" ENDHEADER FOOTER 1 PRINT TEXT \"F\" ENDFOOTER SET PAGE 5 TITLE Again\n"
       "SET LENGTH 2 NL NL PRINT PAGE }",
       1, "", "Again\n" + crlf(2) + "2" + kDone},
      {"TITLE inside a header leaves it running to its end word",
       "HEADER 1 TITLE Inner\nPRINT TEXT \"H\" ENDHEADER BODY PRINT TEXT \"b\" }", 1, "", "Inner\nHb" + std::string(kDone)},
      {"TITLE inside a footer leaves it running to its end word",
       "SET LENGTH 10 FOOTER 1 TITLE Foot\nPRINT TEXT \"F\" ENDFOOTER NL NP PRINT PAGE }", 1, "",
       crlf(1) + "Foot\nF2" + kDone},
      {"header without its end word", "HEADER 2 PRINT TEXT \"H\"", 1, "", kBad + std::string(kDone)},
      {"header size missing", "HEADER", 1, "", "\nBad HEADER Size!\n" + std::string(kBad) + kDone},
      {"footer size missing", "FOOTER", 1, "", "\nBad FOOTER Size!\n" + std::string(kBad) + kDone},
      {"page number missing", "SET PAGE", 1, "", "\nBad SET PAGE Number Command!\n" + std::string(kBad) + kDone},
      {"line number missing", "SET LINE", 1, "", "\nBad SET LINE Number Command!\n" + std::string(kBad) + kDone},
      {"length missing", "SET LENGTH", 1, "", "\nBad SET LENGTH Size!\n" + std::string(kBad) + kDone},
      {"width missing", "SET WIDTH", 1, "", "\nBad SET WIDTH Size!\n" + std::string(kBad) + kDone},
  });
}

// Each command whose script text ends before a required item shows its own
// message and ends the run.
TEST_F(ReportCases, MalformedCommands) {
  struct {
    const char* script;
    // Just the command's own message; the kBad and kDone texts that follow it in each row are
    // added in the loop.
    const char* message;
  } cases[] = {
      {"SET DATA", "\nBad SET DATA TO Command!\n"},
      {"SET INDEX", "\nBad SET INDEX TO Command!\n"},
      {"SET INDEX TO", "\nBad SET INDEX Command!\n"},
      {"SET CARRIER", "\nBad CARRIER Name!\n"},
      {"SET PRINTER", "\nBad SET PRINTER File Name!\n"},
      {"SET VARIABLE", "\nBad SET VARIABLE NAME Command!\n"},
      {"SET VARIABLE V", "\nBad SET VARIABLE TYPE Command!\n"},
      {"SET VARIABLE V C", "\nBad SET VARIABLE WIDTH Command!\n"},
      {"SELECT", "\nBad SELECT Command!\n"},
      {"SELECT FOR DATA ZIP", "\nBad SELECT FOR Command!\n"},
      {"SELECT FOR DATA ZIP =", "\nBad SELECT FOR TEXT String!\n"},
      {"SELECT RANGE DATA", "\nBad SELECT RANGE Command!\n"},
      {"SET DATA TO PARCEL.DBF ORGANIZE", "\nBad INDEX ON Command!\n"},
      {"SET DATA TO PARCEL.DBF ORGANIZE ON DATA", "\nBad INDEX ON DATA Command!\n"},
      {"SET DATA TO PARCEL.DBF ORGANIZE ON DATA ZIP TO", "\nBad INDEX Command!\n"},
      {"STORE", "\nBad STORE TEXT String!\n"},
      {"STORE \"x\"", "\nBad STORE TEXT IN Command!\n"},
      {"STORE \"x\" IN", "\nBad STORE TEXT IN VARIABLE Command!\n"},
      {"STORE \"x\" IN DATA", "\nBad STORE TEXT IN DATA NAME Command!\n"},
      {"MOVE", "\nBad MOVE VARIABLE Command!\n"},
      {"MOVE VARIABLE", "\nBad MOVE VARIABLE NAME Command!\n"},
      {"SET VARIABLE V C 2 0 MOVE VARIABLE V TO", "\nBad MOVE VARIABLE NAME TO Command!\n"},
      {"SET VARIABLE V C 2 0 MOVE VARIABLE V TO DATA", "\nBad MOVE VARIABLE NAME TO DATA NAME Command!\n"},
      {"ADD", "\nBad ADD Command!\n"},
      {"SUBTRACT VARIABLE", "\nBad SUBTRACT Command!\n"},
      {"WHEN", "\nBad WHEN Command!\n"},
      {"ASK", "\nBad ASK TEXT String!\n"},
      {"PRINT TEXT", "\nBad PRINT TEXT String!\n"},
      {"PRINT CENTER", "\nBad PRINT TEXT String!\n"},
      {"PRINT VARIABLE", "\nBad PRINT VARIABLE NAME Command!\n"},
      {"PRINT DATA NAME", "\nBad PRINT DATA NAME WIDTH Command!\n"},
      {"SET DATA TO PARCEL.DBF PRINT DATA NAME 5", "\nBad PRINT DATA Command!\n"},
      {"PRINT REF", "\nBad PRINT REF WIDTH Command!\n"},
      {"SET DATA TO PARCEL.DBF PRINT REF 5", "\nBad PRINT REF Command!\n"},
      {"PRINT SPACE", "\nBad PRINT SPACE Command!\n"},
      {"PRINT REPEAT", "\nBad PRINT REPEAT Command!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // One Enter is supplied so that a prompt in a script would have an answer to end on.
    RunResult r = run_script(c.script, 1, "\r");
    EXPECT_EQ(r.status, 0);
    std::string expected = c.message + std::string(kBad) + kDone;
    // Guards the subtraction below. The sizes are unsigned, so a screen shorter than the expected
    // text would wrap round to a huge offset and make substr throw. Only the tail is compared,
    // which leaves room for output a script gives before its bad command.
    ASSERT_GE(r.screen.size(), expected.size());
    EXPECT_EQ(r.screen.substr(r.screen.size() - expected.size()), expected);
  }
}

// Every run ends, also when an end word has no block or a block cannot end.
TEST_F(ReportCases, RunsAlwaysEnd) {
  run_cases({
      {"ENDHEADER without a header", "PRINT TEXT \"a\" ENDHEADER PRINT TEXT \"b\" }", 1, "",
       "a\nENDHEADER Without HEADER!\n" + std::string(kBad) + kDone},
      {"ENDFOOTER without a footer", "PRINT TEXT \"a\" ENDFOOTER PRINT TEXT \"b\" }", 1, "",
       "a\nENDFOOTER Without FOOTER!\n" + std::string(kBad) + kDone},
      {"header taller than the page", "SET LENGTH 2 HEADER 3 NL NL NL ENDHEADER BODY }", 1, "",
       "\r\n\r\n\nHEADER Without ENDHEADER!\n" + std::string(kBad) + kDone},
      {"BODY inside its own header", "HEADER 1 BODY ENDHEADER BODY }", 1, "",
       "\nHEADER Without ENDHEADER!\n" + std::string(kBad) + kDone},
      {"page break inside a footer",
       "SET LENGTH 4 HEADER 1 PRINT TEXT \"H\" ENDHEADER FOOTER 1 NP ENDFOOTER BODY NL NL NL NL }", 1, "",
       "H\r\n\r\n\r\n\r\nHH\nENDFOOTER Without FOOTER!\n" + std::string(kBad) + kDone},
  });
}

// The script asks for 30000 times 8 bytes, 240000 in all, against a work limit of 10000, so the
// limit has to act in the middle of a single PRINT REPEAT and not merely between commands.
TEST_F(ReportTest, WorkLimitStopsARunawayRun) {
  RunResult r = run_script("PRINT REPEAT 30000 \"abcdefgh\" PRINT TEXT \"never\" }", 1, "", 10000);
  EXPECT_EQ(r.status, 0);
  const std::string tail = "\nReport Runs Without End!\n" + std::string(kBad) + kDone;
  ASSERT_GE(r.screen.size(), tail.size());
  EXPECT_EQ(r.screen.substr(r.screen.size() - tail.size()), tail);
  // Allows the 10000 bytes of the limit plus some room for the closing messages, which must still
  // come through once the limit is reached.
  EXPECT_LT(r.screen.size(), 11000u);
  // The stop ends the whole run, not just the command that ran too long.
  EXPECT_EQ(r.screen.find("never"), std::string::npos);
}

// Runs that fail before the first command return 1 and show a single message, without the kDone
// text that closes a run which has started.
TEST_F(ReportTest, StartUpFailures) {
  struct {
    const char* name;
    std::string script;
    const char* expected;
  } cases[] = {
      {"empty script", "", "No Report Data Found!\n"},
      {"blanks only", " \t\r\n  \n", "No Report Data Found!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run_script(c.script);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.screen, c.expected);
  }
  // These runs call run_report directly because the state of the script file itself, missing,
  // read-only or named in another case, is what they test.
  ReportIo io;
  std::string screen;
  // Appends to the local string by reference, so screen has to be cleared between runs or it would
  // still hold the earlier message.
  io.show = [&](std::string_view s) { screen.append(s); };
  EXPECT_EQ(run_report("MISSING.RPT", 1, io), 1);
  EXPECT_EQ(screen, "Report file not found!\n");

  write_file("RO.RPT", "PRINT TEXT \"x\" }");
  // A script file that can be read but not written is refused with the same message as a missing
  // one.
  chmod("RO.RPT", 0444);
  screen.clear();
  EXPECT_EQ(run_report("RO.RPT", 1, io), 1);
  EXPECT_EQ(screen, "Report file not found!\n");

  // The name is a DOS name: found without regard to case.
  write_file("LOWER.rpt", "PRINT TEXT \"x\" }");
  screen.clear();
  EXPECT_EQ(run_report("lower.RPT", 1, io), 0);
}

TEST_F(ReportTest, ScriptIsCutAtItsLimit) {
  std::string text = "PRINT TEXT \"a\"";
  // Pads with blanks so that the next two characters are the last ones within kScriptMax.
  text.append(static_cast<size_t>(kScriptMax - 2) - text.size(), ' ');
  // The cut falls inside this word. Had the whole word been read, NLZZZ would match no command and
  // the CR LF expected below would be absent.
  text += "NLZZZ";  // cut to "NL" at the limit
  // The rest lies beyond the limit and must have no effect. The subtraction is unsigned, so
  // kScriptMax has to stay below 20000 by at least the three extra letters.
  text.append(20000 - text.size(), ' ');
  text += "PRINT TEXT \"late\" }";
  RunResult r = run_script(text);
  // The end mark was cut off with the rest, so the run ends with the unexpected-end text although
  // the file does contain one.
  EXPECT_EQ(r.screen, "a\r\n" + std::string(kUnexpected) + kDone);
}

// The second RUN is followed by PRINT instead of DOS, so it must add no command and hand PRINT on;
// that is why exactly one command is expected.
TEST_F(ReportTest, RunDosHandsTheStringToTheInterpreter) {
  RunResult r = run_script("RUN DOS \"copy a b\" RUN PRINT TEXT \"x\" }");
  EXPECT_EQ(r.screen, "x" + std::string(kDone));
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(r.commands[0], "copy a b");
}

// Uses record 3, which is marked as deleted, and changes it in three ways: STORE of a text, ADD
// with the result going back into its own operand, and MOVE from a variable. The table is then
// opened afresh to see what reached the disk.
TEST_F(ReportTest, StoresAreWrittenBackAndRestoreAVoidedRecord) {
  make_parcels();
  RunResult r = run_script(
      "SET VARIABLE X N 5 0 STORE \"2\" IN VARIABLE X SET DATA TO PARCEL.DBF STORE \"NEWNAME\" IN DATA NAME "
      "ADD VARIABLE X TO DATA WEIGHT GIVING IN DATA WEIGHT SET VARIABLE T C 8 0 STORE \"ZZ\" IN VARIABLE T "
      "MOVE VARIABLE T TO DATA CITY }",
      3);
  EXPECT_EQ(r.screen, kDone);
  DbTable t;
  ASSERT_EQ(t.open("PARCEL.DBF"), 0);
  std::vector<char> image = t.blank_image();
  char value[64];
  // Starts at 1 so that the 0 expected below must come from the read and cannot be left over from
  // the initial value.
  uint8_t deleted = 1;
  ASSERT_EQ(t.read(3, image.data(), &deleted), 0);
  EXPECT_EQ(deleted, 0);
  // The value comes back padded to the width asked for, so the expected text has 30 characters.
  // The buffer needs one more for the closing NUL, and 64 covers the widest field read here.
  t.get("NAME", 30, value, image.data());
  EXPECT_STREQ(value, "NEWNAME                       ");
  t.get("WEIGHT", 3, value, image.data());
  EXPECT_STREQ(value, "3");
  t.get("CITY", 20, value, image.data());
  EXPECT_STREQ(value, "ZZ                  ");
  // A field the script did not touch has to keep its value, which shows that writing the record
  // back does not disturb its neighbours.
  t.get("INVOICE", 13, value, image.data());
  EXPECT_STREQ(value, "A1003        ");
  // Record 1 is read as a check that the stores went to the run's own record alone and not to the
  // first one in the table.
  ASSERT_EQ(t.read(1, image.data(), &deleted), 0);
  t.get("NAME", 30, value, image.data());
  EXPECT_STREQ(value, "SMITH                         ");
}

// Building an index reads through the table, so the run must have its own record 2 in hand again
// afterwards: PRINT has to show JONES, and the STORE must land in CITY of that record.
TEST_F(ReportTest, OrganizeLeavesNoIndexBehind) {
  make_parcels();
  RunResult r = run_script(
      "SET DATA TO PARCEL.DBF ORGANIZE ON DATA ZIP TO ZIPTMP.NDX ORGANIZE ON DATA WEIGHT TO WTTMP.NDX "
      "STORE \"KEPT\" IN DATA CITY PRINT DATA NAME 5 TRIM }",
      2);
  EXPECT_EQ(r.screen, "\nOrganizing Parcel Data...Please Standby\n\nOrganizing Parcel Data...Please Standby\nJONES" +
                          std::string(kDone));
  EXPECT_FALSE(std::filesystem::exists("ZIPTMP.NDX"));
  EXPECT_FALSE(std::filesystem::exists("WTTMP.NDX"));
  // The store after ORGANIZE went to the run's own record, not the last one read.
  DbTable t;
  ASSERT_EQ(t.open("PARCEL.DBF"), 0);
  std::vector<char> image = t.blank_image();
  char value[64];
  uint8_t deleted;
  ASSERT_EQ(t.read(2, image.data(), &deleted), 0);
  t.get("NAME", 5, value, image.data());
  EXPECT_STREQ(value, "JONES");
  t.get("CITY", 4, value, image.data());
  EXPECT_STREQ(value, "KEPT");
  // Record 3 is the last one in the table and so the likely victim if a store followed the reading
  // position left by ORGANIZE.
  ASSERT_EQ(t.read(3, image.data(), &deleted), 0);
  t.get("CITY", 6, value, image.data());
  EXPECT_STREQ(value, "AUSTIN");
}

// A table written elsewhere with records longer than a run holds: the
// largest table the file layer makes, with its last field widened by one.
TEST_F(ReportTest, TableTooLargeForARunIsRefused) {
  std::vector<Column> cols;
  // One row per column, so that each name pointer stays valid and distinct until make_table has
  // used them all; a single shared buffer would leave every column with the last name.
  static char names[16][11];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(names[i], sizeof names[i], "F%02d", i);
    cols.push_back({names[i], 'C', 250, 0});
  }
  make_table("BIG.DBF", cols, {});
  std::string bytes = read_file("BIG.DBF");
  // The edits below reach into the 32-byte file header and sixteen 32-byte field descriptors, so
  // the file must be longer than those.
  ASSERT_GT(bytes.size(), 32u + 16 * 32);
  // Bytes 10 and 11 of a DBF header hold the record length, low byte first. One deletion flag plus
  // 16 fields of 250 gives 4001; if this changes, the edits below no longer mean "one too many".
  ASSERT_EQ(static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8, 4001);
  // 4002 is 0x0FA2, so the low byte becomes 0xA2 and the high byte 0x0F.
  bytes[10] = static_cast<char>(4002 & 0xFF);
  bytes[11] = static_cast<char>(4002 >> 8);
  // The last descriptor starts at 32 + 15 * 32 = 512 and keeps its width at offset 16, so this is
  // byte 528. It must change together with the record length: 1 + 15 * 250 + 251 = 4002, which
  // keeps the header consistent so that size is the one reason to refuse the table.
  bytes[32 + 15 * 32 + 16] = static_cast<char>(251);
  write_file("BIG.DBF", bytes);
  RunResult r = run_script("SET DATA TO BIG.DBF PRINT DATA F00 1 TRIM }");
  EXPECT_EQ(r.screen, "\nDATA File Too Large!\n" + std::string(kBad) + kDone);
}

// The index is built under a name of the run's own: a file of the name the
// script gives (another desk's index of the same script, or any file) is
// neither replaced nor removed, and the run's SET INDEX of that name finds
// the run's own index.
TEST_F(ReportTest, OrganizeNeverReplacesAnExistingFile) {
  make_parcels();
  // The content is no index at all, so SET INDEX could not succeed on this file. The clean end of
  // the run shows that keep.ndx, in another case, was matched to the index the run had built.
  write_file("KEEP.NDX", "precious");
  RunResult r = run_script("SET DATA TO PARCEL.DBF ORGANIZE ON DATA ZIP TO KEEP.NDX SET INDEX TO keep.ndx }");
  EXPECT_EQ(r.screen, "\nOrganizing Parcel Data...Please Standby\n" + std::string(kDone));
  EXPECT_EQ(read_file("KEEP.NDX"), "precious");
  // Looks for temporary files left behind. Calling rfind with position 0 tests just the start of
  // the name, so npos means that it does not begin with the prefix.
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().rfind(".vok-", 0), std::string::npos) << e.path();
}

// A run may build the same temporary index again, under any case of its
// name; only files that were there before the run are protected.
TEST_F(ReportTest, OrganizeRebuildsItsOwnIndex) {
  make_parcels();
  // The second name differs from the first in case alone, so both stand for one file. The second
  // build must replace the run's first index and must not be stopped by the rule that protects
  // files already present.
  RunResult r = run_script(
      "SET DATA TO PARCEL.DBF ORGANIZE ON DATA ZIP TO TMP.NDX ORGANIZE ON DATA NAME TO tmp.ndx PRINT TEXT \"x\" }");
  EXPECT_EQ(r.screen, "\nOrganizing Parcel Data...Please Standby\n\nOrganizing Parcel Data...Please Standby\nx" +
                          std::string(kDone));
  EXPECT_FALSE(std::filesystem::exists("TMP.NDX"));
}

TEST_F(ReportTest, SetPrinterToAFile) {
  // Longer than some of the new output, so text left over from a file that was not emptied would
  // show in the comparison.
  write_file("OUT.TXT", "old contents that must go");
  RunResult r = run_script(
      "SET PRINTER OUT.TXT PRINT TEXT \"a\" NL PRINT TEXT \"b\nc\" PRINT CHR 13 PRINT CHR 10 PRINT TEXT \"d\r\ne\" }");
  // Once the printer is a file, the printed text goes there, and the screen keeps just the notice
  // and the closing text.
  EXPECT_EQ(r.screen, "Sending Data To OUT.TXT\n" + std::string(kDone));
  // Every line feed becomes CR LF, also one that follows a carriage return.
  EXPECT_EQ(read_file("OUT.TXT"), "a\r\nb\r\nc\r\r\nd\r\r\ne");
}

// Device names are matched in any case and with or without a colon, while the notice repeats the
// name as the script wrote it. After NUL, "x" is lost; CON brings the output back to the screen,
// so "y" shows.
TEST_F(ReportTest, SetPrinterDevices) {
  struct {
    const char* name;
    const char* script;
    std::string expected;
  } cases[] = {
      {"null device", "SET PRINTER NUL PRINT TEXT \"x\" }", "Sending Data To NUL\n" + std::string(kDone)},
      {"back to the console", "SET PRINTER nul: PRINT TEXT \"x\" SET PRINTER con PRINT TEXT \"y\" }",
       "Sending Data To nul:\nSending Data To con\ny" + std::string(kDone)},
      {"missing directory", "SET PRINTER NODIR\\OUT.TXT PRINT TEXT \"x\" }",
       "Unable to SET PRINTER!\n" + std::string(kBad) + kDone},
      {"name missing", "SET PRINTER", "\nBad SET PRINTER File Name!\n" + std::string(kBad) + kDone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_script(c.script).screen, c.expected);
  }
}

// Lets tests change VOK_PRINTER, which belongs to the whole process, and puts the earlier state
// back so that later tests are not affected.
class PrinterTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    const char* old = std::getenv("VOK_PRINTER");
    had_ = old != nullptr;
    // Copied because the pointer from getenv may stop being valid once setenv changes the
    // variable.
    if (old) old_value_ = old;
  }
  void TearDown() override {
    // An unset variable is removed again rather than set to an empty string, since the two are
    // different states to a reader of the environment.
    if (had_) setenv("VOK_PRINTER", old_value_.c_str(), 1);
    else unsetenv("VOK_PRINTER");
    ReportTest::TearDown();
  }
  // Tells an unset variable from one that was set to an empty text, which old_value_ alone could
  // not.
  bool had_ = false;
  std::string old_value_;
};

// SET PRINTER LPT2 closes the PRN stream, which delivers "label", and the end of the run closes
// the second one. The file must hold both texts in order, so the second delivery may not overwrite
// the first.
TEST_F(PrinterTest, PrinterOutputGoesToTheNamedFileWhenTheStreamCloses) {
  std::string spool = dir_ + "/spool.txt";
  setenv("VOK_PRINTER", spool.c_str(), 1);
  RunResult r = run_script("SET PRINTER PRN PRINT TEXT \"label\" NL SET PRINTER LPT2 PRINT TEXT \"second\" }");
  EXPECT_EQ(r.screen, "Sending Data To PRN\nSending Data To LPT2\n" + std::string(kDone));
  EXPECT_EQ(read_file(spool), "label\r\nsecond");
}

TEST_F(PrinterTest, PrinterOutputThroughACommand) {
  std::string out = dir_ + "/cmd.out";
  // Here the variable holds a shell command in place of a file name, and cat copies its standard
  // input to the file, so the file shows the exact bytes handed over.
  setenv("VOK_PRINTER", ("cat > " + out).c_str(), 1);
  RunResult r = run_script("SET PRINTER LPT1 PRINT TEXT \"via command\" NL }");
  EXPECT_EQ(r.screen, "Sending Data To LPT1\n" + std::string(kDone));
  EXPECT_EQ(read_file(out), "via command\r\n");

  // The command false exits with a failure status. The printer stream is still open when the
  // script ends, so the message about it comes after the kDone text.
  setenv("VOK_PRINTER", "false", 1);
  r = run_script("SET PRINTER PRN PRINT TEXT \"lost\" }");
  EXPECT_EQ(r.screen, "Sending Data To PRN\n" + std::string(kDone) + "\nPrinter Output Not Sent!\n");
}

// Walks one text through the three readers, each starting where the one before stopped. A
// successful reader returns the position just past its item, except that read_quoted stops on the
// closing quote.
TEST(ReportReaders, PositionsAndEndOfText) {
  char dest[kItemMax + 1];
  const char* text = "  WORD\tnext \"quoted\nstring\"rest  \t tail \t end\r\nX";
  int32_t p = read_word(text, 0, dest);
  EXPECT_STREQ(dest, "WORD");
  // Two blanks and the four letters of WORD, so the position is 6, on the tab.
  EXPECT_EQ(p, 6);
  // The word "next" is passed over on the way to the opening quote, and a line feed inside the
  // quotes belongs to the string.
  p = read_quoted(text, p, dest);
  EXPECT_STREQ(dest, "quoted\nstring");
  EXPECT_EQ(text[p], '"');
  p = read_word(text, p, dest);
  EXPECT_STREQ(dest, "\"rest");
  // Blanks and tabs before the first character are skipped and tabs further on are dropped, so the
  // blank on each side of the tab remains and "tail  end" has two.
  p = read_line_rest(text, p, dest);
  EXPECT_STREQ(dest, "tail  end");
  EXPECT_EQ(text[p], '\r');
  // An empty rest of line gives kEndOfText although more text follows. The result is not assigned
  // to p, so the next read can go on from the line end and find X.
  EXPECT_EQ(read_line_rest(text, p, dest), kEndOfText);
  p = read_word(text, p, dest);
  EXPECT_STREQ(dest, "X");
  EXPECT_EQ(read_word(text, p, dest), kEndOfText);
  EXPECT_STREQ(dest, "");
  // kEndOfText is also accepted as a starting position and gives itself back, so a caller may
  // chain reads and test just the last result.
  EXPECT_EQ(read_word(text, kEndOfText, dest), kEndOfText);
  EXPECT_EQ(read_quoted("no quote", 0, dest), kEndOfText);
  EXPECT_EQ(read_quoted("\"open", 0, dest), kEndOfText);
}

// Reading stops at the first character that does not belong to the number, text without digits
// counts as 0, and values beyond 32 bits are held at the nearest limit. The lowest limit is
// written as a subtraction because 2147483648 does not fit an int.
TEST(ReportReaders, Numbers) {
  struct {
    const char* text;
    int32_t value;
  } cases[] = {{"12", 12}, {"  -7x", -7}, {"+3", 3}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647},
               {"-99999999999", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(report_number(c.text), c.value) << c.text;
}

TEST_F(ReportTest, TimeAndDateFormats) {
  RunResult r = run_script("PRINT TIME PRINT TEXT \"|\" PRINT DATE }");
  // Must stop the test on a mismatch, because the substr calls and the indexed characters below
  // rely on these 17 leading characters.
  ASSERT_EQ(r.screen.size(), 8 + 1 + 8 + std::string(kDone).size());
  std::string t = r.screen.substr(0, 8), d = r.screen.substr(9, 8);
  // Just the separators of the time are checked, since its digits depend on the moment of the run.
  EXPECT_TRUE(t[2] == ':' && t[5] == ':') << t;
  EXPECT_TRUE(d[2] == '-' && d[5] == '-') << d;
  // The date is compared in full against the clock: month, day and the last two digits of the
  // year, so 1988 would show as 88.
  DosDate today = dos_date();
  char expect[16];
  std::snprintf(expect, sizeof expect, "%02d-%02d-%02d", today.month, today.day, today.year % 100);
  EXPECT_EQ(d, expect);
}

}  // namespace
}  // namespace report_test
