// The Search command: keys with & and |, the trigram prefilter over the map
// sectors, and the matching of records and text blocks.
#pragma once

#include <cstdint>

#include "search/search_state.h"

namespace fich {

struct FileSlot;
struct Session;

// The files SearchCommand searches.
enum class SearchScope : char {
  kThisFile = 'C',     // `slot` alone
  kChosenFiles = 'G',  // the files the user picks (`slot` is not used)
};

// Searches the files of `scope`, key after key, until Esc at the key
// prompt.
void SearchCommand(Session& s, int slot, SearchScope scope);

// The key prompt: 27 (Esc), 62 (F4: browse every record) or 1 (a key was
// accepted and parsed).
int EnterSearchKey(Session& s);

// What a typed key is, before it is searched for.
constexpr int kKeyAccepted = 1;
constexpr int kKeyTooShort = 2;  // fewer than 3 characters: asked again
constexpr int kKeyWildcard = 3;  // holds * + or ?
// Whether `key` may be searched for, and if not, why.
int CheckSearchKey(const char* key);

// The refusal shown for a key holding * + or ?.
extern const char kWildcardRefusal[];
// Shown on row 22, without a wait, when no chosen file held a hit; it
// stays until the next key is given.
extern const char kNothingFound[];

// Takes searchKey (UTF-8, as typed) as the key to search for: it becomes
// the prior key, and is fitted to code page 437 files (FitSearchKey).
void PrepareSearchKey(Session& s);

// Makes the key terms and trigrams of priorKey for files of `encoding`.
// UTF-8: each character search-folded (FoldUtf8ForSearch), a term at most
// 20 characters, 3 bytes after folding before & or |; a key that is not
// valid UTF-8 matches nothing. Code page 437: the key composed and
// converted to the code page into searchKey, folded, parsed and hashed as
// ParseSearchKey does; a key with a character the code page lacks
// matches nothing. Either sets keyUnmatched when nothing can match.
void FitSearchKey(Session& s, TextEncoding encoding);

// Fits the key to the slot's file's encoding when it was made for the
// other one; whether any record of it can match the key.
bool KeyFitsFile(Session& s, int slot);

// Splits the folded code page 437 searchKey into groups of terms (every
// byte from 32 on a term character); marks the accepted separators in
// searchKey and sets keyStop.
void ParseSearchKey(Session& s);

// Builds keyTrigrams from keyTerms.
void HashKeyTrigrams(Session& s);

// The records of a map sector (by mapBitMask) that may hold every trigram
// of some group of the key.
uint16_t CandidateMask(const Session& s, const uint8_t* words);

// The search's source of map sectors: map sector k (from 1) of the slot's
// index file, or nullptr after a failed read (reported). The sectors are
// read in runs of up to kRunSectors, held until the next search starts or
// a record or map sector is written; a run that cannot be read whole is
// read again sector by sector. The bytes stay valid until the next call.
const uint8_t* NextSearchSector(Session& s, int slot, int32_t k);

// Searches one open file, trying every record that may hit. A file whose
// record count cannot be learnt is not searched: "Error reading source
// file: " and the reason, and searchAbort 27.
void SearchFile(Session& s, int slot);

// Reads record currentRecord, matches it (each block of a text file) and
// runs the browse menu on every hit.
void TryRecord(Session& s, int slot);

// Nonzero when matchBuffer satisfies the key (always in browse mode).
int MatchTerms(const Session& s);

// CandidateMask and MatchTerms for the key held in `key`, the folded text
// in `text`: what needs no session, for any thread.
uint16_t KeyCandidateMask(const SearchState& key, const uint8_t* words);
int TextMatchesKey(const SearchState& key, const char* text);

// A key's trigram words as the candidate mask of every map sector takes
// them: each group's distinct words.
struct CandidatePlan {
  // Some group has no trigram: every record may hold the key.
  bool everyRecord = false;
  int groups = 0;
  // Group g's words are words[groupEnd[g - 1]] to words[groupEnd[g] - 1]
  // (from words[0] for group 0).
  int groupEnd[kKeyGroups] = {};
  uint16_t words[kKeyTrigramsSize] = {};
};

// The plan of the key's keyTrigrams.
CandidatePlan PlanCandidates(const SearchState& key);

// The records of a map sector that may hold every trigram of some group
// of the planned key, as CandidateMask gives them.
uint16_t PlannedCandidateMask(const CandidatePlan& plan, const uint8_t* words);

// The records of map sector k (from 1) among records 1 to `count` that
// may hold the planned key: bit j for record 16 (k - 1) + j.
uint16_t SectorCandidates(const CandidatePlan& plan, const uint8_t* words, int32_t k,
                          int32_t count);

// Whether record `record` of a file laid out as `f` holds a hit of `key`
// (in a text file: in one of its blocks), its bytes in `window` as
// ReadRecord leaves them (`bytes` from the file, zeros after them);
// `folded` takes kMatchBufferSize bytes of folded text. For any thread.
bool RecordHoldsHit(const SearchState& key, const FileSlot& f, int32_t record, const char* window,
                    int bytes, char* folded);

// Fill matchBuffer: a record's first 1025 bytes folded, or a text block
// with 0 as a blank and folded. Code page 437: ASCII letters to lower case
// (and their high-bit twins 0xC1-0xDA), a text block with bit 7 stripped.
// UTF-8: FoldUtf8ForSearch, never a character that the 1025 bytes' end or
// the block's edges cut.
void FoldRecordText(Session& s, const char* source,
                    TextEncoding encoding = TextEncoding::kCodePage437);
void FoldBlockText(Session& s, const char* source, int from, int to,
                   TextEncoding encoding = TextEncoding::kCodePage437);

}  // namespace fich
