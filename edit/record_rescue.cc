#include "edit/record_rescue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/devices.h"
#include "console/text_codec.h"
#include "dialog/field_input.h"
#include "edit/block_text.h"
#include "edit/line_buffer.h"
#include "session.h"
#include "storage/record_text.h"

namespace fich {
namespace {

// The numbers a rescue file's name is tried with.
constexpr int kMaxRescueNumber = 999;

// The name of rescue file `number` of the card file `fileName` ("d:NAME.EXT"
// or "NAME.EXT"): in its folder, its name without the extension.
std::string RescueName(const char* fileName, int number) {
  std::string name = fileName;
  const size_t drive = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot >= drive) name.erase(dot);
  return name + "-rescue-" + std::to_string(number) + ".txt";
}

// The lines of record text `text`, without its margin prefix, as
// `fich show` prints them: each line end a line feed; UTF-8 text as it is,
// code page 437 bytes as their glyphs in UTF-8.
std::string ShownText(RecordText text, const TextMeasure& measure) {
  std::string out;
  const char* bytes = reinterpret_cast<const char*>(text.bytes);
  TextLines lines(text);
  for (TextLine line; lines.Next(&line);) {
    const std::string_view shown(bytes + line.start, line.length);
    if (measure.Utf8()) {
      out += shown;
    } else {
      AppendCp437AsUtf8(shown, &out);
    }
    if (line.end != kTextEnd) out += '\n';
  }
  return out;
}

// Writes `text` to the new file `name`; false with the reason in *error.
bool WriteNewFile(FileServices& files, const std::string& name, const std::string& text,
                  FileError* error) {
  const FileHandle h = files.Create(name.c_str());
  if (h == kNoHandle) {
    *error = files.LastError();
    return false;
  }
  const int64_t size = static_cast<int64_t>(text.size());
  const bool written = files.Write(h, text.data(), size) == size && files.Flush(h);
  *error = files.LastError();
  files.Close(h);
  if (!written) return false;
  if (!files.FlushFolderOf(name.c_str())) {
    *error = files.LastError();
    return false;
  }
  return true;
}

}  // namespace

std::string RescueEditedText(Session& s) {
  const EditState& edit = s.edit;
  if (edit.editedSlot < 0) return std::string();
  const FileSlot& f = s.storage.slots[edit.editedSlot];
  const int margin = f.workMargin;
  const TextMeasure measure{f.encoding};
  // The lines as they stand, the line being edited in a copy included.
  LineBuffer lines = edit.lineBuffer;
  if (edit.lastLineCopy != nullptr) lines.lines[kEditorLines - 1] = *edit.lastLineCopy;
  // A moved block goes back in at the cursor, or after the text when it
  // does not fit there.
  std::string block;
  if (edit.blockInTransit) {
    const int line = edit.windows[edit.editedWindow].currentLine;
    const int column = static_cast<unsigned char>(edit.descriptor[kDescriptorColumn]);
    if (!InsertBlock(lines, edit.blockBuffer, margin, line, column, measure).inserted) {
      std::vector<char> packed(kPackedTextSize);
      block.assign(packed.data(), PackRecord(edit.blockBuffer, margin, margin, packed.data()));
    }
  }
  if (block.empty() &&
      PackAlike(lines, margin, edit.openedLines, edit.openedMargin, f.rightMargin)) {
    return std::string();
  }
  std::vector<char> packed(kPackedTextSize);
  const int n = PackRecord(lines, margin, f.rightMargin, packed.data());
  const std::string text =
      ShownText(ReadRecordText(packed.data(), n), measure) +
      ShownText(ReadRecordText(block.data(), static_cast<int>(block.size())), measure);

  std::string line = "fich: the text being edited (";
  line += edit.editedRecord > 0 ? "record " + std::to_string(edit.editedRecord) : "a record";
  line += std::string(" of ") + f.fileName + ") was not stored";
  FileServices& files = *s.dev.files;
  for (int number = 1; number <= kMaxRescueNumber; ++number) {
    const std::string name = RescueName(f.fileName, number);
    const FileHandle h = files.OpenForReading(name.c_str());
    if (h != kNoHandle) {
      files.Close(h);
      continue;
    }
    FileError error = files.LastError();
    // A file there that cannot be read is taken all the same.
    if (error == FileError::kNoPermission) continue;
    if (error == FileError::kNotFound && WriteNewFile(files, name, text, &error)) {
      return line + "; it is saved in " + name;
    }
    return line + ", and could not be saved in " + name + ": " + FileErrorText(error);
  }
  return line + ", and could not be saved: every name up to " +
         RescueName(f.fileName, kMaxRescueNumber) + " is taken";
}

}  // namespace fich
