// The program's own screen primitives: the fixed screen regions, parts of a
// line, the display windows with their frames, and the "WAIT" marker.
#pragma once

namespace fich {

struct Session;

// Chooses NormalAttr and HighlightAttr from the equipment word.
void ChooseAttributes(Session& s);
// Gives every window entry its start values and windowCount 1.
void InitWindowTable(Session& s);

// Clears rows 0-23; cursor to (0, 0). Row 24 is not touched.
void ClearWorkArea(Session& s);
// Clears rows 1-2 (menu and help rows); the cursor stays.
void ClearMenuRows(Session& s);
// Clears rows 22-24; the cursor stays.
void ClearBottomRows(Session& s);
// Clears from the cursor `n` further cells of its row (n = 0: to the end of
// the screen row for w = 0, or of window w's row); the cursor stays.
void ClearLine(Session& s, int w, int n);
// Blanks window w's text area and resets its line count.
void ClearWindow(Session& s, int w);
// Puts the cursor at (row, col) of window w's text area.
void SetWindowCursor(Session& s, int w, int row, int col);
// Frames window w: style 1 single, 2 double, larger a double frame with the
// margin mark 0xAE at column style - 2 (when 1..76). Nothing when w is above
// windowCount.
void DrawWindowFrame(Session& s, int style, int w);
// One display window of 17 rows with its single frame.
void ResetWindows(Session& s);
void CursorToStatusRow(Session& s);
// Parks the cursor below the screen.
void HideCursor(Session& s);
// Paints the blinking "WAIT" marker at (row, col) and hides the cursor.
// The next key read takes it down (GetKey).
void ShowWait(Session& s, int row, int col);

}  // namespace fich
