// make-export: writes a plausible weather-station export file, for the
// example month and the benchmarks.
//
//   make-export [--days N] [--cadence SECONDS] [--sensors ISS,AGR,INT,BAR]
//               [--missing FRACTION] [--iss-cells N] [--int-extra N]
//               [--year YYYY] [--month MM] [--seed N] [--readings N]
//               [--output FILE]
//
// The file has the header line naming the sensors, six preamble lines, then
// one reading per line, CR LF after each. Measurement cells are left "----"
// with the given probability. --readings stops after the first N readings,
// for an export of a few lines at any cadence (the benchmarks time the
// program's fixed cost per run on one).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// The defaults describe 31 days with a reading every 600 seconds: 86400 / 600 = 144 readings a
// day, 4464 in all.
struct Options {
  int days = 31;
  int cadence = 600;
  std::vector<std::string> sensors = {"ISS", "AGR", "INT", "BAR"};
  double missing = 0.01;
  // Record gives cells 0 to 30 of an ISS block their meaning, so 31 is the smallest width
  // ParseOptions accepts.
  int issCells = 31;
  int intExtra = 0;
  int year = 2024;
  int month = 5;
  std::uint64_t seed = 1;
  long long readings = -1;  // all of the days
  std::string output;
};

// Ends the process with status 2, so callers need no error path of their own after it.
[[noreturn]] void Usage(const char* message) {
  std::fprintf(stderr, "make-export: %s\n", message);
  std::fprintf(stderr,
               "usage: make-export [--days N] [--cadence SECONDS] [--sensors ISS,AGR,INT,BAR]\n"
               "                   [--missing FRACTION] [--iss-cells N] [--int-extra N]\n"
               "                   [--year YYYY] [--month MM] [--seed N] [--readings N]\n"
               "                   [--output FILE]\n");
  std::exit(2);
}

// Takes arguments in pairs, name then value, and a repeated option replaces its earlier value.
// Text that atoi cannot read becomes 0, which the checks below refuse for days, cadence and
// iss-cells.
Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) Usage("missing value after an option");
    const char* value = argv[++i];
    if (name == "--days") {
      o.days = std::atoi(value);
    } else if (name == "--cadence") {
      o.cadence = std::atoi(value);
    } else if (name == "--missing") {
      o.missing = std::atof(value);
    } else if (name == "--iss-cells") {
      o.issCells = std::atoi(value);
    } else if (name == "--int-extra") {
      o.intExtra = std::atoi(value);
    } else if (name == "--year") {
      o.year = std::atoi(value);
    } else if (name == "--month") {
      o.month = std::atoi(value);
    } else if (name == "--seed") {
      o.seed = std::strtoull(value, nullptr, 10);
    } else if (name == "--readings") {
      o.readings = std::atoll(value);
      if (o.readings < 1) Usage("readings must be positive");
    } else if (name == "--output") {
      o.output = value;
    } else if (name == "--sensors") {
      o.sensors.clear();
      std::string list = value;
      std::size_t start = 0;
      // The test is <= so that an empty piece is also looked at: for "ISS," start becomes 4, the
      // size of the list, and the empty kind found there is refused.
      while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        // Without a further comma the length is huge, and substr cuts it to the rest of the list.
        const std::string kind = list.substr(start, comma - start);
        if (kind != "ISS" && kind != "AGR" && kind != "INT" && kind != "BAR") {
          Usage("sensors are ISS, AGR, INT or BAR");
        }
        o.sensors.push_back(kind);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else {
      Usage("unknown option");
    }
  }
  // Checked after the loop, so the options may come in any order.
  if (o.days < 1 || o.cadence < 1 || o.issCells < 31 || o.intExtra < 0 || o.missing < 0 ||
      o.missing > 1) {
    Usage("days and cadence must be positive, iss-cells at least 31, missing in [0, 1]");
  }
  return o;
}

// xorshift64*: fast and reproducible from the seed.
class Random {
 public:
  // Seed 0 starts from state 1. A state of 0 would stay 0, since shifts and exclusive ors cannot
  // leave it.
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  // Keeps the top 53 bits, as many as a double holds exactly, and scales them into [0, 1). Noise
  // stretches that range to [-amplitude, amplitude).
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Noise(double amplitude) { return (Uniform() * 2.0 - 1.0) * amplitude; }

 private:
  std::uint64_t state_;
};

