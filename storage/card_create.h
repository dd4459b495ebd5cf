// Building a new, empty card file: its two questions, the source and index
// files and their headers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/console_state.h"
#include "console/devices.h"

namespace fich {

struct Session;

// The value of an environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Reads an encoding's name, "utf-8" or "cp437" in any case, into
// *encoding. False for any other text.
bool ParseEncodingName(const char* name, TextEncoding* encoding);

// Whether the locale that the values of LC_ALL, LC_CTYPE and LANG name
// (the first set and not empty rules, as the C library reads them) spells
// its text in UTF-8: its character set, after the '.' of a name such as
// de_DE.UTF-8 or C.utf8, is UTF-8; a name without one ("C", "POSIX",
// "de_DE") is not.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// The encoding a new card file gets: FICH_ENCODING when it is set and not
// empty, else UTF-8 when the locale is UTF-8 (LocaleIsUtf8), else code
// page 437. False with the reason in *error when FICH_ENCODING names no
// encoding.
bool ChooseNewFileEncoding(const EnvironmentLookup& variable, TextEncoding* encoding,
                           std::string* error);

// Offers to build the file named by the slot's fileName, asks its record
// length and right margin, creates both files with their headers, puts them
// on disk and closes them. The file gets the encoding newFileEncoding
// names. 1 when built; 27 when the user declined or gave
// up (status 'C', fileName empty); 0 when a file or header could not be
// made (status 0): a file this create made is removed again, and one that
// was there before is left empty. An index file that is another file's
// (IndexOnDiskIsAnotherFiles) is left alone: 0 after the message, nothing
// made. `image` (kHeaderImageSize bytes) is the work area.
int CreateCardFile(Session& s, int slot, uint8_t* image);

// Builds the pair CreateCardFile builds, with the record length (32 to
// 4800), right margin (2 to 77) and encoding given instead of asked;
// results and failures as there. For a command run from the shell.
int BuildCardFile(Session& s, int slot, int recordLength, int rightMargin, uint8_t* image,
                  TextEncoding encoding = TextEncoding::kCodePage437);

// Whether the `size` bytes at `bytes`, the whole of a source file, hold no
// record and no text, so that a create may build over them: an empty
// file, or what a create cut off by a power cut before its header was on
// disk leaves. That is 1 to 256 zero bytes (the header's write dropped as
// the size grew), or fewer than 256 bytes that begin with the first
// kCardMagicSize bytes of the magic and agree with the header a create
// writes as far as they go. Anything else never is: a shorter start of
// the magic is a text file's text, and 256 bytes that are not zero are a
// header.
bool IsUnbuiltSource(const uint8_t* bytes, int64_t size);

// What FindUnbuiltSource learnt of a source file.
enum class Unbuilt { kNo, kYes, kUnreadable };

// Reads the open source file `h` of `size` bytes and tells whether it is
// unbuilt (IsUnbuiltSource); a file larger than a header is not, unread.
// kUnreadable when its bytes cannot be read (not reported).
Unbuilt FindUnbuiltSource(FileServices& files, FileHandle h, int64_t size);

// Creates the slot's source file as sourceHandle, or takes one that is
// there and unbuilt (IsUnbuiltSource); a file that holds records or text
// is never emptied. 1 on success;
// 0 after the message, with status 0 and storageError 2: the file holds
// other bytes, its size or bytes cannot be learnt, it cannot be created, or it is there
// and cannot be opened (any reason but a missing file, told).
int CreateSourceFile(Session& s, int slot);

}  // namespace fich
