// Google Benchmark micro-benchmarks of the search's inner loops on the
// generated cards: marking a record's trigrams in a map sector, the
// candidate mask of a map sector and matching a folded record; the marking
// and the matching of the same cards as UTF-8 (Utf8Card) too.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_cards.h"
#include "bench/bench_session.h"
#include "search/search.h"
#include "storage/card_format.h"

namespace {

constexpr int kCards = 1024;

// A session with slot 0 set up as a card file of 256-byte records (no file
// is opened) and the generated cards, each padded with zeros to 1025 bytes;
// with `utf8`, a UTF-8 card file and its cards.
struct MicroFixture {
  explicit MicroFixture(bool utf8 = false) : bench("/tmp", "") {
    fich::FileSlot& f = bench.session.storage.slots[0];
    f.recordLength = fich::bench::kRecordLength;
    f.fileType = fich::FileType::kTextCard;
    if (utf8) f.encoding = fich::TextEncoding::kUtf8;
    for (int n = 1; n <= kCards; ++n) {
      std::string card = utf8 ? fich::bench::Utf8Card(n) : fich::bench::Card(n);
      card.resize(1025, '\0');
      cards.push_back(card);
    }
  }

  // Sets the key and its trigrams as the key prompt would.
  void SetKey(const char* key) {
    fich::Session& s = bench.session;
    std::snprintf(s.search.searchKey, sizeof s.search.searchKey, "%s", key);
    fich::ParseSearchKey(s);
    fich::HashKeyTrigrams(s);
  }

  // Map sectors of the cards, 16 cards to a sector.
  std::vector<std::vector<uint8_t>> Sectors() {
    std::vector<std::vector<uint8_t>> sectors(kCards / fich::kRecordsPerSector,
                                              std::vector<uint8_t>(fich::kMapSectorSize, 0));
    for (int n = 0; n < kCards; ++n) {
      fich::MarkRecordTrigrams(bench.session, 0, n % fich::kRecordsPerSector,
                               reinterpret_cast<const uint8_t*>(cards[n].data()),
                               sectors[n / fich::kRecordsPerSector].data());
    }
    return sectors;
  }

  fich::bench::BenchSession bench;
  std::vector<std::string> cards;
};

// Arg 0: code page 437 cards, 1: UTF-8 cards.
void BM_MarkRecordTrigrams(benchmark::State& state) {
  MicroFixture fx(state.range(0) == 1);
  std::vector<uint8_t> sector(fich::kMapSectorSize, 0);
  int n = 0;
  for (auto _ : state) {
    fich::MarkRecordTrigrams(fx.bench.session, 0, n % fich::kRecordsPerSector,
                             reinterpret_cast<const uint8_t*>(fx.cards[n].data()), sector.data());
    benchmark::DoNotOptimize(sector.data());
    n = (n + 1) % kCards;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) == 1 ? "UTF-8" : "code page 437");
}
BENCHMARK(BM_MarkRecordTrigrams)->DenseRange(0, 1);

// Arg 0: a rare term, 1: an AND, 2: an OR, 3: a term no card holds.
const char* const kKeys[] = {"zanzibar", "zanzibar&harbour", "zanzibar|quixotic", "xylophonist"};

void BM_CandidateMask(benchmark::State& state) {
  MicroFixture fx;
  std::vector<std::vector<uint8_t>> sectors = fx.Sectors();
  fx.SetKey(kKeys[state.range(0)]);
  // Planned once for the file, as the search does.
  const fich::CandidatePlan plan = fich::PlanCandidates(fx.bench.session.search);
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fich::PlannedCandidateMask(plan, sectors[k].data()));
    k = (k + 1) % sectors.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kKeys[state.range(0)]);
}
BENCHMARK(BM_CandidateMask)->DenseRange(0, 3);

void BM_MatchTerms(benchmark::State& state) {
  MicroFixture fx;
  fx.SetKey(kKeys[state.range(0)]);
  fich::Session& s = fx.bench.session;
  int n = 0;
  for (auto _ : state) {
    // The browse folds each candidate before matching it.
    fich::FoldRecordText(s, fx.cards[n].data());
    benchmark::DoNotOptimize(fich::MatchTerms(s));
    n = (n + 1) % kCards;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kKeys[state.range(0)]);
}
BENCHMARK(BM_MatchTerms)->DenseRange(0, 3);

// The same over the UTF-8 cards, the key fitted to a UTF-8 file.
void BM_MatchUtf8Terms(benchmark::State& state) {
  MicroFixture fx(true);
  fich::Session& s = fx.bench.session;
  std::snprintf(s.search.searchKey, sizeof s.search.searchKey, "%s", kKeys[state.range(0)]);
  fich::PrepareSearchKey(s);
  fich::FitSearchKey(s, fich::TextEncoding::kUtf8);
  int n = 0;
  for (auto _ : state) {
    fich::FoldRecordText(s, fx.cards[n].data(), fich::TextEncoding::kUtf8);
    benchmark::DoNotOptimize(fich::MatchTerms(s));
    n = (n + 1) % kCards;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kKeys[state.range(0)]);
}
BENCHMARK(BM_MatchUtf8Terms)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
