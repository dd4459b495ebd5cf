#include "cli/subcommands.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "cli/path_files.h"
#include "console/console.h"
#include "console/control_bytes.h"
#include "console/keys.h"
#include "console/text_codec.h"
#include "console/unicode.h"
#include "search/search.h"
#include "session.h"
#include "storage/card_create.h"
#include "storage/card_format.h"
#include "storage/import_runs.h"
#include "storage/journal.h"
#include "storage/open_file.h"
#include "storage/record_access.h"
#include "storage/record_text.h"
#include "storage/text_index.h"

namespace fich {
namespace {

// Every job works in the first slot; an import reads its text in the second.
constexpr int kCardSlot = 0;
constexpr int kTextSlot = 1;

// What a JSON line shows for a byte that is no part of UTF-8 text.
constexpr char32_t kReplacementCharacter = 0xFFFD;

void WriteOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Appends record bytes `bytes` spelt in `encoding` to `out` as UTF-8: a
// UTF-8 file's bytes as they are, a code page 437 file's as their glyphs.
void AppendRecordUtf8(std::string_view bytes, TextEncoding encoding, std::string* out) {
  if (encoding == TextEncoding::kUtf8) {
    out->append(bytes);
  } else {
    AppendCp437AsUtf8(bytes, out);
  }
}

// A record's text as the plain output shows it: each CR, LF or CR LF ends
// a line; the first line comes after `prefix`; every line ends with LF, or
// the last one with a NUL.
std::string PlainRecord(const std::string& prefix, std::string_view bytes, TextEncoding encoding,
                        bool nulEnd) {
  std::string out = prefix;
  RecordText text;
  text.bytes = reinterpret_cast<const uint8_t*>(bytes.data());
  text.size = static_cast<int>(bytes.size());
  TextLines lines(text, LineEnds::kCrLfAsOne);
  for (TextLine line; lines.Next(&line);) {
    if (line.start > 0) out.push_back('\n');
    AppendRecordUtf8(bytes.substr(line.start, line.length), encoding, &out);
  }
  out.push_back(nulEnd ? '\0' : '\n');
  return out;
}

std::string JsonRecordLine(const std::string& file, int32_t record, std::string_view bytes,
                           TextEncoding encoding) {
  // The name is the shell's own text; the record's bytes are code page 437
  // or UTF-8, its control characters escaped as JSON escapes them.
  std::string out = "{\"file\":";
  AppendJsonString(file, &out);
  out.append(",\"record\":").append(std::to_string(record)).append(",\"text\":");
  std::string text;
  if (encoding == TextEncoding::kCodePage437) {
    AppendCp437AsUtf8KeepingControls(bytes, &text);
  } else {
    // JSON is UTF-8 throughout: a byte that is no part of UTF-8 text (a
    // damaged record) is written as the replacement character.
    for (size_t i = 0; i < bytes.size();) {
      const Utf8Scalar at = DecodeUtf8(bytes.substr(i));
      if (at.status == Utf8Status::kValid) {
        text.append(bytes.substr(i, at.length));
        i += at.length;
      } else {
        AppendUtf8(kReplacementCharacter, &text);
        ++i;
      }
    }
  }
  AppendJsonString(text, &out);
  out.append("}\n");
  return out;
}

// The bytes of the hit or record now in the record buffer: a card record's
// stored bytes (`withPrefix` false: its lines, as the editor reads them
// after the margin prefix), or a text file's block from blockFrom to
// blockTo as it is shown. The plain text leaves out a first line feed: the
// end of the line before, as an import from a text file with CR LF line
// ends leaves it.
std::string HitBytes(Session& s, int slot, bool withPrefix) {
  const FileSlot& f = s.storage.slots[slot];
  const char* buffer = s.storage.recordBuffer;
  std::string bytes;
  if (f.fileType != FileType::kTextFile) {
    const RecordText text =
        withPrefix ? StoredText(buffer, f.recordLength) : ReadRecordText(buffer, f.recordLength);
    bytes.assign(buffer + text.linesStart, text.size - text.linesStart);
  } else {
    int from = s.search.blockFrom;
    int to = s.search.blockTo;
    if (f.encoding == TextEncoding::kUtf8) {
      // Whole characters only: a byte order mark, the end of a character
      // begun before the piece and one its end cuts are left out.
      if (f.currentRecord == 1) from = std::max<int>(from, f.textStart);
      while (from <= to && (static_cast<uint8_t>(buffer[from]) & 0xC0) == 0x80) ++from;
      if (from <= to) {
        const std::string_view piece(buffer + from, static_cast<size_t>(to - from + 1));
        to = from + static_cast<int>(Utf8WholeCharacters(piece)) - 1;
      }
    }
    for (int i = from; i <= to; ++i) {
      const uint8_t c = TranslateSlotTextByte(s, f, static_cast<uint8_t>(buffer[i]));
      if (c != 1) bytes.push_back(static_cast<char>(c));
    }
  }
  if (!withPrefix && !bytes.empty() && bytes[0] == kLineFeed) bytes.erase(0, 1);
  return bytes;
}

// Writes one hit or record; `first` false puts the blank line before it.
void WriteHit(Session& s, int slot, const std::string& name, const RecordFormat& format,
              bool* first) {
  const int32_t record = s.storage.slots[slot].currentRecord;
  const TextEncoding encoding = s.storage.slots[slot].encoding;
  if (format.json) {
    WriteOut(JsonRecordLine(name, record, HitBytes(s, slot, true), encoding));
    return;
  }
  if (!*first && !format.nulEnds) WriteOut("\n");
  *first = false;
  std::string prefix = name;
  prefix.append(":").append(std::to_string(record)).append(":");
  WriteOut(PlainRecord(prefix, HitBytes(s, slot, false), encoding, format.nulEnds));
}

// Maps `path` to the name the engine knows it by. False after telling why.
bool MapPath(CommandContext& c, const std::string& path, std::string* name) {
  std::string error;
  if (c.paths.Map(path, name, &error)) return true;
  c.tell(path + ": " + error);
  return false;
}

// Maps `path` and gives its name to `slot`, the engine's messages being
// about it. False after telling why.
bool NamePath(CommandContext& c, int slot, const std::string& path, std::string* name) {
  c.about = path;
  if (!MapPath(c, path, name)) return false;
  FileSlot& f = c.s.storage.slots[slot];
  std::snprintf(f.fileName, sizeof f.fileName, "%s", name->c_str());
  return true;
}

// Opens `path` in `slot` without asking anything; a card file without its
// index unless `indexNeeded`. False after telling why.
bool OpenPath(CommandContext& c, int slot, const std::string& path, std::string* name,
              bool indexNeeded = true) {
  if (!NamePath(c, slot, path, name)) return false;
  const int before = c.keys.messages();
  const int open = indexNeeded ? OpenWithoutAsking(c.s, slot) : OpenForReadingRecords(c.s, slot);
  if (open == 1) return true;
  if (c.keys.messages() == before) c.tell(path + ": no such file");
  c.paths.Unmap(*name);
  return false;
}

// Whether `path` names a file of no bytes, in which a search finds nothing
// (as grep finds nothing in it).
bool IsEmptyFile(CommandContext& c, const std::string& path) {
  std::string name;
  std::string error;
  if (!c.paths.Map(path, &name, &error)) return false;
  FileServices& files = *c.s.dev.files;
  const FileHandle h = files.OpenForReading(name.c_str());
  const bool empty = h != kNoHandle && files.Seek(h, 0, SeekOrigin::kEnd) == 0;
  if (h != kNoHandle) files.Close(h);
  c.paths.Unmap(name);
  return empty;
}

void ClosePath(CommandContext& c, int slot, const std::string& name) {
  CloseSlotFiles(c.s, slot);
  c.s.storage.slots[slot].status = SlotStatus::kClosed;
  c.paths.Unmap(name);
}

// Maps `path` for a job that writes a header, which holds the slot's name:
// the file's own name must serve. False after telling why.
bool MapForHeader(CommandContext& c, const std::string& path, std::string* name) {
  c.about = path;
  if (!MapPath(c, path, name)) return false;
  if (!c.paths.IsOwnName(*name)) {
    c.paths.Unmap(*name);
    c.tell(path +
           ": a name with a colon after a folder cannot be written into a card file's headers");
    return false;
  }
  FileSlot& f = c.s.storage.slots[kCardSlot];
  std::snprintf(f.fileName, sizeof f.fileName, "%s", name->c_str());
  return true;
}

// The name in its folder of the file that `path` (mapped to `name`) leads
// to, when it is spelled otherwise than `path` says (names match without
// regard to case); empty when it is spelled so, or cannot be learnt.
std::string OtherSpelling(CommandContext& c, const std::string& path, const std::string& name) {
  std::string given = path.substr(path.rfind('/') + 1);
  if (given.size() > 1 && given[1] == ':') given.erase(0, 2);
  constexpr int kFoundSize = 256;
  char found[kFoundSize];
  std::string other;
  for (bool more = c.paths.FindFirst(name.c_str(), found, kFoundSize); more;
       more = c.paths.FindNext(found, kFoundSize)) {
    if (strcasecmp(found, given.c_str()) != 0) continue;
    if (given == found) return "";
    if (other.empty()) other = found;
  }
  return other;
}

// No line that holds a record is longer: its 4,800 characters and a file
// name of 4,096 take at most six bytes each (a \u escape), with room left
// for the rest of the object.
constexpr size_t kLongestJsonLine = 64 * 1024;
constexpr int kLongestPathName = 4096;
static_assert(6 * (kMaxRecordLength + kLongestPathName) + 64 <= kLongestJsonLine);
// The most records a card file numbers.
constexpr int64_t kLastRecordNumber = INT32_MAX;

// The JSON lines of `import --json`, read from an open file a block at a
// time: each line checked and turned into the bytes of a record and the
// number it is to be.
class JsonRecordLines {
 public:
  // `shown` names the input in messages; `before` records are in the card
  // file: into an empty one each record keeps its number, into one that
  // holds records the first comes after them and the rest keep their
  // distances from it.
  JsonRecordLines(CommandContext& c, FileHandle h, std::string shown, int recordLength,
                  TextEncoding encoding, int32_t before)
      : c_(c),
        h_(h),
        shown_(std::move(shown)),
        recordLength_(recordLength),
        encoding_(encoding),
        before_(before) {}

