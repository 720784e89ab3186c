/*
 * Checks how cells of text become numbers, days and minutes, and how numbers become text again, by
 * feeding fixed tables of inputs to free functions. Most tests loop over a table and print the
 * input beside a failed expectation, so that a failing row can be told from its neighbours. A
 * refused number is caught by ErrorOf, whose result is then asked for its kind and exact message.
 * Parser and formatter are first tested alone, then joined in a round trip; the calendar functions
 * are checked against each other over a long walk of days. The tests share no state and can run in
 * any order.
 */
#include "fields/fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "errors/run_error.hpp"
#include "fields/calendar.hpp"
#include "fields/workbook_text.hpp"
#include "support/error_of.hpp"

namespace resumemois {
namespace {

using testing::ErrorOf;

// RemoveBlanks works with a buffer that the caller supplies. The result is copied into a string of
// its own before that buffer goes out of scope, so the comparison never reads through a view of
// it.
std::string Blankless(std::string_view text) {
  std::string scratch;
  return std::string(RemoveBlanks(text, scratch));
}

TEST(RemoveBlanks, DropsEveryBlankAndNothingElse) {
  const struct {
    const char* text;
    const char* blankless;
  } cases[] = {
      {" 12.3 ", "12.3"},
      {" - - - - ", "----"},
      {"ISS Jardin", "ISSJardin"},
      {"   ", ""},
      {"", ""},
      {"\t1\t", "\t1\t"},
      // A tab is no blank, also in a text that has one.
      {" \t1", "\t1"},
      {"1 \t2", "1\t2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Blankless(c.text), c.blankless) << '"' << c.text << '"';
  }
}

// Every length around the eight-byte comparisons, each byte changed in turn.
TEST(SameText, AgreesWithTheByteComparison) {
  // Sizes 0 to 20 cover texts shorter than one block of eight, exactly one and two blocks, and a
  // rest after each. Size 0 skips the inner loop and checks only that two empty texts are the
  // same.
  for (std::size_t size = 0; size <= 20; ++size) {
    const std::string text(size, 'd');
    // The copy has storage of its own, so the two are the same by their bytes and not by their
    // address.
    EXPECT_TRUE(SameText(text, std::string(text))) << size;
    EXPECT_FALSE(SameText(text, text + "d")) << size;
    for (std::size_t k = 0; k < size; ++k) {
      std::string other = text;
      other[k] = 'e';
      EXPECT_FALSE(SameText(text, other)) << size << ' ' << k;
    }
  }
}

// Digits may be missing after the point but not before it. A number too small for a double becomes
// zero instead of failing, and a zero with a huge exponent stays zero. Digits beyond a double's
// precision are taken and rounded to the nearest value.
TEST(ParseValue, AcceptsDecimalNumbers) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12.3", 12.3},
      {"-5", -5.0},
      {"+4", 4.0},
      {"1E3", 1000.0},
      {"1e-2", 0.01},
      {"2.5E+1", 25.0},
      {"5.", 5.0},
      {"1.e2", 100.0},
      {"007", 7.0},
      {"\t3\t", 3.0},
      {"-0", -0.0},
      {"1e-400", 0.0},
      {"0e999999999999", 0.0},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"0.1000000000000000055511151231257827", 0.1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseValue(c.text), c.value) << c.text;
  }
  // The table cannot show the sign of zero, since -0.0 == 0.0 holds; only the sign bit tells them
  // apart.
  EXPECT_TRUE(std::signbit(ParseValue("-0")));
}

// Too large is an error, unlike too small: 1e309 is refused where 1e-400 gives 0. Infinity, NaN
// and hexadecimal, which the C library's own parser takes, are refused here as well.
TEST(ParseValue, RejectsEverythingElseQuotingTheText) {
  const char* cases[] = {"",      "12,3",   "1 000", "abc", "inf",   "nan",   "0x10",  "1e",
                         "e5",    "--1",    "+-1",   ".",   "1.2.3", "1e5.0", "1_000", "---",
                         "1e309", "-1e309", "12a",   ".5",  "-.5",   "+.5",   ".5e1",  ".e1"};
  for (const char* text : cases) {
    const auto error = ErrorOf([&] { ParseValue(text); });
    // An ASSERT, because the lines below dereference the optional error and must not run without
    // one.
    ASSERT_TRUE(error) << "accepted " << text;
    EXPECT_EQ(error->Kind(), ConvertErrorKind);
    EXPECT_EQ(error->Message(), "\"" + std::string(text) + "\" is an invalid float");
  }
}

TEST(ParseValue, LongTextsFailBeyond255Bytes) {
  // Two bytes and 253 zeros make 255. The zero added below leaves the number at 1.0, so the length
  // alone causes the refusal.
  const std::string longest = "1." + std::string(253, '0');
  EXPECT_EQ(longest.size(), 255u);
  EXPECT_EQ(ParseValue(longest), 1.0);
  EXPECT_THROW(ParseValue(longest + "0"), RunError);
}

