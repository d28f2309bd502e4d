// Key-by-key cases of the field editor, run through edit_field on the
// headless display and through the state machine alone.  Keys are in the
// key-file notation; <SNAP> pauses are only for the display runs.
#pragma once

struct EditorCase {
  int width;
  const char* value;
  const char* keys;
  const char* out;
};

inline const EditorCase kEditorCases[] = {
  {8, "ABC", "<ENTER>", "ABC"},
  {8, "  AB", "<ENTER>", "  AB"},              // leading blanks stay
  {8, "    ", "<ENTER>", ""},
  {8, "", "<ENTER>", ""},
  {5, "HELLO", "J<ENTER>", "JELLO"},           // overwrite
  {5, "ABCDE", "<RIGHT><SNAP><RIGHT><SNAP><INS>x<ENTER>", "ABxCD"},  // insert loses the last
  {5, "ABCDE", "<INS><INS>x<ENTER>", "xBCDE"},  // insert toggled off again
  {3, "", "abcde<ENTER>", "abe"},              // the last column keeps being replaced
  {5, "ABCD", "<BS><SNAP><ENTER>", "ABCD"},     // backspace at column 0
  {5, "ABCD", "<RIGHT><SNAP><RIGHT><SNAP><BS><SNAP><ENTER>", "ACD"},
  {5, "ABCD", "<RIGHT><SNAP><BS><SNAP>x<ENTER>", "xCD"},
  {5, "ABCDE", "<END><DEL><SNAP><ENTER>", "ABCD"},  // Del at the last column blanks it
  {5, "ABCDE", "<DEL><SNAP><ENTER>", "BCDE"},
  {5, "ABCDE", "<RIGHT><SNAP><DEL><SNAP>x<ENTER>", "AxDE"},
  {6, "AB", "<END>x<ENTER>", "ABx"},
  {6, "A C", "<END>x<ENTER>", "A Cx"},
  {4, "ABCD", "<END>x<ENTER>", "ABCx"},       // full field: End is the last column
  {6, "AB", "<END><HOME>x<ENTER>", "xB"},
  {6, "ABC", "<END><LEFT><SNAP><LEFT><SNAP><LEFT><SNAP><LEFT><SNAP>x<ENTER>", "xBC"},
  {3, "ABC", "<RIGHT><SNAP><RIGHT><SNAP><RIGHT><SNAP>x<ENTER>", "ABx"},
  {6, "AB", "<PGUP><PGDN>x<ENTER>", "xB"},  // other extended keys are ignored
  {6, "", "<C-A>b<ENTER>", "\x01" "b"},          // control characters are typed
  {6, "", "a<TAB>", "a"},
  {6, "", "a<C-J>", "a"},
  {6, "", "a<C-Y>", "a"},
  {6, "", "a<DOWN>", "a"},
  {6, "AB  ", "<SPACE><SPACE><SPACE><ENTER>", ""},
  // Control bytes in a stored value are characters like any other.
  {8, "A\tB\nC\rD", "<ENTER>", "A\tB\nC\rD"},
  {6, "\bXY", "<RIGHT><SNAP>z<ENTER>", "\bzY"},
};