  // Reads from the start of the file again. False after telling why.
  bool Restart() {
    line_ = 0;
    held_ = taken_ = 0;
    shiftKnown_ = false;
    if (c_.s.dev.files->Seek(h_, 0, SeekOrigin::kStart) == 0) return true;
    c_.tell(shown_ + ": " + FileErrorText(c_.s.dev.files->LastError()));
    return false;
  }

  // The next record: its bytes in *bytes and the number it is to be (1
  // for none: the next new record). 0 at the end; -1 after telling why
  // the input or a line cannot be taken.
  int64_t Next(std::string* bytes) {
    std::string text;
    for (;;) {
      const int got = NextLine(&text);
      if (got <= 0) return got;
      if (text.find_first_not_of(" \t\r") != std::string::npos) break;
    }
    const std::string where = shown_ + ":" + std::to_string(line_) + ": ";
    JsonRecord record;
    std::string error;
    if (!ParseJsonRecord(text, &record, &error)) {
      c_.tell(where + error);
      return -1;
    }
    bytes->clear();
    if (encoding_ == TextEncoding::kUtf8) {
      // A UTF-8 card file takes the text's bytes as they are.
      bytes->assign(record.text);
    } else if (!DecodeUtf8ToCp437(record.text, Unmapped::kRefuse, bytes)) {
      c_.tell(where + "the text holds a character that code page 437 has no byte for");
      return -1;
    }
    if (bytes->find('\0') != std::string::npos) {
      c_.tell(where + "the text holds a zero byte");
      return -1;
    }
    if (static_cast<int>(bytes->size()) > recordLength_) {
      c_.tell(where + "the text is longer than the record length " + std::to_string(recordLength_));
      return -1;
    }
    if (record.record < 1) return 1;
    if (!shiftKnown_) {
      shift_ = before_ == 0 ? 0 : int64_t{before_} + 1 - record.record;
      shiftKnown_ = true;
    }
    const int64_t at = record.record <= kLastRecordNumber ? record.record + shift_ : -1;
    if (at < 0 || at > kLastRecordNumber) {
      c_.tell(where + "record " + std::to_string(record.record) +
              " would be past the last record a card file holds");
      return -1;
    }
    return std::max<int64_t>(at, 1);
  }