TEST(ParseValue, AMessageQuotesAtMost255BytesOfTheText) {
  const std::string cell(1024 * 1024, 'x');
  const auto error = testing::ErrorOf([&] { ParseValue(cell); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Message(), "\"" + std::string(255, 'x') + "...\" is an invalid float");
  const auto integer = testing::ErrorOf([&] { ParseInteger(std::string(256, '7')); });
  ASSERT_TRUE(integer.has_value());
  EXPECT_EQ(integer->Message(), "\"" + std::string(255, '7') + "...\" is an invalid integer");
  // 255 bytes are quoted whole.
  const auto whole = testing::ErrorOf([&] { ParseValue(std::string(255, 'x')); });
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->Message(), "\"" + std::string(255, 'x') + "\" is an invalid float");
}

TEST(FormatValue, RoundsItsSeventeenDigitsHalfAwayFromZero) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.25, "2.3"},
      {-2.25, "-2.3"},
      {0.75, "0.8"},
      {0.35, "0.3"},
      {9.96, "10.0"},
      {-9.96, "-10.0"},
      {0.04, "0.0"},
      {-0.04, "-0.0"},
      {-0.05, "-0.1"},
      {0.0, "0.0"},
      {-0.0, "0.0"},
      {5.0, "5.0"},
      {9999.0, "9999.0"},
      {1500000.5, "1500000.5"},
      {19.5, "19.5"},
      {-12.5, "-12.5"},
      {99.95, "100.0"},
      {1013.25, "1013.3"},
      {0.05, "0.1"},
      {123456789.06, "123456789.1"},
      {1e16, "10000000000000000.0"},
      {99999999999999984.0, "99999999999999984.0"},
      {1e-300, "0.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatValue(c.value), c.text) << c.value;
  }
}

TEST(FormatValue, HugeAndNonFiniteValuesNeverCrash) {
  EXPECT_EQ(FormatValue(1e17), "1E+17");
  EXPECT_EQ(FormatValue(-1.5e20), "-1.5E+20");
  EXPECT_EQ(FormatValue(std::numeric_limits<double>::max()), "1.79769313486232E+308");
  EXPECT_EQ(FormatValue(std::numeric_limits<double>::infinity()), "Inf");
  EXPECT_EQ(FormatValue(-std::numeric_limits<double>::infinity()), "-Inf");
  EXPECT_EQ(FormatValue(std::numeric_limits<double>::quiet_NaN()), "NaN");
}

// What a station writes comes back unchanged: one decimal, no leading zero,
// below 1e14 (beyond, a double no longer tells every tenth apart). Every text
// up to 1000.0, then random ones of every length, both signs.
TEST(FormatValue, GivesBackEveryOneDecimalTextParseValueRead) {
  std::vector<std::string> texts = {"99999999999999.9",
                                    "-99999999999999.9",
                                    "10000000000000.0",
                                    "4503599627370.5",
                                    "0.1",
                                    "-0.1"};
  for (int tenths = 0; tenths <= 10000; ++tenths) {
    const std::string text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    texts.push_back(text);
    // "-0.0" is left out because it cannot come back: it is read as negative zero, which is
    // written as "0.0".
    if (tenths > 0) texts.push_back("-" + text);
  }
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 random(1013);
  for (int i = 0; i < 100000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 14);
    std::string text = random() % 2 == 0 ? "-" : "";
    // The first digit is 1 to 9, as a leading zero would be lost on the way: 05.3 comes back as
    // 5.3.
    text += static_cast<char>('1' + random() % 9);
    for (int k = 1; k < digits; ++k) text += static_cast<char>('0' + random() % 10);
    text += '.';
    text += static_cast<char>('0' + random() % 10);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    EXPECT_EQ(FormatValue(ParseValue(text)), text);
  }
}

// The fraction is cut off, not rounded, and -0.7 gives "0" without a minus. Values outside the
// signed 64-bit range stop at its ends. The last row's literal rounds up to 2^63 as a double, one
// past the largest integer, so it tests that edge too.
TEST(FormatWhole, TruncatesTowardZeroAndSaturates) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {45.9, "45"},
      {-3.7, "-3"},
      {-0.7, "0"},
      {99.99, "99"},
      {9999.0, "9999"},
      {100.0, "100"},
      {0.0, "0"},
      {1e300, "9223372036854775807"},
      {-1e300, "-9223372036854775808"},
      {std::numeric_limits<double>::infinity(), "9223372036854775807"},
      {9223372036854775807.0, "9223372036854775807"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatWhole(c.value), c.text) << c.value;
  }
}

