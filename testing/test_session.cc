/*
 * Turns the live screen's cells, recorded screens and the text of a screen dump into rows and
 * attributes that tests can compare.
 */
#include "testing/test_session.h"

#include <cstdlib>
#include <sstream>

namespace fich::testing {

std::string Padded(const std::string& text) {
  std::string row = text.substr(0, 80);
  row.append(80 - row.size(), ' ');
  return row;
}

std::string TestSession::Row(int row, int from, int count) const {
  std::string text;
  for (int c = from; c < from + count; ++c) {
    text += static_cast<char>(session.screen.cell(row, c).ch);
  }
  return text;
}

namespace {

std::string DumpLine(const std::string& dump, int line) {
  std::istringstream in(dump);
  std::string text;
  for (int i = 0; i <= line && std::getline(in, text); ++i) {
  }
  return text;
}

}  // namespace

std::string DumpRow(const std::string& dump, int row) { return DumpLine(dump, row); }

std::string TestSession::ScreenRow(size_t i, int row) const {
  return DumpRow(keys.screens().at(i), row);
}

int DumpAttr(const std::string& dump, int row, int col) {
  std::string hex = DumpLine(dump, kScreenRows + 1 + row).substr(2 * col, 2);
  return static_cast<int>(std::strtol(hex.c_str(), nullptr, 16));
}

}  // namespace fich::testing
