// Headless runs of the built viewer over small help files made by the tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/headless.h"

namespace {

// Runs the built viewer as a separate program with scripted keys and compares its display
// snapshots, exit codes and beep counts with what is expected. A test first writes its help file
// into the fixture's directory, because the viewer is started there and is given names relative to
// it. Viewer starts vokhlp directly and sees the display while it still waits for keys;
// ViewerChild puts a parent program in between, so that the last snapshot shows what remains after
// the viewer has ended. Programs are looked for in the directory named by VOK_BIN, or in the
// current one when it is not set.
std::string bin(const char* name) {
  const char* dir = std::getenv("VOK_BIN");
  return std::string(dir ? dir : ".") + "/" + name;
}

// The numbers start at 1 and the last line also ends in a line feed, so 18 lines check that a
// final line feed does not open a second page.
std::string lines_of(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// Only trailing blanks go; leading ones stay, so comparisons still check the column where the text
// starts.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The text of display row `row` of the page area (0 to 17).
std::string page_row(const Snapshot& s, int row) { return rtrim(s.cells(1 + row, 2, 74)); }

// Keeps empty pieces: "a\n" gives "a" and "", and an empty text gives one empty piece. The
// expected screens therefore end without a line feed, or they would count one row too many.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    // The last piece runs to the end of the text; start then becomes size + 1, which ends the
    // loop.
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// The ASSERT checks leave only this function, so a caller goes on after a failure. They come first
// because the loop indexes both lists up to row 24.
void expect_screen(const Snapshot& s, const std::string& expected) {
  std::vector<std::string> want = split(expected);
  ASSERT_EQ(s.rows.size(), 25u);
  ASSERT_EQ(want.size(), 25u);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(rtrim(s.rows[r]), want[r]) << "row " << r;
}

// googletest builds a new fixture object for each test, so the directory is set up anew each time.
// Runs within one test share it, and files written for an earlier run are still there for the
// next.
class Viewer : public ::testing::Test {
 protected:
  std::string dir = make_temp_dir("vokhlp");

  // A name may contain a subdirectory, which the test makes beforehand.
  void file(const std::string& name, const std::string& content) {
    ASSERT_TRUE(write_file(dir + "/" + name, content));
  }
  HeadlessResult view(const std::vector<std::string>& args, const std::string& keys,
                      const std::vector<std::string>& env = {}) {
    return run_headless(bin("vokhlp"), args, keys, dir, env);
  }
  HeadlessResult view(const std::string& content, const std::string& keys,
                      const std::vector<std::string>& env = {}) {
    file("TEST.HLP", content);
    // The vector type is spelled out because a bare {"TEST.HLP"} could also initialise the string
    // parameter of this overload.
    return view(std::vector<std::string>{"TEST.HLP"}, keys, env);
  }
};

// The frame is 79 columns wide; the blank 80th column is trimmed before comparing. The tab moves
// its text from column 2 to column 7.
const char kFirstPage[] =
    "╔═══TEST══════════════════════════════════════════════════════════════════════╗\n"
    "║ First line                                                                  ║\n"
    "║      Tabbed                                                                 ║\n"
    "║ Last line                                                                   ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "║                                                                             ║\n"
    "╠═════════════════════════════════════════════════════════════════════════════╣\n"
    "║        Next     ═►  Turns to the next page of information.                  ║\n"
    "║        Previous ═►  Turns back to the previous page of information.         ║\n"
    "║        Jump     ═►  Turns to a particular page of information.              ║\n"
    "║        Quit     ═►  To return. (Or press ESC to leave on screen.)           ║\n"
    "╚═════════════════════════════════════════════════════════════════════════════╝";

const std::string kSmallFile = "First line\n\tTabbed\nLast line\n";

TEST_F(Viewer, ShowsThePageInItsFrame) {
  HeadlessResult r = view(kSmallFile, "");
  // Code 3 means that the scripted keys ran out while the viewer was still waiting for one, so it
  // had not ended by itself.
  EXPECT_EQ(r.exit_code, 3);
  const Snapshot& s = r.last();
  expect_screen(s, kFirstPage);
  EXPECT_EQ(s.mode, 3);
  EXPECT_EQ(s.cursor_row, 20);
  EXPECT_EQ(s.cursor_col, 9);
}

struct ColourCase {
  int mode;        // display mode the viewer is started in
  int runs_in;     // display mode it runs in
  int frame, text;
};

// Colours follow the mode found at the start, not the one run in: mode 0 runs in mode 2 but keeps
// 0x17 and 0x0E, while a start in mode 2 itself gives 0x07.
TEST_F(Viewer, ColoursFollowTheDisplayMode) {
  const std::vector<ColourCase> cases = {
      {3, 3, 0x17, 0x0E},
      {7, 7, 0x07, 0x07},
      {2, 2, 0x07, 0x07},
      {5, 3, 0x17, 0x0E},  // graphics mode: the colour text mode
      // The 80-column layout does not fit 40 columns: the viewer runs in the
      // 80-column mode of the same kind, keeping the colours of its mode.
      {1, 3, 0x17, 0x0E},
      {0, 2, 0x17, 0x0E},
  };
  for (const auto& c : cases) {
    HeadlessResult r = view(kSmallFile, "", {"VOK_VIDEO_MODE=" + std::to_string(c.mode)});
    const Snapshot& s = r.last();
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    EXPECT_EQ(s.mode, c.runs_in);
    expect_screen(s, kFirstPage);
    EXPECT_EQ(s.attr(0, 0), c.frame);     // top border
    EXPECT_EQ(s.attr(0, 4), c.frame);     // name in it
    EXPECT_EQ(s.attr(1, 2), c.text);      // page text
    // Page text ends at column 75, but draw_page clears columns 1 to 77 in the text colour, so 77
    // is the last cell before the border.
    EXPECT_EQ(s.attr(1, 77), c.text);     // cleared text area
    EXPECT_EQ(s.attr(5, 78), c.frame);    // right border
    EXPECT_EQ(s.attr(20, 9), 0x70);       // highlighted "Next"
    // The menu word with its arrow is 11 cells long, so the bar covers columns 9 to 19.
    EXPECT_EQ(s.attr(20, 19), 0x70);
    EXPECT_EQ(s.attr(21, 9), c.frame);    // other menu words
    EXPECT_EQ(s.attr(23, 25), c.frame);   // explanation
  }
}

struct PageCase {
  int lines;
  const char* keys;
  const char* shown;  // first line on the screen afterwards
};

// Each case is a new run starting on page 1, and the bar returns to "Next" after every choice. In
// "n<DOWN><ENTER>", n turns to page 2, Down moves from "Next" to "Previous", and Enter goes back
// to page 1.
TEST_F(Viewer, TurnsPages) {
  const std::vector<PageCase> cases = {
      {18, "N", "line 1"},                    // 18 lines are one page
      {19, "N", "line 19"},
      {19, "NN", "line 19"},                  // Next on the last page
      {36, "NN", "line 19"},                  // 36 lines are two pages
      {37, "NN", "line 37"},
      {19, "P", "line 1"},                    // Previous on page 1
      {37, "NNP", "line 19"},
      {37, "n<DOWN><ENTER>", "line 1"},       // arrows and Enter
      {37, "<END><UP><UP><UP><ENTER>", "line 19"},
      {37, "N<F1>", "line 19"},               // function keys keep the page
      {37, "N<PGDN><SPACE>X", "line 19"},     // keys the menu does not know
      {37, "<WHEELDOWN><WHEELUP><LCLICK>", "line 19"},
      {37, "N<WHEELDOWN><LCLICK>", "line 1"},
  };
  for (const auto& c : cases) {
    HeadlessResult r = view(lines_of(c.lines), c.keys);
    SCOPED_TRACE(std::to_string(c.lines) + " lines, keys " + c.keys);
    EXPECT_EQ(r.exit_code, 3);
    const Snapshot& s = r.last();
    EXPECT_EQ(page_row(s, 0), c.shown);
    EXPECT_EQ(s.attr(20, 9), 0x70);  // the menu starts on "Next" again
  }
}

TEST_F(Viewer, ShowsTheLastLinesOfAShortPage) {
  HeadlessResult r = view(lines_of(20), "N");
  const Snapshot& s = r.last();
  EXPECT_EQ(page_row(s, 0), "line 19");
  EXPECT_EQ(page_row(s, 1), "line 20");
  // Page 1 had text in these rows; they are empty only because draw_page blanks the whole text
  // area before writing the two lines.
  for (int i = 2; i < 18; ++i) EXPECT_EQ(page_row(s, i), "") << i;
}

TEST_F(Viewer, JumpsToPages) {
  // 90 lines: five pages, page p starting with line 18 * (p - 1) + 1.
  const std::vector<PageCase> cases = {
      {90, "NNJB", "line 1"},
      {90, "JE", "line 73"},
      {90, "J<DOWN><ENTER>", "line 73"},
      {90, "JP2<ENTER>", "line 19"},
      {90, "JP3<TAB>", "line 37"},
      {90, "JP4<C-J>", "line 55"},          // line feed accepts
      {90, "JP999<ENTER>", "line 73"},      // beyond the last page
      {90, "JP41<BS><ENTER>", "line 55"},
      {90, "JP<UP><DOWN><S-TAB>3<ENTER>", "line 37"},  // ignored keys
      {90, "JP3<C-D><ENTER>", "line 37"},   // Ctrl-D is typed, not a key code
      {90, "JP3<LCLICK>", "line 37"},       // left button accepts
      {90, "NJP0<ENTER>", "line 19"},       // 0 leaves the page
      {90, "NJP<ENTER>", "line 19"},        // so does an empty answer
      {90, "NJPx1<ENTER>", "line 19"},
      {90, "NJP<SPACE>3<ENTER>", "line 19"},
      {90, "NJP4<ESC>", "line 19"},
      {90, "NJP4<F5>", "line 19"},
      {90, "NJP4<RCLICK>", "line 19"},
      {90, "NJ<ESC>", "line 19"},
      {90, "NJ<F1>", "line 19"},
      {90, "NJ<RCLICK>", "line 19"},
  };
  for (const auto& c : cases) {
    HeadlessResult r = view(lines_of(c.lines), c.keys);
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(r.exit_code, 3);
    const Snapshot& s = r.last();
    EXPECT_EQ(page_row(s, 0), c.shown);
    // The jump windows are gone: the page and the menu are whole again.
    EXPECT_EQ(rtrim(s.rows[8]).find("Jump to?"), std::string::npos);
    // Row 23 is the last row of the page-number prompt, which covers rows 20 to 23, so a prompt
    // left behind would show here.
    EXPECT_EQ(rtrim(s.rows[23]),
              "║        Quit     ═►  To return. (Or press ESC to leave on screen.)           ║");
  }
}

// The snapshot in the key script catches the prompt while its field is still empty; the last one
// shows it with 12 typed but not yet accepted.
TEST_F(Viewer, AsksForThePageNumber) {
  HeadlessResult r = view(lines_of(90), "JP<SNAP>12");
  ASSERT_GE(r.snapshots.size(), 2u);
  const Snapshot& ask = r.snapshots[0];
  EXPECT_TRUE(ask.contains("╔▓▌Jump to?   ▐▓╗"));
  EXPECT_EQ(ask.cells(8, 31, 17), "╔▓▌Jump to?   ▐▓╗");
  // The box starts at row 8 and its choices at its own row 2, so "Page", the third, stands in row
  // 12.
  EXPECT_EQ(ask.cells(12, 31, 17), "║ Page          ║");
  EXPECT_EQ(rtrim(ask.rows[20]), "║        To Jump to a page, type the page number to be turned                 ║");
  EXPECT_EQ(rtrim(ask.rows[21]), "║        to, then press the ENTER◄─┘ key.                                     ║");
  EXPECT_EQ(rtrim(ask.rows[22]), "║                                                                             ║");
  EXPECT_EQ(rtrim(ask.rows[23]), "║        Turn to page: [   ]                                                  ║");
  EXPECT_EQ(ask.cursor_row, 23);
  // The prompt window starts at column 8 and the field at its column 16, which gives 24; two typed
  // digits move the cursor to 26.
  EXPECT_EQ(ask.cursor_col, 24);
  const Snapshot& typed = r.last();
  EXPECT_EQ(typed.cells(23, 23, 5), "[12 ]");
  EXPECT_EQ(typed.cursor_col, 26);
}

// A row takes 74 bytes. The 100 digits split into 74 and 26, and 73 letters plus the carriage
// return fill a row exactly, which pushes the line feed onto the next one.
TEST_F(Viewer, CutsLongLines) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('0' + i % 10);
  std::string seventy_three(73, 'x');
  HeadlessResult r = view(hundred + "\n" + seventy_three + "\r\nafter\n", "");
  EXPECT_EQ(r.exit_code, 3) << r.output;
  const Snapshot& s = r.last();
  EXPECT_EQ(page_row(s, 0), hundred.substr(0, 74));
  EXPECT_EQ(page_row(s, 1), hundred.substr(74));
  EXPECT_EQ(page_row(s, 2), seventy_three);   // the carriage return shows as nothing
  // Column 74 holds the 73rd letter, column 75 the blank left for the carriage return, and column
  // 78 the border.
  EXPECT_EQ(s.cells(3, 74, 5), "x   ║");
  EXPECT_EQ(page_row(s, 3), "");              // the line feed as a line of its own
  EXPECT_EQ(page_row(s, 4), "after");
}

TEST_F(Viewer, EmptyFileIsOneEmptyPage) {
  HeadlessResult r = view("", "NP");
  const Snapshot& s = r.last();
  for (int i = 0; i < 18; ++i) EXPECT_EQ(page_row(s, i), "") << i;
  // The title shows that the empty file was opened and did not lead to the error box.
  EXPECT_EQ(s.cells(0, 0, 10), "╔═══TEST══");
}

TEST_F(Viewer, ShowsNoMoreThan370Pages) {
  HeadlessResult r = view(lines_of(400 * 18), "JE");
  EXPECT_EQ(page_row(r.last(), 0), "line " + std::to_string(369 * 18 + 1));
}

TEST_F(Viewer, QuitEndsAtOnce) {
  // Up from "Next" wraps round to "Quit", the last choice.
  for (const char* keys : {"Q", "q", "NNQ", "<UP><ENTER>"}) {
    HeadlessResult r = view(lines_of(40), keys);
    EXPECT_EQ(r.exit_code, 0) << keys;
    EXPECT_TRUE(r.snapshots.empty()) << keys;  // no key was waited for after it
  }
}

TEST_F(Viewer, UnknownLettersBeep) {
  HeadlessResult r = view(lines_of(40), "N<SNAP>X<SNAP>");
  EXPECT_EQ(r.exit_code, 3) << r.output;
  ASSERT_GE(r.snapshots.size(), 2u);
  // Compared with the count before the key, so beeps from earlier in the run do not matter.
  EXPECT_EQ(r.snapshots[1].beeps, r.snapshots[0].beeps + 1);
  EXPECT_EQ(page_row(r.snapshots[1], 0), "line 19");
}

TEST_F(Viewer, TitleIsTheBareNameInUpperCase) {
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
  file("sub/today.hlp", "x\n");
  file("NOTES", "x\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"sub\\today.hlp", "╔═══TODAY═╗"},
      {"SUB/TODAY.HLP", "╔═══TODAY═╗"},
      {"notes", "╔═══NOTES═╗"},
  };
  for (const auto& [name, top] : cases) {
    HeadlessResult r = view(std::vector<std::string>{name}, "");
    const Snapshot& s = r.last();
    // Joins the first ten cells of the top border to its right corner in column 78, leaving out
    // the long line between.
    EXPECT_EQ(s.cells(0, 0, 10) + s.cells(0, 78, 1), top) << name;
    EXPECT_EQ(page_row(s, 0), "x") << name;
  }
}

const char kBadFileBox[] =
    "╔▓▌VOKHLP                                           ▐▓╗\n"
    "║                                                     ║\n"
    "║               Bad command or file name              ║\n"
    "║       Strike the ENTER (◄─┘) key to continue.       ║\n"
    "╚═════════════════════════════════════════════════════╝";

TEST_F(Viewer, FileThatCannotBeOpenedGivesTheBoxAndCode1) {
  // Opening a directory for reading can succeed, so the viewer has to test for one separately.
  ASSERT_EQ(::mkdir((dir + "/ADIR").c_str(), 0755), 0);
  const std::vector<std::vector<std::string>> arg_cases = {{"MISSING.HLP"}, {}, {"ADIR"}};
  const std::vector<std::string> box = split(kBadFileBox);
  for (const auto& args : arg_cases) {
    HeadlessResult r = view(args, "<SNAP>x");
    SCOPED_TRACE(args.empty() ? "no argument" : args[0]);
    EXPECT_EQ(r.exit_code, 1);
    // Exactly one snapshot means that no further key was waited for once x had closed the box.
    ASSERT_EQ(r.snapshots.size(), 1u);
    const Snapshot& s = r.snapshots[0];
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.cells(10 + i, 12, 55), box[i]) << "row " << 10 + i;
    EXPECT_EQ(s.attr(12, 16), 0x70);
  }
  for (const char* keys : {"<ENTER>", "<ESC>", "<F3>", "<LCLICK>", "<RCLICK>"}) {
    EXPECT_EQ(view(std::vector<std::string>{"MISSING.HLP"}, keys).exit_code, 1) << keys;
  }
}