// The field is six characters wide, but no single rule splits an odd number of blanks: one
// character gets three before and two after, three characters get one before and two after. A text
// longer than six is returned whole, neither padded nor cut.
TEST(CenterField, FollowsItsTableOfBlanks) {
  EXPECT_EQ(CenterField(""), "      ");
  EXPECT_EQ(CenterField("5"), "   5  ");
  EXPECT_EQ(CenterField("45"), "  45  ");
  EXPECT_EQ(CenterField("5.0"), " 5.0  ");
  EXPECT_EQ(CenterField("12.3"), " 12.3 ");
  EXPECT_EQ(CenterField("-12.3"), " -12.3");
  EXPECT_EQ(CenterField("08:15"), " 08:15");
  EXPECT_EQ(CenterField("9999.0"), "9999.0");
  EXPECT_EQ(CenterField("19999.0"), "19999.0");
}

// Blanks and tabs may come before the number, but nothing may follow it, not even a blank. A
// leading zero does not mean octal: "08" is 8.
TEST(ParseInteger, TakesLeadingBlanksASignAndDigitsOnly) {
  EXPECT_EQ(ParseInteger("08"), 8);
  EXPECT_EQ(ParseInteger(" 8"), 8);
  EXPECT_EQ(ParseInteger("\t7"), 7);
  EXPECT_EQ(ParseInteger("-5"), -5);
  EXPECT_EQ(ParseInteger("+5"), 5);
  for (const char* text : {"", "8:", "8 ", " ", "-", "a1", "0x1"}) {
    const auto error = ErrorOf([&] { ParseInteger(text); });
    ASSERT_TRUE(error) << "accepted " << text;
    EXPECT_EQ(error->Kind(), ConvertErrorKind);
    EXPECT_EQ(error->Message(), "\"" + std::string(text) + "\" is an invalid integer");
  }
}