 private:
  // The next line, without its LF, in *text: 1; 0 at the end of the
  // input; -1 after telling why.
  int NextLine(std::string* text) {
    text->clear();
    bool any = false;
    for (;;) {
      if (taken_ == held_) {
        const int64_t got = c_.s.dev.files->Read(h_, block_, sizeof block_);
        if (got < 0) {
          c_.tell(shown_ + ": " + FileErrorText(c_.s.dev.files->LastError()));
          return -1;
        }
        if (got == 0) {
          if (!any) return 0;
          ++line_;
          return 1;
        }
        held_ = got;
        taken_ = 0;
      }
      any = true;
      const char* from = block_ + taken_;
      const auto* lf = static_cast<const char*>(std::memchr(from, '\n', held_ - taken_));
      const int64_t size = lf != nullptr ? lf - from : held_ - taken_;
      if (static_cast<int64_t>(text->size()) + size > static_cast<int64_t>(kLongestJsonLine)) {
        c_.tell(shown_ + ":" + std::to_string(line_ + 1) + ": the line is longer than " +
                std::to_string(kLongestJsonLine) + " bytes, more than a record's line");
        return -1;
      }
      text->append(from, static_cast<size_t>(size));
      taken_ += size;
      if (lf != nullptr) {
        ++taken_;
        ++line_;
        return 1;
      }
    }
  }

