/*
 * Builds export texts for the tests and splits text with simple byte loops that can serve as a
 * reference for faster code. SoilStationsSample makes a one-record export, and LongExport can
 * stretch such a sample over many days.
 */
#include "support/export_texts.hpp"

#include <cstdio>
#include <stdexcept>

namespace resumemois::testing {

// The whole line is joined first, {"a", "b"} giving "a;b", and split only then; text_ is kept
// beside the cells.
TestLine::TestLine(const std::vector<std::string>& cells) {
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) text_ += ';';
    text_ += cells[k];
  }
  SplitLine(text_, cells_);
}

std::vector<std::string> PlainSplit(std::string_view text) {
  // Starting with one cell makes an empty text give one empty cell, and "a;" give "a" and "".
  std::vector<std::string> cells(1);
  for (char c : text) {
    if (c == ';') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

// A line end at the very end adds no extra empty line, but "a\n\nb" gives three lines.
std::vector<std::string> PlainLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != '\x1a') {
    std::string line;
    while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r' && bytes[i] != '\x1a') {
      line += bytes[i++];
    }
    lines.push_back(line);
    if (i < bytes.size() && bytes[i] == '\r') {
      ++i;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    } else if (i < bytes.size() && bytes[i] == '\n') {
      ++i;
    }
  }
  return lines;
}

std::string LongExport(std::string_view sample, int days) {
  const std::vector<std::string> lines = PlainLines(sample);
  if (lines.size() < 8) throw std::invalid_argument("a sample export without a record");
  std::string text;
  for (std::size_t l = 0; l < 7; ++l) text += lines[l] + "\r\n";
  // The first ';' is kept, so the readings can follow a new stamp directly. A record without one
  // makes substr throw.
  const std::string readings = lines[7].substr(lines[7].find(';')) + "\r\n";
  text.reserve(text.size() + static_cast<std::size_t>(days) * (16 + readings.size()));
  char stamp[32];
  for (int day = 0; day < days; ++day) {
    std::snprintf(stamp, sizeof stamp, "2024-05-%02d 08:00", day % 99 + 1);
    text += stamp;
    text += readings;
  }
  return text;
}

std::string SoilStationsSample(int sensors) {
  std::string text = "Date";
  // Six columns per sensor, matched by six readings in the record.
  for (int s = 0; s < sensors; ++s) text += ";AGR " + std::to_string(s) + ";;;;;";
  text += "\r\n" + Preamble + "2024-05-01 08:00";
  for (int s = 0; s < sensors; ++s) {
    text += ";" + std::to_string(s % 7) + ".5;2.5;3.5;4.5;55;" + std::to_string(60 + s % 9);
  }
  return text + "\r\n";
}

}  // namespace resumemois::testing