TEST(WorkbookText, ValidUtf8StaysOtherBytesAreWindows1252ControlsAreReplaced) {
  // Both members are std::string, not const char*, because one row holds a NUL byte, at which a C
  // string would end.
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Where a literal is split before "C", the split is needed: a hexadecimal escape takes every
  // hexadecimal digit that follows, so \xB0C would be read as one escape.
  const Case cases[] = {
      {"ISS Jardin", "ISS Jardin"},
      {"\xC3\xA9t\xC3\xA9 \xC2\xB0"
       "C",
       "\xC3\xA9t\xC3\xA9 \xC2\xB0"
       "C"},
      {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},                                  // Latin-1 letters
      {"\x80 \x9F \xA0 \xFF", "\xE2\x82\xAC \xC5\xB8 \xC2\xA0 \xC3\xBF"},  // 1252 above 0x7F
      {"\x81\x8D\x8F\x90\x9D", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a\tb", "a\tb"},
      {std::string("\x00\x01\x1F\x7F", 4), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC2\x85", "\xEF\xBF\xBD"},                              // a C1 control, well encoded
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // refused by XML
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                          // overlong
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},          // a surrogate
      {"\xF4\x90\x80\x80", "\xC3\xB4\xEF\xBF\xBD\xE2\x82\xAC\xE2\x82\xAC"},
      {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},  // cut short
      {"\xF0\x9F\x8C\xA7", "\xF0\x9F\x8C\xA7"},
  };
  for (const Case& c : cases) EXPECT_EQ(WorkbookText(c.bytes), c.text) << c.bytes;
  // \x90 above has no character in 1252: it is the replacement too.
  EXPECT_EQ(WorkbookText("\x90"), "\xEF\xBF\xBD");
}

TEST(WorkbookText, EveryByteGivesValidUtf8WithoutControls) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // The upper half is added again so that 0xFF is followed by 0x80, and the text ends in the
  // middle of a three-byte sequence.
  const std::string text = WorkbookText(all + all.substr(128) + "\xE2\x82");
  EXPECT_EQ(WorkbookText(text), text);  // valid and without controls: unchanged
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

// Texts that name a day of the calendar, and those that do not: a month or a
// day that does not exist is no date.
TEST(ParseDate, TakesOnlyDaysOfTheCalendar) {
  const struct {
    const char* text;
    int year, month, day;  // 0 when not a date
  } cases[] = {
      {"2024-05-01", 2024, 5, 1},  {"2024-12-31", 2024, 12, 31}, {"2024-01-31", 2024, 1, 31},
      {"2024-02-29", 2024, 2, 29}, {"2000-02-29", 2000, 2, 29},  {"0001-01-01", 1, 1, 1},
      {"2024-02-30", 0, 0, 0},     {"2023-02-29", 0, 0, 0},      {"1900-02-29", 0, 0, 0},
      {"2024-04-31", 0, 0, 0},     {"2024-13-01", 0, 0, 0},      {"2024-00-10", 0, 0, 0},
      {"2024-99-01", 0, 0, 0},     {"2024-05-00", 0, 0, 0},      {"2024-05-32", 0, 0, 0},
      {"2024-5-01", 0, 0, 0},      {"2024/05/01", 0, 0, 0},      {"2024-05-01 ", 0, 0, 0},
      {"20x4-05-01", 0, 0, 0},     {"2024-0a-01", 0, 0, 0},      {"", 0, 0, 0},
      {"2024-05-0\xB9", 0, 0, 0},
  };
  for (const auto& c : cases) {
    TDate date{-1, -1, -1};
    // A refused text is judged by the return value alone; what the date then holds is not checked.
    const bool parsed = ParseDate(c.text, date);
    EXPECT_EQ(parsed, c.year != 0) << c.text;
    if (parsed) {
      EXPECT_EQ(date.Year, c.year) << c.text;
      EXPECT_EQ(date.Month, c.month) << c.text;
      EXPECT_EQ(date.Day, c.day) << c.text;
    }
  }
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
  // A month that does not exist has 0 days, so no day can fit in it.
  EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

// The lengths of years and months, and the days after a date.
TEST(Calendar, LeapYearsAndTheirLengths) {
  const struct {
    int year;
    bool leap;
  } cases[] = {{2024, true},  {2023, false}, {2000, true},
               {1900, false}, {2100, false}, {1600, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
    EXPECT_EQ(DaysInYear(c.year), c.leap ? 366 : 365) << c.year;
    EXPECT_EQ(DaysInMonth(c.year, 2), c.leap ? 29 : 28) << c.year;
    // A span includes both its ends: 1 January to 31 December 2024 counts 366.
    EXPECT_EQ(SpanLength(YearSpan(c.year)), static_cast<std::size_t>(DaysInYear(c.year)));
    const TDateSpan february = MonthSpan(c.year, 2);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(february.First, (TDate{c.year, 2, 1}));
    EXPECT_EQ(february.Last, (TDate{c.year, 2, c.leap ? 29 : 28}));
  }
  EXPECT_EQ(YearSpan(2023).First, (TDate{2023, 1, 1}));
  EXPECT_EQ(YearSpan(2023).Last, (TDate{2023, 12, 31}));
}

// Day after day over two centuries: each next date is the following day
// number, the first of a month follows its month's last day, and the day of
// the year counts from 1 January.
TEST(Calendar, EachNextDateIsTheFollowingDay) {
  // The walk starts a week before 1900 and goes on for about 219 years, so it crosses 1900 and
  // 2100, which have no 29 February, and 2000, which has one.
  TDate date{1899, 12, 25};
  for (int step = 0; step < 80000; ++step) {
    const TDate next = NextDate(date);
    ASSERT_EQ(DayNumber(next), DayNumber(date) + 1) << date.Year << '-' << date.Month;
    if (next.Day == 1) {
      ASSERT_EQ(date.Day, DaysInMonth(date.Year, date.Month));
      ASSERT_EQ(next.Month, date.Month == 12 ? 1 : date.Month + 1);
    } else {
      ASSERT_EQ(next, (TDate{date.Year, date.Month, date.Day + 1}));
    }
    // The day of the year counts from 0, so 1 January is 0 and 1 March 2024 is 31 + 29 = 60.
    ASSERT_EQ(DayOfYear(next), DayNumber(next) - DayNumber({next.Year, 1, 1}));
    date = next;
  }
  EXPECT_EQ(DayOfYear({2024, 3, 1}), 60);
  EXPECT_EQ(DayOfYear({2023, 3, 1}), 59);
  EXPECT_EQ(DayOfYear({2024, 12, 31}), 365);
  EXPECT_EQ(NextDate({2024, 12, 31}), (TDate{2025, 1, 1}));
}

// The result is minutes since midnight: 06:30 gives 6 * 60 + 30 = 390, and 23:59 gives the
// largest, 1439. Both parts need two digits, and 24:00 is refused.
TEST(ParseTimeOfDay, TakesHoursAndMinutesOfADay) {
  const struct {
    const char* text;
    int minute;  // -1 when not a time of day
  } cases[] = {
      {"00:00", 0}, {"23:59", 1439}, {"06:30", 390}, {"24:00", -1}, {"12:60", -1}, {"6:30", -1},
      {"06:3", -1}, {"06-30", -1},   {" 6:30", -1},  {"", -1},      {"0a:00", -1}, {"06:30:", -1},
  };
  for (const auto& c : cases) {
    int minute = -1;
    EXPECT_EQ(ParseTimeOfDay(c.text, minute), c.minute >= 0) << c.text;
    if (c.minute >= 0) {
      EXPECT_EQ(minute, c.minute) << c.text;
    }
  }
}

}  // namespace
}  // namespace resumemois
