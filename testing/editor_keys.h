// The key bytes the tests of the field and line editors queue with
// ScriptedKeys, and a marked screen row that shows every cell an editor
// writes.
#pragma once

#include <string>

namespace fich {

struct Session;

namespace testing {

// Fills screen row `row` with '#'.
void MarkRow(Session& s, int row);

// The keys, for a test to take in with `using namespace`.
namespace editor_keys {

// The two bytes of the extended key `scan`.
inline std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// `keys` `times` times over.
std::string Repeat(const std::string& keys, int times);

inline const std::string kLeft = Ext(75);
inline const std::string kRight = Ext(77);
inline const std::string kHome = Ext(71);
inline const std::string kEnd = Ext(79);
inline const std::string kUp = Ext(72);
inline const std::string kDown = Ext(80);
inline const std::string kPgUp = Ext(73);
inline const std::string kPgDn = Ext(81);
inline const std::string kIns = Ext(82);
inline const std::string kDel = Ext(83);
inline const std::string kF3 = Ext(61);
inline const std::string kF4 = Ext(62);
inline const std::string kShiftTab = Ext(15);
inline const std::string kCtrlPgUp = Ext(4);
inline const std::string kCtrlPgDn = Ext(118);

}  // namespace editor_keys
}  // namespace testing
}  // namespace fich
