// Microbenchmarks of the operations every data line goes through: splitting
// it into cells, testing a cell for the missing mark, converting it, and the
// update of a day's accumulators by a record of four sensors.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "export/export_reader.hpp"
#include "export/sensors.hpp"
#include "fields/fields.hpp"
#include "stats/day_stats.hpp"

namespace {

using namespace resumemois;

// A header and two data lines as make-export writes them for the benchmark
// input: an ISS block of 40 cells, AGR, INT with four extra cells, BAR.
constexpr std::string_view HeaderLine =
    "Date & Heure;ISS Jardin;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;AGR Potager;;;;;;"
    "INT Salon;;;;;;BAR Console;;";
constexpr std::string_view MorningLine =
    "2024-05-01 01:23:12;6.8;100;5.0;5.1;5.2;5.3;5.4;5.5;5.6;5.7;5.8;5.9;6.0;6.1;6.2;6.3;"
    "9.6;6.5;9.6;6.7;6.8;6.9;7.0;7.1;----;7.3;0.2;7.5;----;0;----;7.9;8.0;8.1;8.2;8.3;8.4;"
    "8.5;8.6;8.7;11.3;11.2;11.0;----;24;59;19.2;50;18.0;19.0;20.0;21.0;1016.1;1015.7;984.6";
constexpr std::string_view NoonLine =
    "2024-05-01 11:06:32;16.7;----;14.9;15.0;15.1;15.2;15.3;15.4;15.5;15.6;15.7;----;15.9;"
    "16.0;16.1;16.2;10.3;16.4;10.3;16.6;16.7;16.8;16.9;17.0;17.1;17.2;2.2;17.4;17.5;302;2.4;"
    "17.8;17.9;18.0;18.1;18.2;18.3;18.4;18.5;18.6;11.5;11.4;----;10.7;18;53;21.1;46;18.0;"
    "19.0;20.0;21.0;1015.9;1015.5;984.4";

// Cells of the kinds a record holds: one-decimal values, whole numbers,
// pressures, missing marks, a cell with blanks around it.
constexpr std::array<std::string_view, 12> Cells = {
    "16.7", "100", "----", "-3.4", "1015.9", "0", "302", "2.2", " 12.3 ", "984.4", " ---- ", "53"};
// The same without the missing marks, for the conversion alone.
constexpr std::array<std::string_view, 10> Numbers = {"16.7", "100", "-3.4", "1015.9", "0",
                                                      "302",  "2.2", "12.3", "984.4",  "53"};

void BM_SplitLine(benchmark::State& state) {
  TLineCells cells;
  for (auto _ : state) {
    SplitLine(NoonLine, cells);
    benchmark::DoNotOptimize(cells.Starts.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * NoonLine.size()));
}
BENCHMARK(BM_SplitLine);

void BM_ParseValue(benchmark::State& state) {
  for (auto _ : state) {
    for (std::string_view text : Numbers) benchmark::DoNotOptimize(ParseValue(text));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Numbers.size()));
}
BENCHMARK(BM_ParseValue);

// The general conversion alone, without the fast road ParseValue takes first.
void BM_ParseValueGeneral(benchmark::State& state) {
  for (auto _ : state) {
    for (std::string_view text : Numbers) benchmark::DoNotOptimize(ParseValueGeneral(text));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Numbers.size()));
}
BENCHMARK(BM_ParseValueGeneral);

void BM_RemoveBlanksAndMissingMark(benchmark::State& state) {
  std::string scratch;
  for (auto _ : state) {
    for (std::string_view text : Cells) {
      benchmark::DoNotOptimize(IsMissingMark(RemoveBlanks(text, scratch)));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Cells.size()));
}
BENCHMARK(BM_RemoveBlanksAndMissingMark);

// What UpdateDay does with each cell: blanks, missing mark and conversion.
void BM_ReadMeasurement(benchmark::State& state) {
  std::string scratch;
  for (auto _ : state) {
    for (std::string_view text : Cells) {
      double value = 0.0;
      benchmark::DoNotOptimize(ReadMeasurement(text, scratch, value));
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Cells.size()));
}
BENCHMARK(BM_ReadMeasurement);

void BM_UpdateDay(benchmark::State& state) {
  TCellViews header;
  SplitFields(HeaderLine, header);
  const TSensors sensors = DiscoverSensors(header);
  DayStatistics stats(sensors);
  TLineCells cells;
  SplitLine(MorningLine, cells);
  stats.StartDay(cells, DecodeTimestamp(cells[0]).Time);
  SplitLine(NoonLine, cells);
  const std::string_view time = DecodeTimestamp(cells[0]).Time;
  for (auto _ : state) {
    stats.UpdateDay(cells, time, 1);
    benchmark::DoNotOptimize(stats.Sensor(0));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_UpdateDay);

}  // namespace

BENCHMARK_MAIN();
