// Whole runs on exports no station writes: odd bytes, huge lines, huge
// headers, values that overflow. Each run ends with a report or a RunError.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "errors/run_error.hpp"
#include "fields/fields.hpp"
#include "support/export_texts.hpp"
#include "support/files.hpp"
#include "support/run_in_process.hpp"
#include "support/scripted_console.hpp"

namespace resumemois {
namespace {

using namespace std::string_literals;
using testing::Preamble;
using testing::ReadFile;
using testing::TempDir;

// An export of one indoor sensor up to its first record.
const std::string IndoorHead = "Date;INT A;x\r\n" + Preamble + "2024-05-01 08:00;20.5;40\r\n";

// The report of a run on `exportText`, which must end normally.
std::string ReportOf(const std::string& exportText) {
  TempDir dir;
  const testing::TRunOutcome run = testing::RunExport(dir, exportText);
  EXPECT_EQ(run.Status, 0);
  if (run.Error) ADD_FAILURE() << "stopped: " << run.Error->Message();
  return ReadFile(dir.File(testing::MayReport));
}

// The message of the RunError that stops a run on `exportText`; the report
// must be left empty.
std::string FailureOf(const std::string& exportText) {
  TempDir dir;
  const testing::TRunOutcome run = testing::RunExport(dir, exportText);
  EXPECT_TRUE(run.Error) << "the run ended normally";
  EXPECT_EQ(ReadFile(dir.File(testing::MayReport)), "");
  return run.Error ? run.Error->Message() : std::string();
}

// One indoor sensor, two readings of one day.
std::string IndoorExport(std::string_view title, std::string_view date) {
  return "Date;"s.append(title) + ";x\r\n" + Preamble + std::string(date) + " 08:00;20.5;40\r\n" +
         std::string(date) + " 09:30;21.0;----\r\n";
}

std::string ReplaceOnce(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(HostileInput, TitlesAndDatesAreCopiedByteForByte) {
  const std::string plain = ReportOf(IndoorExport("INT A", "2024-05-01"));
  const struct {
    std::string title;
    std::string date;
  } cases[] = {
      {"INT \0\x80\xff"s, "2024\0\x80\xfe\xff-1"s},
      {"INT\x7f\x81\xc3\xa9\x1b", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0b"},
      // A 50 MB line: longer than any buffer the reader starts with.
      {"INT " + std::string(50 * 1024 * 1024, '\xe9'), "2024-05-01"},
  };
  for (const auto& c : cases) {
    const std::string expected =
        ReplaceOnce(ReplaceOnce(plain, "INT A", c.title), "2024-05-01", c.date);
    EXPECT_TRUE(ReportOf(IndoorExport(c.title, c.date)) == expected) << c.title.substr(0, 8);
  }
}

TEST(HostileInput, BytesAfterWhatIsReadChangeNothing) {
  const struct {
    std::string hostile;
    std::string plain;
  } cases[] = {
      // 0x1A in the middle of a line ends it and the file.
      {IndoorHead + "2024-05-01 09:30;21.0;4\x1a;5\r\n2024-05-02 10:00;1;1\r\n",
       IndoorHead + "2024-05-01 09:30;21.0;4\r\n"},
      {IndoorHead + "2024-05-01 09:30;21.0;4\x1a"
                    "5\r\n",
       IndoorHead + "2024-05-01 09:30;21.0;4"},
      // Cells past the sensor's are never looked at, however long.
      {IndoorHead + "2024-05-01 09:30;21.0;4;" + std::string(50 * 1024 * 1024, '\0') + "\r\n",
       IndoorHead + "2024-05-01 09:30;21.0;4\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReportOf(c.hostile), ReportOf(c.plain));
  }
}

TEST(HostileInput, BadBytesStopTheRunWithTheirMessage) {
  const struct {
    std::string exportText;
    std::string message;
  } cases[] = {
      {std::string(1024 * 1024, '\r'), "\"\" is an invalid integer"},
      {"\r", "\"\" is an invalid integer"},
      {"\x1a" + IndoorHead, "\"\" is an invalid integer"},
      // The header line ends at 0x1A, and with it the file: no data line.
      {"Date;INT A\x1a;x\r\n" + Preamble + "2024-05-01 08:00;20.5;40\r\n",
       "\"\" is an invalid integer"},
      {IndoorHead + "2024-05-01 09:30;21\0"
                    "5;40\r\n"s,
       "\"21\0"
       "5\" is an invalid float"s},
      {IndoorHead + "2024-05-01 09:30;\xb0;40\r\n", "\"\xb0\" is an invalid float"},
      {IndoorHead + "2024-05-01 09:30;21.5\xff;40\r\n", "\"21.5\xff\" is an invalid float"},
      {IndoorHead + "2024-05-01 \xff\xfe:30;21;40\r\n", "\"\xff\xfe\" is an invalid integer"},
      {IndoorHead + "2024-05-01 09:30;1e309;40\r\n", "\"1e309\" is an invalid float"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureOf(c.exportText), c.message) << c.exportText.substr(0, 40);
  }
}

TEST(HostileInput, AThousandSensorsInTheHeader) {
  const char* tags[] = {"ISS", "AGR", "INT", "BAR"};
  std::string header = "Date";
  std::string titles = "          ;";
  for (int i = 0; i < 1000; ++i) {
    const std::string title = std::string(tags[i % 4]) + " " + std::to_string(i);
    header += ";" + title;
    titles += title + ";";
  }
  std::string values;
  for (int i = 0; i < 1100; ++i) values += ";1";
  const std::string report = ReportOf(header + "\r\n" + Preamble + "2024-05-01 08:00" + values +
                                      "\r\n2024-05-01 08:10" + values + "\r\n");

  // Every column has a value: 250 sensors of each kind, 15 + 12 + 4 + 6 columns.
  const std::size_t cells = 1 + 250 * (15 + 12 + 4 + 6);
  std::size_t lines = 0;
  for (std::size_t start = 0; start < report.size(); ++lines) {
    const std::size_t end = report.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string_view line(report.data() + start, end - start);
    EXPECT_EQ(static_cast<std::size_t>(std::count(line.begin(), line.end(), ';')), cells)
        << "line " << lines + 1;
    if (lines == 0) {
      // Each title over the first of its columns, in header order.
      std::string expected = "          ;";
      for (int i = 0; i < 1000; ++i) {
        expected += std::string(tags[i % 4]) + " " + std::to_string(i) + ";";
        const int width[] = {15, 12, 4, 6};
        for (int k = 1; k < width[i % 4]; ++k) expected += "      ;";
      }
      EXPECT_TRUE(line == expected);
    }
    start = end + 2;
  }
  EXPECT_EQ(lines, 7u);
}

// An outdoor suite whose only readings are its solar radiation, five minutes apart.
std::string RadiationExport(const std::vector<std::string>& readings) {
  std::string text = "Date;ISS Toit\r\n" + Preamble;
  int minute = 0;
  for (const std::string& reading : readings) {
    text += "2024-05-01 08:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute);
    for (int offset = 0; offset < 31; ++offset) text += offset == 29 ? ";" + reading : ";----";
    text += "\r\n";
    minute += 5;
  }
  return text;
}

TEST(HostileInput, EnergyThatOverflowsIsWrittenAsItEnds) {
  const struct {
    std::vector<std::string> readings;
    const char* energy;
  } cases[] = {
      {{"1e308", "1e308", "1e308"}, "Inf"},
      {{"1e308", "-1e308", "-1e308"}, "-Inf"},
      {{"1e308", "1e308", "-1e308"}, "NaN"},
      {{"1.7976931348623157e308", "1.7976931348623157e308"}, "Inf"},
  };
  for (const auto& c : cases) {
    const std::string report = ReportOf(RadiationExport(c.readings));
    const std::size_t day = report.rfind("\r\n2024-05-01;");
    ASSERT_NE(day, std::string::npos) << report;
    EXPECT_EQ(report.substr(day + 2), "2024-05-01;" + CenterField(c.energy) + ";\r\n");
  }
}

}  // namespace
}  // namespace resumemois
