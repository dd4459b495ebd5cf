// The generated index cards the benchmarks share: cards of 150 to 250
// characters for 256-byte slots, a title paragraph and a body wrapped at 72
// columns, words drawn from a fixed vocabulary by a generator seeded with
// the record number alone, so card n is the same at every count. Rare terms
// sit at known records:
//   zanzibar  every card n with n % 10000 == 4321 (20 in 200,000)
//   quixotic  every card n with n % 25000 == 999  (8 in 200,000)
//   xylophonist never.
// Utf8Card(n) is card n written as UTF-8 with accented names (and the rare
// terms accented: zanzíbar, quíxotic), for the search of UTF-8 files.
#pragma once

#include <cstdint>
#include <string>

namespace fich::bench {

inline constexpr int kRecordLength = 256;
// The slots of the UTF-8 cards, whose accents take bytes more.
inline constexpr int kUtf8RecordLength = 320;
inline constexpr char kParagraphEnd = 13;
inline constexpr char kWrappedLineEnd = 10;
inline constexpr size_t kWrapColumn = 72;

// The common words of the cards; none holds a rare term.
inline constexpr const char* kWords[] = {
    "london",    "paris",   "smith",     "jones",    "letter",   "invoice",   "garden",
    "meeting",   "river",   "north",     "south",    "east",     "west",      "harbour",
    "account",   "order",   "delivery",  "customer", "supplier", "payment",   "receipt",
    "telephone", "address", "street",    "road",     "house",    "office",    "school",
    "church",    "market",  "bridge",    "station",  "railway",  "ticket",    "holiday",
    "summer",    "winter",  "spring",    "autumn",   "monday",   "tuesday",   "friday",
    "january",   "march",   "june",      "october",  "december", "brown",     "taylor",
    "williams",  "wilson",  "evans",     "thomas",   "roberts",  "johnson",   "walker",
    "wright",    "green",   "hall",      "wood",     "clarke",   "hughes",    "edwards",
    "turner",    "parker",  "cooper",    "morris",   "ward",     "baker",     "bennett",
    "book",      "library", "chapter",   "volume",   "edition",  "printer",   "paper",
    "report",    "minutes", "committee", "council",  "parish",   "county",    "village",
    "town",      "city",    "farm",      "field",    "orchard",  "apple",     "pear",
    "cherry",    "plum",    "wheat",     "barley",   "cattle",   "sheep",     "horse",
    "carriage",  "engine",  "motor",     "repair",   "service",  "contract",  "lease",
    "rent",      "deposit", "balance",   "credit",   "debit",    "bank",      "cheque",
    "note",      "memo",    "reminder",  "birthday", "wedding",  "funeral",   "visit",
    "doctor",    "nurse",   "hospital",  "medicine", "recipe",   "kitchen",   "bread",
    "butter",    "cheese",  "milk",      "tea",      "coffee",   "sugar",     "flour",
    "family",    "brother", "sister",    "mother",   "father",   "uncle",     "aunt",
    "cousin",    "friend",  "neighbour", "teacher",  "student",  "lesson",    "exam",
    "music",     "piano",   "violin",    "concert",  "theatre",  "film",      "picture",
    "camera",    "photo",   "album",     "stamp",    "coin",     "collection"};
inline constexpr uint64_t kWordCount = sizeof kWords / sizeof kWords[0];

// A small deterministic generator (splitmix64) seeded with the record number.
struct Draw {
  explicit Draw(uint64_t seed) : state(seed) {
    // Mixed once, so that neighbouring seeds start far apart.
    state = Next();
  }
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  const char* Word() { return kWords[Next() % kWordCount]; }
  uint64_t state;
};

// Card n in record text form: the title paragraph, then the body wrapped as
// the editor wraps it (a blank and a line feed), ending with a paragraph end.
inline std::string Card(int64_t n) {
  Draw d(static_cast<uint64_t>(n));
  const size_t length = 160 + d.Next() % 91;
  std::string title = std::string("Card ") + std::to_string(n) + " " + d.Word() + " " + d.Word();
  std::string text = title + kParagraphEnd;
  std::string body;
  if (n % 10000 == 4321) body += "zanzibar ";
  if (n % 25000 == 999) body += "quixotic ";
  // Words while they fit, keeping room for the year, the line ends and the
  // paragraph end.
  for (;;) {
    const std::string word = d.Word();
    if (text.size() + body.size() + word.size() + 1 > length - 10) break;
    body += word + ' ';
  }
  body += std::to_string(1900 + d.Next() % 125);
  // Wrap the body at kWrapColumn: a blank then LF where a line ends.
  size_t lineStart = 0;
  size_t lastBlank = std::string::npos;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == ' ') lastBlank = i;
    if (i - lineStart >= kWrapColumn && lastBlank != std::string::npos && lastBlank > lineStart) {
      body.insert(lastBlank + 1, 1, kWrappedLineEnd);
      lineStart = lastBlank + 2;
      lastBlank = std::string::npos;
    }
  }
  return text + body + kParagraphEnd;
}

// The words Utf8Card writes accented: names, places and the rare terms.
inline constexpr const char* kAccented[][2] = {
    {"smith", "Smíth"},       {"jones", "Jönes"},      {"paris", "Pâris"},
    {"london", "Löndon"},     {"brown", "Bräun"},      {"wilson", "Wilsön"},
    {"evans", "Évans"},       {"thomas", "Thomás"},    {"johnson", "Jóhnson"},
    {"walker", "Wälker"},     {"green", "Grün"},       {"hughes", "Hügues"},
    {"turner", "Türner"},     {"morris", "Mörris"},    {"baker", "Bäcker"},
    {"bennett", "Bénnett"},   {"street", "Straße"},    {"cooper", "Cöoper"},
    {"zanzibar", "zanzíbar"}, {"quixotic", "quíxotic"}};

// Card n as UTF-8, its accented words in place of the plain ones. The
// accents take a byte more each: the card fits kUtf8RecordLength.
inline std::string Utf8Card(int64_t n) {
  const std::string plain = Card(n);
  std::string text;
  size_t i = 0;
  while (i < plain.size()) {
    size_t end = i;
    while (end < plain.size() && plain[end] >= 'a' && plain[end] <= 'z') ++end;
    if (end == i) {
      text += plain[i++];
      continue;
    }
    std::string word = plain.substr(i, end - i);
    for (const auto& pair : kAccented) {
      if (word == pair[0]) word = pair[1];
    }
    text += word;
    i = end;
  }
  return text;
}

// The card as one line for line-based tools: paragraph and line ends become blanks.
inline std::string Line(const std::string& card) {
  std::string line;
  for (char c : card) {
    if (c == kParagraphEnd) {
      line += ' ';
    } else if (c != kWrappedLineEnd) {
      line += c;
    }
  }
  return line;
}

}  // namespace fich::bench
