// Card files for tests: their bytes as they lie on disk, to be put in a
// file double or a folder, and new card files made in a session slot by
// the program's own code (testing/card_builder.h), failing the test when
// a step fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/card_builder.h"

namespace fich {
struct Session;
}  // namespace fich

namespace fich::testing {

// The source header (256 bytes) of the card file `name` of
// `recordLength`-byte records and right margin `margin`.
std::string SourceHeaderBytes(const std::string& name, int recordLength,
                              int margin = kNewCardMargin);

// Its index header (512 bytes) as written with the source header: the
// source header's fields, kind word "Text" included, under the index magic,
// and the name without its drive at 256.
std::string IndexHeaderBytes(const std::string& name, int recordLength,
                             int margin = kNewCardMargin);

// Its index header as written alone, when an index is built for a file
// that has one: the same without the kind word.
std::string LoneIndexHeaderBytes(const std::string& name, int recordLength,
                                 int margin = kNewCardMargin);

// The whole card file: the source header, then each record's text padded
// with zero bytes to `recordLength`.
std::string CardFileBytes(const std::string& name, int recordLength,
                          const std::vector<std::string>& records, int margin = kNewCardMargin);

// Puts the new card file `name` of `recordLength`-byte records, open with
// its index, into `slot`: both files made on the session's file services
// (with the slot's margin) by MakeCardFile, then `records` stored as
// records 1, 2, ... Fails the test (fatally, so callers may wrap it in
// ASSERT_NO_FATAL_FAILURE) when a step fails.
void OpenNewCardFile(Session& s, int slot, const char* name, int recordLength = 100,
                     const std::vector<std::string>& records = {});

// Stores `text` as record `record` of the card file in `slot` and marks
// its trigrams in the map, as a commit of the record does; fails the test
// fatally when either write fails.
void StoreCardRecord(Session& s, int slot, int32_t record, const std::string& text);

}  // namespace fich::testing