  CommandContext& c_;
  FileHandle h_;
  std::string shown_;
  int recordLength_;
  TextEncoding encoding_;
  int32_t before_;
  int64_t line_ = 0;  // lines read
  char block_[64 * 1024];
  int64_t held_ = 0;   // bytes in block_
  int64_t taken_ = 0;  // of them, those read
  bool shiftKnown_ = false;
  int64_t shift_ = 0;  // from a line's record number to the card file's
};

// Imports the JSON lines of `path` ("-": standard input) into the card
// slot, holding `before` records. An input that can be read twice (a file
// that is not empty) has every line checked before anything is written;
// one that cannot (a pipe) stops at the first line that is not a record,
// the records before it kept. -1 after telling why nothing was written;
// else ImportRecords' result.
int ImportJsonLines(CommandContext& c, const std::string& path, int recordLength,
                    TextEncoding encoding, int32_t before) {
  Session& s = c.s;
  const bool standardInput = path == "-";
  const std::string shown = standardInput ? "(standard input)" : path;
  std::string name;
  if (!MapPath(c, standardInput ? "/dev/stdin" : path, &name)) return -1;
  FileServices& files = *s.dev.files;
  const FileHandle h = files.OpenForReading(name.c_str());
  if (h == kNoHandle) {
    c.tell(shown + ": " + FileErrorText(files.LastError()));
    c.paths.Unmap(name);
    return -1;
  }
  auto lines = std::make_unique<JsonRecordLines>(c, h, shown, recordLength, encoding, before);
  std::string bytes;
  bool checked = true;
  if (files.Seek(h, 0, SeekOrigin::kEnd) > 0) {
    checked = lines->Restart();
    int64_t got = 0;
    while (checked && (got = lines->Next(&bytes)) > 0) {
    }
    checked = checked && got == 0;
  }
  checked = checked && lines->Restart();
  int imported = -1;
  if (checked) {
    imported = ImportRecords(s, kCardSlot, [&]() -> int64_t {
      const int64_t at = lines->Next(&bytes);
      if (at > 0) std::memcpy(s.storage.recordBuffer, bytes.data(), bytes.size());
      return at;
    });
  }
  files.Close(h);
  c.paths.Unmap(name);
  return imported;
}

// Opens the text file of an import in the text slot, ASCII, ended by
// `blockEnd` (-1: its own line end). False after telling why.
bool OpenImportText(CommandContext& c, const std::string& path, int blockEnd, std::string* name) {
  if (!NamePath(c, kTextSlot, path, name)) return false;
  FileSlot& f = c.s.storage.slots[kTextSlot];
  const int before = c.keys.messages();
  bool open = OpenSourceFile(c.s, kTextSlot) == 1 &&
              ReadHeaders(c.s, kTextSlot, HeadersToRead::kSource) == 1;
  bool told = c.keys.messages() != before;
  if (open && f.fileType != FileType::kTextFile) {
    c.tell(path + ": a card file, not a text file");
    open = false;
    told = true;
  }
  if (!open) {
    if (!told) c.tell(path + ": no such file");
    ClosePath(c, kTextSlot, *name);
    return false;
  }
  if (blockEnd < 0) blockEnd = DefaultBlockEnd(c.s, f, kAsciiText);
  if (blockEnd < 0) {
    // No line end is guessed for a text whose start cannot be read.
    c.tell(path + ": " + FileErrorText(c.s.dev.files->LastError()));
    ClosePath(c, kTextSlot, *name);
    return false;
  }
  f.textKind = kAsciiText;
  f.blockEnd = static_cast<int16_t>(blockEnd);
  f.recordLength = kTextBlockSize;
  f.notIndexed = IndexUse::kNotUsed;
  f.status = SlotStatus::kOpen;
  return true;
}

// Tells on standard error how the parsed key was read when its parsing
// left part of it out (or kept an empty term, which is never found), and
// why; `typed` is the key as given (UTF-8), read as in a UTF-8 file.
void TellHowTheKeyIsRead(CommandContext& c, const std::string& typed) {
  const SearchState& q = c.s.search;
  // The parsed terms as a key.
  std::string read;
  for (int g = 0; g <= q.groupLast; ++g) {
    if (g > 0) read.push_back('|');
    for (int t = 0; t <= q.termLast[g]; ++t) {
      if (t > 0) read.push_back('&');
      read.append(q.keyTerms[g][t]);
    }
  }
  std::string why;
  switch (q.keyStop) {
    case KeyStop::kWhole:
      if (q.keyTerms[q.groupLast][q.termLast[q.groupLast]][0] == 0) {
        why = "an empty term is never found";
      }
      break;
    case KeyStop::kShortTerm:
      why = "a term before & or | needs at least 3 characters";
      break;
    case KeyStop::kTermFull:
      why = "a term holds at most 20 characters";
      break;
    case KeyStop::kGroupFull:
      why = "a group holds at most 4 terms";
      break;
    case KeyStop::kKeyFull:
      why = "a key holds at most 4 groups";
      break;
    case KeyStop::kControl:
      why = "a control character ends the key";
      break;
  }
  if (why.empty()) return;
  c.tell("find: the key \"" + typed + "\" is read as \"" + read + "\": " + why);
}

}  // namespace

int RunFind(CommandContext& c, const FindOptions& o) {
  Session& s = c.s;
  std::snprintf(s.search.searchKey, kKeySize, "%s", o.key.c_str());
  PrepareSearchKey(s);
  FitSearchKey(s, TextEncoding::kUtf8);
  TellHowTheKeyIsRead(c, o.key);
  s.search.browseMode = BrowseMode::kSearch;
  bool error = false;
  bool first = true;
  int64_t total = 0;
  for (const std::string& path : o.files) {
    // The files after the limit are not searched, nor an empty file; a
    // count still names them.
    if ((o.maxHits > 0 && total >= o.maxHits) || IsEmptyFile(c, path)) {
      if (o.count) WriteOut(path + ":0\n");
      continue;
    }
    std::string name;
    if (!OpenPath(c, kCardSlot, path, &name)) {
      error = true;
      continue;
    }
    if (!KeyFitsFile(s, kCardSlot) && s.storage.slots[kCardSlot].encoding != TextEncoding::kUtf8) {
      c.tell("find: " + path + " holds code page 437 text, which lacks a character of the key \"" +
             o.key + "\": nothing there can match it");
    }
    int64_t hits = 0;
    s.search.hitSink = [&](Session& session, int slot) {
      ++hits;
      ++total;
      if (!o.count && !o.names) WriteHit(session, slot, path, o.format, &first);
      if (o.names || (o.maxHits > 0 && total >= o.maxHits)) return static_cast<int>(kKeyEsc);
      return 0;
    };
    const int before = c.keys.messages();
    // Each file is searched afresh: the stop of the one before is not its own.
    s.search.searchAbort = 0;
    SearchFile(s, kCardSlot);
    s.search.hitSink = nullptr;
    if (c.keys.messages() != before) error = true;
    ClosePath(c, kCardSlot, name);
    if (o.count) WriteOut(path + ":" + std::to_string(hits) + "\n");
    if (o.names && hits > 0) WriteOut(path + (o.format.nulEnds ? std::string(1, '\0') : "\n"));
  }
  if (error) return kExitError;
  return total > 0 ? kExitDone : kExitNothingFound;
}

int RunShow(CommandContext& c, const std::string& file, int64_t first, int64_t last, bool all,
            const RecordFormat& format) {
  Session& s = c.s;
  std::string name;
  // Records are read one after the other: a card file's index is not used.
  if (!OpenPath(c, kCardSlot, file, &name, false)) return kExitError;
  s.storage.storageError = kStorageOk;
  const int32_t count = RecordCount(s, kCardSlot);
  if (s.storage.storageError != kStorageOk) {
    // Not known to be empty: an error, never no records.
    const FileError why = s.dev.files->LastError();
    ClosePath(c, kCardSlot, name);
    c.tell(file + ": " + FileErrorText(why));
    return kExitError;
  }
  if (all) {
    first = 1;
    last = count;
  } else if (first > count) {
    ClosePath(c, kCardSlot, name);
    c.tell(file + ": no record " + std::to_string(first) + " (the file has " +
           std::to_string(count) + ")");
    return kExitError;
  }
  bool firstOut = true;
  s.search.browseMode = BrowseMode::kBrowse;
  s.search.hitSink = [&](Session& session, int slot) {
    FileSlot& f = session.storage.slots[slot];
    // The scan goes on after the record left in currentRecord.
    if (f.currentRecord < first) {
      f.currentRecord = static_cast<int32_t>(first - 1);
      return 0;
    }
    if (f.currentRecord > last) return static_cast<int>(kKeyEsc);
    if (!HitBytes(session, slot, true).empty()) {
      WriteHit(session, slot, file, format, &firstOut);
    }
    return 0;
  };
  const int before = c.keys.messages();
  if (first <= last) SearchFile(s, kCardSlot);
  s.search.hitSink = nullptr;
  s.search.browseMode = BrowseMode::kSearch;
  const bool failed = c.keys.messages() != before;
  ClosePath(c, kCardSlot, name);
  return failed ? kExitError : kExitDone;
}

int RunImport(CommandContext& c, const ImportOptions& o) {
  Session& s = c.s;
  std::string cardName;
  if (!OpenPath(c, kCardSlot, o.cardFile, &cardName)) return kExitError;
  const FileSlot& card = s.storage.slots[kCardSlot];
  if (card.fileType == FileType::kTextFile) {
    ClosePath(c, kCardSlot, cardName);
    c.tell(o.cardFile + ": a text file, not a card file");
    return kExitError;
  }
  const int32_t before = RecordCount(s, kCardSlot);
  int ok = 0;
  if (o.json) {
    ok = ImportJsonLines(c, o.source, card.recordLength, card.encoding, before);
    if (ok < 0) {
      ClosePath(c, kCardSlot, cardName);
      return kExitError;
    }
  } else {
    std::string textName;
    if (!OpenImportText(c, o.source, o.blockEnd, &textName)) {
      ClosePath(c, kCardSlot, cardName);
      return kExitError;
    }
    // What goes wrong from here is told of the card file.
    c.about = o.cardFile;
    // --from-utf8 reads the text as UTF-8 whatever its first bytes tell.
    if (o.fromUtf8) s.storage.slots[kTextSlot].encoding = TextEncoding::kUtf8;
    ok = ImportTextFile(s, kTextSlot, kCardSlot);
    ClosePath(c, kTextSlot, textName);
  }
  // The import has put what it added on disk, a failed one too: a failed
  // sync is not tried again.
  const int32_t after = RecordCount(s, kCardSlot);
  ClosePath(c, kCardSlot, cardName);
  const int32_t added = after - before;
  if (added == 0) {
    c.tell(o.cardFile + ": no records added");
  } else {
    c.tell(o.cardFile + ": " + std::to_string(added) + (added == 1 ? " record" : " records") +
           " added, " + std::to_string(before + 1) + " to " + std::to_string(after));
  }
  return ok == 1 ? kExitDone : kExitError;
}

int RunIndex(CommandContext& c, const std::string& file, int kind, int blockEnd) {
  Session& s = c.s;
  std::string name;
  if (!MapForHeader(c, file, &name)) return kExitError;
  FileSlot& f = s.storage.slots[kCardSlot];
  const int before = c.keys.messages();
  if (OpenSourceFile(s, kCardSlot) == 0 || ReadHeaders(s, kCardSlot, HeadersToRead::kSource) == 0 ||
      RollBackInterruptedChange(s, kCardSlot) == 0) {
    if (c.keys.messages() == before) c.tell(file + ": no such file");
    ClosePath(c, kCardSlot, name);
    return kExitError;
  }
  if (f.fileType != FileType::kTextFile && (kind != 0 || blockEnd >= 0)) {
    ClosePath(c, kCardSlot, name);
    c.tell(file + ": --kind and --end are for text files; this is a card file");
    return kExitError;
  }
  // Another file's index of the same stem is left alone, as Open leaves it.
  if (IndexOnDiskIsAnotherFiles(s, kCardSlot)) {
    ShowAnotherFilesIndex(s, kCardSlot);
    ClosePath(c, kCardSlot, name);
    return kExitError;
  }
  if (f.fileType == FileType::kTextFile) {
    // A rebuild keeps what the old index tells of the text.
    int oldKind = 0;
    int oldEnd = -1;
    char indexName[kIndexNameSize];
    MakeIndexFileName(f.fileName, indexName);
    FileServices& files = *s.dev.files;
    const FileHandle h = files.OpenForReading(indexName);
    if (h != kNoHandle) {
      uint8_t header[kIndexHeaderSize] = {};
      if (files.Read(h, header, sizeof header) == kIndexHeaderSize && IsVersionOneIndex(header) &&
          header[kIndexKindAt] >= '1' && header[kIndexKindAt] <= '3') {
        oldKind = header[kIndexKindAt] - '0';
        oldEnd = header[kIndexEndAt];
      }
      files.Close(h);
    }
    f.textKind = static_cast<int16_t>(kind != 0 ? kind : oldKind != 0 ? oldKind : kAsciiText);
    if (blockEnd < 0) blockEnd = oldKind != 0 && kind == 0 ? oldEnd : -1;
    if (blockEnd < 0) blockEnd = DefaultBlockEnd(s, f, f.textKind);
    if (blockEnd < 0) {
      c.tell(file + ": " + FileErrorText(files.LastError()));
      ClosePath(c, kCardSlot, name);
      return kExitError;
    }
    f.blockEnd = static_cast<int16_t>(blockEnd);
    f.recordLength = kTextBlockSize;
  }
  const int built =
      IndexSourceFile(s, kCardSlot, reinterpret_cast<uint8_t*>(s.storage.recordBuffer));
  ClosePath(c, kCardSlot, name);
  return built == 1 ? kExitDone : kExitError;
}

int RunCreate(CommandContext& c, const std::string& file, int recordLength, int rightMargin,
              TextEncoding encoding) {
  Session& s = c.s;
  std::string name;
  if (!MapForHeader(c, file, &name)) return kExitError;
  FileServices& files = *s.dev.files;
  // Only a missing or unbuilt file (IsUnbuiltSource: empty, or as a
  // create cut off by a power cut leaves it) is built over; a file that
  // cannot be opened, measured or read may hold records.
  const FileHandle h = files.OpenForReading(name.c_str());
  int64_t size = 0;
  Unbuilt unbuilt = Unbuilt::kYes;
  FileError why = files.LastError();
  if (h != kNoHandle) {
    size = files.Seek(h, 0, SeekOrigin::kEnd);
    unbuilt = size < 0 ? Unbuilt::kUnreadable : FindUnbuiltSource(files, h, size);
    why = files.LastError();
    files.Close(h);
  }
  if ((h == kNoHandle && why != FileError::kNotFound) || unbuilt != Unbuilt::kYes) {
    std::string reason = FileErrorText(why);
    if (unbuilt == Unbuilt::kNo) {
      const std::string found = OtherSpelling(c, file, name);
      reason = "the file " + (found.empty() ? "" : found + " ") + "exists and is not empty";
    }
    c.paths.Unmap(name);
    c.tell(file + ": " + reason);
    return kExitError;
  }
  const int built = BuildCardFile(s, kCardSlot, recordLength, rightMargin,
                                  reinterpret_cast<uint8_t*>(s.storage.recordBuffer), encoding);
  ClosePath(c, kCardSlot, name);
  return built == 1 ? kExitDone : kExitError;
}

}  // namespace fich