// The viewer as the main program runs it: the parent's display afterwards is
// what the viewer left.
class ViewerChild : public Viewer {
 protected:
  void SetUp() override {
    // The parent starts the viewer by the bare name vokhlp, so a link of that name is put in the
    // directory it runs in.
    ASSERT_EQ(::symlink(bin("vokhlp").c_str(), (dir + "/vokhlp").c_str()), 0);
  }
  // TEST.HLP must be written first unless the error box is wanted; the exit code is the parent's,
  // not the viewer's.
  HeadlessResult run(const std::string& keys, const std::vector<std::string>& env = {}) {
    return run_headless(HELP_PARENT, {"TEST.HLP"}, keys, dir, env);
  }
};

TEST_F(ViewerChild, EscapeLeavesThePageOnTheDisplay) {
  file("TEST.HLP", lines_of(30));
  HeadlessResult r = run("N<ESC>");
  EXPECT_EQ(r.exit_code, 3);  // the parent ran out of keys
  const Snapshot& s = r.last();
  EXPECT_EQ(page_row(s, 0), "line 19");
  EXPECT_EQ(page_row(s, 11), "line 30");
  const std::string blank_row = "║" + std::string(77, ' ') + "║";
  // The line character takes several bytes in UTF-8, so the border is built by appending a string
  // 77 times, not by repeating a char.
  const std::string bottom = "╚" + [] { std::string e; for (int i = 0; i < 77; ++i) e += "═"; return e; }() + "╝";
  EXPECT_EQ(rtrim(s.rows[20]), blank_row);
  EXPECT_EQ(rtrim(s.rows[21]), blank_row);
  EXPECT_EQ(rtrim(s.rows[22]), blank_row);
  // Escape removes the menu by blanking rows 20 to 22 and drawing the bottom border one row
  // higher, in row 23.
  EXPECT_EQ(rtrim(s.rows[23]), bottom);
  EXPECT_EQ(rtrim(s.rows[24]), "");
  // Row 24 holds only blanks, so the reverse bar across the frame's 79 columns shows in the
  // attributes alone.
  for (int x = 0; x < 79; ++x) EXPECT_EQ(s.attr(24, x), 0x70) << x;
  EXPECT_EQ(s.attr(1, 2), 0x0E);
}