// Gathers output in memory and hands it to the file in pieces of about 1 MiB. It does not close
// the file, and the last piece goes out in the destructor, so the writer must be destroyed before
// the file is closed.
class Writer {
 public:
  explicit Writer(std::FILE* file) : file_(file) { buffer_.reserve(1 << 20); }
  ~Writer() { Flush(); }
  void Text(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= (1 << 20)) Flush();
  }
  void Fixed(double value, int decimals) {
    char text[32];
    // to_chars ignores the locale, so the decimal separator is a point everywhere.
    const auto r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    buffer_.append(text, r.ptr);
  }
  void Flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      std::perror("make-export");
      std::exit(1);
    }
    buffer_.clear();
  }

 private:
  std::FILE* file_;
  std::string buffer_;
};

constexpr double Pi = 3.14159265358979323846;

// The state of the weather that evolves from reading to reading.
struct Weather {
  double rainToday = 0.0;
  double pressure = 1016.0;
  double soilMoisture[2] = {25.0, 60.0};
};

// Header must be called before Readings. Both walk the same sensor list with the same cell counts,
// which keeps the columns aligned. Options and writer are held by reference and must outlive the
// generator. All draws come from one random stream, so adding or reordering a draw changes the
// rest of the file for a given seed.
class Generator {
 public:
  Generator(const Options& o, Writer& out) : o_(o), out_(out), random_(o.seed) {}

  void Header() {
    out_.Text("Date & Heure");
    int issCount = 0, agrCount = 0, intCount = 0, barCount = 0;
    for (const std::string& kind : o_.sensors) {
      if (kind == "ISS") {
        out_.Text(++issCount == 1 ? ";ISS Jardin" : ";ISS Verger");
        // The name fills the block's first cell, so the count starts at 1: 31 cells are the name
        // and 30 empty ones.
        for (int c = 1; c < o_.issCells; ++c) out_.Text(";");
      } else if (kind == "AGR") {
        out_.Text(++agrCount == 1 ? ";AGR Potager" : ";AGR Serre");
        for (int c = 1; c < 6; ++c) out_.Text(";");
      } else if (kind == "INT") {
        out_.Text(++intCount == 1 ? ";INT Salon" : ";INT Cave");
        for (int c = 1; c < 2 + o_.intExtra; ++c) out_.Text(";");
      } else {
        out_.Text(++barCount == 1 ? ";BAR Console" : ";BAR Grenier");
        for (int c = 1; c < 3; ++c) out_.Text(";");
      }
    }
    out_.Text("\r\n");
    static const char* preamble[6] = {"Export de la station",        "Station;Maison",
                                      "Fuseau horaire;Europe/Paris", "Unites;C;%;km/h;mm;W/m2;hPa",
                                      "Intervalle;variable",         "Colonnes;voir ligne 1"};
    for (const char* line : preamble) {
      out_.Text(line);
      out_.Text("\r\n");
    }
  }

  void Readings() {
    // Rounded down, so each reading falls before midnight: a cadence of 7000 gives 12 readings,
    // the last at 77000 seconds.
    const int perDay = 86400 / o_.cadence;
    // Counts down to 0. Starting from -1 it moves away from 0, so the day count alone ends the
    // loops.
    long long left = o_.readings;
    for (int day = 0; day < o_.days && left != 0; ++day) {
      // Rain restarts each day, and warmth and raininess are drawn once for all of its readings.
      // Pressure and soil moisture carry over from the day before.
      weather_.rainToday = 0.0;
      const double dayWarmth = random_.Noise(4.0);
      const bool rainyDay = random_.Uniform() < 0.3;
      for (int k = 0; k < perDay && left != 0; ++k, --left) {
        const int seconds = k * o_.cadence;
        Record(day, seconds, dayWarmth, rainyDay);
      }
    }
  }

 private:
  void Cell(double value, int decimals) {
    out_.Text(";");
    // The draw is made even when the fraction is 0, so changing the fraction alters which cells
    // are blanked but not the values in the others.
    if (random_.Uniform() < o_.missing) {
      out_.Text("----");
    } else {
      out_.Fixed(value, decimals);
    }
  }

