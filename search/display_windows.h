// The user's window settings: one or two windows, which window and format
// each file shows in, and the line advance with its "more" wait.
#pragma once

namespace fich {

struct Session;

// Window, Set: the number of windows and the top window's lines. Returns 27
// when left with Esc, else the last key read.
int SetWindows(Session& s);

// Window, Direct ('D') or Window, Format ('F') for every open file.
void DirectFileDisplay(Session& s, int choice);

// Advances window w by n lines, waiting at the more prompt first when the
// window is full. 'Y' (89) when no wait was needed, else the wait's key:
// 80 (Down) or 27 (Esc, nothing scrolled).
int WindowNewLine(Session& s, int w, int n);

// The "more" wait on row 22: Down (or P) and Esc end it, every other key,
// Up included, is ignored. Returns 80 or 27.
int MorePrompt(Session& s);

}  // namespace fich