TEST_F(ViewerChild, QuitClearsTheDisplayAndGivesTheCursorBack) {
  // Also from a 40-column mode, whose restoring clears the display and
  // homes the cursor.
  for (const char* mode : {"3", "1"}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    file("TEST.HLP", lines_of(30));
    HeadlessResult r = run("NQ", {std::string("VOK_VIDEO_MODE=") + mode});
    const Snapshot& s = r.last();
    for (int i = 0; i < 25; ++i) EXPECT_EQ(rtrim(s.rows[i]), "") << i;
    // Row 5, column 7 is where the parent put the cursor before starting the viewer.
    EXPECT_EQ(s.cursor_row, 5);
    EXPECT_EQ(s.cursor_col, 7);
    // A file that cannot be opened ends the same way.
    ::unlink((dir + "/TEST.HLP").c_str());
    // With the file gone the viewer shows its error box, and x closes it.
    HeadlessResult bad = run("x", {std::string("VOK_VIDEO_MODE=") + mode});
    EXPECT_EQ(bad.last().cursor_row, 5);
    EXPECT_EQ(bad.last().cursor_col, 7);
  }
}

TEST_F(ViewerChild, FortyColumnModeComesBack) {
  file("TEST.HLP", lines_of(30));
  // Quit and Escape end the viewer by different code, so both are checked for giving the mode
  // back.
  for (const char* keys : {"N<SNAP>Q", "N<SNAP><ESC>"}) {
    HeadlessResult r = run(keys, {"VOK_VIDEO_MODE=1"});
    SCOPED_TRACE(keys);
    ASSERT_GE(r.snapshots.size(), 2u);
    EXPECT_EQ(r.snapshots[0].mode, 3);  // the viewer's pages in 80 columns
    EXPECT_EQ(page_row(r.snapshots[0], 0), "line 19");
    EXPECT_EQ(r.last().mode, 1);        // the parent's mode afterwards
    EXPECT_EQ(r.last().rows[0].size(), 40u);
  }
}

}  // namespace