  void Record(int day, int seconds, double dayWarmth, bool rainyDay) {
    // Timestamps run day by day through the month, on into the next month's
    // numbering if more days are asked than the month holds. Past day 99 the
    // numbering starts again at 01, so that a date keeps its two digits and
    // each day still differs from the one before: an export of any number of
    // days gives one summary line per day.
    char stamp[40];
    const int dayOfMonth = day % 99 + 1;
    const int hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;
    // Seconds are written only when the cadence needs them: the second reading is at 00:10 for
    // 600, at 00:01:30 for 90.
    if (o_.cadence % 60 == 0) {
      std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d", o_.year, o_.month, dayOfMonth,
                    hour, minute);
    } else {
      std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", o_.year, o_.month,
                    dayOfMonth, hour, minute, second);
    }
    out_.Text(stamp);

    const double t = seconds / 86400.0;                                 // fraction of the day
    // The sine reaches 1 at noon (t = 0.5) and is negative at night, where max holds it at 0.
    const double sun = std::max(0.0, std::sin(Pi * (t - 0.25) / 0.5));  // 6:00 to 18:00
    // Warmest at 15:00 (t = 0.625) and coldest at 03:00. Humidity uses the same curve with the
    // opposite sign.
    const double temp =
        13.0 + dayWarmth + 7.0 * std::sin(2 * Pi * (t - 0.375)) + random_.Noise(0.3);
    const double hum =
        std::clamp(75.0 - 25.0 * std::sin(2 * Pi * (t - 0.375)) + random_.Noise(3), 5.0, 100.0);
    const double wind = std::max(0.0, 8.0 + 6.0 * sun + random_.Noise(5.0));
    // Negative draws count as 0, so a gust is never below the wind.
    const double gust = wind + std::max(0.0, random_.Noise(12.0));
    // The chance grows with the cadence, to keep the daily total comparable: at 600 seconds it is
    // 0.2 per reading, about 29 steps of 0.2 in a rainy day.
    if (rainyDay && random_.Uniform() < 0.02 * o_.cadence / 60.0) weather_.rainToday += 0.2;
    const double radiation = rainyDay ? 300.0 * sun : 850.0 * sun;
    const double uv = rainyDay ? 2.5 * sun : 7.0 * sun;
    // A random walk whose step follows the cadence, at most 0.5 either way at 600 seconds, held
    // within bounds.
    weather_.pressure =
        std::clamp(weather_.pressure + random_.Noise(0.05 * o_.cadence / 60.0), 990.0, 1038.0);

    for (const std::string& kind : o_.sensors) {
      if (kind == "ISS") {
        for (int c = 0; c < o_.issCells; ++c) {
          switch (c) {
            case 0:
              Cell(temp, 1);
              break;
            case 1:
              Cell(hum, 0);
              break;
            case 16:
              Cell(wind, 1);
              break;
            case 18:
              Cell(gust, 1);
              break;
            case 26:
              Cell(weather_.rainToday, 1);
              break;
            case 29:
              Cell(radiation + (sun > 0 ? random_.Noise(20.0) : 0.0), 0);
              break;
            case 30:
              Cell(uv, 1);
              break;
            default:
              Cell(temp - 2.0 + c * 0.1, 1);
              break;  // dew point, heat index...
          }
        }
      } else if (kind == "AGR") {
        for (int c = 0; c < 4; ++c) {
          // Each further cell swings less and sits 0.4 lower: the amplitudes are 2, 1, 0.67 and
          // 0.5.
          Cell(12.0 + dayWarmth * 0.3 + 2.0 * std::sin(2 * Pi * (t - 0.5)) / (c + 1) - c * 0.4, 1);
        }
        for (double& moisture : weather_.soilMoisture) {
          // At 600 seconds a dry reading adds 0.05 and a rainy one takes off 0.1.
          moisture =
              std::clamp(moisture + (rainyDay ? -0.01 : 0.005) * o_.cadence / 60.0, 0.0, 200.0);
          Cell(moisture, 0);
        }
      } else if (kind == "INT") {
        Cell(20.5 + 1.5 * std::sin(2 * Pi * (t - 0.4)) + random_.Noise(0.2), 1);
        Cell(50.0 + random_.Noise(6.0), 0);
        for (int c = 0; c < o_.intExtra; ++c) Cell(18.0 + c, 1);
      } else {
        Cell(weather_.pressure, 1);
        Cell(weather_.pressure - 0.4, 1);  // trend column, not summarised
        Cell(weather_.pressure - 31.5, 1);
      }
    }
    out_.Text("\r\n");
  }

  const Options& o_;
  Writer& out_;
  Random random_;
  Weather weather_;
};

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  std::FILE* file = stdout;
  if (!options.output.empty()) {
    file = std::fopen(options.output.c_str(), "wb");
    if (file == nullptr) {
      std::perror(options.output.c_str());
      return 1;
    }
  } else {
#ifdef _WIN32
    // Text mode would turn the LF of each CR LF into another CR LF. The "wb" above does the same
    // for a named file.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
  }
  {
    // The inner block destroys the writer, and so flushes its buffer, before the file is flushed
    // and closed below.
    Writer writer(file);
    Generator generator(options, writer);
    generator.Header();
    generator.Readings();
  }
  // Data still in the C library's buffer may fail only here, so a full disk is reported instead of
  // passing for success.
  if (std::fflush(file) != 0 || (file != stdout && std::fclose(file) != 0)) {
    std::perror("make-export");
    return 1;
  }
  return 0;
}
