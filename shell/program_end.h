// The ways the program ends.
#pragma once

namespace fich {

struct Session;

// Closes the index and then the source file of every slot that holds
// them, open or not; a slot closed so keeps its status but holds no
// handles.
void CloseOpenSlots(Session& s);

// Closes what Exit closes, writes out the output file, hands the last printing to the host and ends
// the process with `status`; `message` (may be null) goes to standard error, after a line such as
// "fich: printer 1: <reason>" when the last print job failed. Ended from outside (a status above
// kSignalStatusBase) while a record is edited, its text is rescued first (RescueEditedText) and
// the line telling of it comes first. The screen is left as it stands.
[[noreturn]] void EndProgram(Session& s, int status, const char* message);

}  // namespace fich
