// Record text through the editor's line buffer: any bytes unpacked at any
// margin, as code page 437 or as UTF-8 text, then split, joined, reflowed, and blocks copied, taken
// out and inserted, then packed. Nothing is written outside the line and block buffers (guard bytes
// around them) or the packed text (a buffer of exactly its size, which AddressSanitizer watches),
// and what pack wrote comes back byte for byte through unpack and pack.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "edit/block_text.h"
#include "edit/edit_state.h"
#include "edit/line_buffer.h"
#include "fuzz/fuzz_support.h"
#include "storage/card_format.h"

using fich::fuzz::FuzzInput;
using fich::fuzz::Require;

namespace {

constexpr int kGuardSize = 64;
constexpr uint8_t kGuardByte = 0xA5;

// A line buffer between guard bytes.
struct GuardedBuffer {
  uint8_t before[kGuardSize];
  fich::LineBuffer buffer;
  uint8_t after[kGuardSize];

  GuardedBuffer() {
    std::memset(before, kGuardByte, kGuardSize);
    std::memset(after, kGuardByte, kGuardSize);
  }
  void Check() const {
    for (int i = 0; i < kGuardSize; ++i) {
      Require(before[i] == kGuardByte && after[i] == kGuardByte, "the guard bytes stay");
    }
    for (const fich::EditorLine& line : buffer.lines) {
      Require(line.text[fich::kLineBytes] == 0, "the byte after the line's last ends every line");
    }
  }
};

// Packs `buffer` into a buffer of exactly the packed size.
std::string Pack(const fich::LineBuffer& buffer, int workMargin, int rightMargin) {
  auto text = std::make_unique<char[]>(fich::kPackedTextSize);
  const int n = fich::PackRecord(buffer, workMargin, rightMargin, text.get());
  Require(n >= 0 && n < fich::kPackedTextSize, "the packed text fits its buffer");
  Require(text[n] == 0, "the packed text ends with NUL");
  return std::string(text.get(), n);
}

// Unpacks `text`, handed over in a buffer of exactly its `recordLength`.
int Unpack(const std::string& text, int recordLength, int margin, GuardedBuffer& g,
           const fich::TextMeasure& measure) {
  auto record = std::make_unique<char[]>(recordLength);
  std::memset(record.get(), 0, recordLength);
  std::memcpy(record.get(), text.data(),
              text.size() < static_cast<size_t>(recordLength) ? text.size() : recordLength);
  const int used = fich::UnpackRecord(record.get(), recordLength, margin, g.buffer, measure);
  g.Check();
  return used;
}

// One step of the editor on the lines: what it is, and the line, column
// and extent it works at.
struct Step {
  uint8_t kind;
  uint8_t line;
  uint8_t column;
  uint8_t extent;
};

// Runs `step` on `lines`, with `block` as the block buffer, at `margin`;
// columns stay within what the editor's cursor reaches (0 to the margin).
void RunStep(const Step& step, GuardedBuffer& lines, GuardedBuffer& block, int margin,
             const fich::TextMeasure& measure) {
  const int line = step.line % fich::kEditorLines;
  const int column = step.column % (margin + 1);
  fich::BlockSpan span;
  span.anchorLine = line;
  span.anchorColumn = column;
  span.endLine = line + step.extent % (fich::kEditorLines - line);
  span.endColumn = (step.column ^ step.extent) % (margin + 1);
  switch (step.kind % 6) {
    case 0:
      fich::SplitLineText(
          lines.buffer, line,
          fich::ByteAtColumn(measure, fich::LineText(lines.buffer.lines[line]), column));
      break;
    case 1:
      fich::DeleteLineText(lines.buffer, line);
      break;
    case 2:
      fich::ReflowFrom(lines.buffer, margin, line, fich::kReflowToEnd, measure);
      break;
    case 3:
      fich::CopyBlock(lines.buffer, span, block.buffer, measure);
      break;
    case 4:
      fich::TakeOutBlock(lines.buffer, span, margin, measure);
      break;
    default:
      fich::InsertBlock(lines.buffer, block.buffer, margin, line, column, measure);
      break;
  }
  lines.Check();
  block.Check();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const int recordLength =
      fich::kMinRecordLength + input.Word() % (fich::kMaxRecordLength - fich::kMinRecordLength + 1);
  const uint8_t marginByte = input.Byte();
  const int rightMargin = 1 + marginByte % fich::kMaxWorkMargin;
  // The margin byte's top bit reads the text as UTF-8.
  const fich::TextMeasure measure{marginByte >= 128 ? fich::TextEncoding::kUtf8
                                                    : fich::TextEncoding::kCodePage437};
  std::vector<Step> steps(input.Byte() % 8);
  for (Step& step : steps) {
    step.kind = input.Byte();
    step.line = input.Byte();
    step.column = input.Byte();
    step.extent = input.Byte();
  }
  const std::string text = input.Rest();

  auto first = std::make_unique<GuardedBuffer>();
  const int margin = Unpack(text, recordLength, rightMargin, *first, measure);
  Require(margin >= 1 && margin <= fich::kMaxWorkMargin, "the text's margin is 1 to 76");
  for (const fich::EditorLine& line : first->buffer.lines) {
    Require(fich::LineColumns(line, measure) <= fich::kMaxLineText,
            "an unpacked line takes 77 columns at most");
    Require(std::strlen(line.text) <= static_cast<size_t>(fich::kLineBytes),
            "an unpacked line holds its bytes at most");
  }
  auto block = std::make_unique<GuardedBuffer>();
  for (const Step& step : steps) RunStep(step, *first, *block, margin, measure);
  const std::string packed = Pack(first->buffer, margin, rightMargin);

  auto second = std::make_unique<GuardedBuffer>();
  const int again = Unpack(packed, fich::kPackedTextSize, rightMargin, *second, measure);
  Require(again == margin, "the packed text keeps its margin");
  Require(Pack(second->buffer, again, rightMargin) == packed,
          "pack after unpack gives back what pack wrote");
  return 0;
}
