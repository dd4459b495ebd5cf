// The output file that found records are collected in.
#pragma once

namespace fich {

struct Session;

// Files, Open, Output: close the current output file, name, mode and
// routing to the printer.
void OutputFileCommand(Session& s);

// Puts ".out" on outputName, or builds the default name from the slot's
// file name when outputName is empty. A name that runs to 11 characters
// without a '.' would not fit with ".out": outputName is left empty then.
void MakeOutputName(Session& s, int slot);

// Opens the stream on outputName in outputMode; on failure outputName
// reads "ERROR**" and a beep sounds. 1 when open.
int OpenOutputFile(Session& s);

// Writes out and closes the stream, and empties outputName and outputMode;
// a failed write-out is reported on row 22 with the Enter wait.
void CloseOutputFile(Session& s);

// The same at the program's end: a failed write-out is not reported and no
// key is read.
void CloseOutputFileAtEnd(Session& s);

// True while an output file is open.
bool OutputFileOpen(const Session& s);

// Appends the record buffer's stored bytes and CR LF to the output file,
// puts them on disk, and prints the record when routing is on; refuses a
// text file. A record that cannot be written whole is reported and cut off
// again, so the file ends with the last whole record.
void WriteRecordToOutput(Session& s, int slot);

}  // namespace fich
