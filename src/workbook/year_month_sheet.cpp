#include "workbook/year_month_sheet.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "fields/workbook_text.hpp"
#include "kinds/sensor_kinds.hpp"
#include "report/month_of_days.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {

namespace {

constexpr std::string_view MonthHead = "Mois";
constexpr std::string_view DaysHead = "Jours avec relevés";
constexpr std::string_view DateHead = "Date";
constexpr std::string_view YearRowLabel = "Année";
constexpr lxw_col_t DaysColumn = 1;
constexpr std::size_t ValueWidth = 7;  // characters

// A label of the year's bilan without its days' words: the sheet says once
// which days each row is over.
std::string_view FigureHead(std::string_view label) {
  if (label.ends_with(LabelOfYear)) label.remove_suffix(LabelOfYear.size());
  return label;
}

// The sensor of `table` with the title and kind of `entry`, or none.
std::optional<std::size_t> SensorOf(const MonthTable& table, const TSensorEntry& entry) {
  for (std::size_t s = 0; s < table.Sensors().size(); ++s) {
    const TSensorEntry& other = table.Sensors()[s].Entry;
    if (other.Title == entry.Title && other.Kind == entry.Kind) return s;
  }
  return std::nullopt;
}

class MonthSheet {
 public:
  MonthSheet(SheetWriter& sheet, const TYearTables& year, const std::vector<TBilanBlock>& yearBilan)
      : sheet_(sheet), formats_(sheet.Formats()), year_(year), yearBilan_(yearBilan) {
    for (std::size_t m = 0; m < MonthsInYear; ++m) {
      if (year.Months[m]) monthBilans_[m] = MonthBilan(*year.Months[m]);
    }
  }

  std::vector<TMonthSheetBlock> Write() {
    lxw_worksheet* sheet = sheet_.Sheet();
    sheet_.SetUpPage();
    worksheet_set_landscape(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);
    const std::string title = "Chiffres de chaque mois de " + std::to_string(year_.Year) +
                              ", puis de l'année entière (" + std::string(YearRowLabel) + ")";
    sheet_.WriteText(row_, 0, title, formats_.BilanBold);
    row_ += 2;
    std::vector<TMonthSheetBlock> blocks;
    for (std::size_t s = 0; s < year_.Days.Sensors().size(); ++s) {
      blocks.push_back(WriteBlock(s));
    }
    sheet_.Widen(0, CharacterCount(MonthName(9)));
    sheet_.SetWidths(columnCount_);
    // The title may run over the cells beside it.
    sheet_.KeepFirstError(worksheet_set_column(sheet, 0, 0, 12, nullptr));
    return blocks;
  }

 private:
  TMonthSheetBlock WriteBlock(std::size_t s) {
    const TTableSensor& sensor = year_.Days.Sensors()[s];
    TMonthSheetBlock block{s, 0, {}, {}};
    lxw_col_t next = DaysColumn + 1;
    for (const TBilanRow& figure : yearBilan_[s].Rows) {
      block.Figures.push_back(&figure);
      block.Columns.push_back(next);
      next += figure.Day == NoDay ? 1 : 2;  // an extreme's date beside it
    }
    columnCount_ = std::max<std::size_t>(columnCount_, next);
    sheet_.WriteText(row_++, 0, sensor.Entry.Title, formats_.BilanBold);
    WriteHeads(block);
    block.January = row_;
    for (std::size_t m = 0; m < MonthsInYear; ++m) {
      sheet_.WriteText(row_, 0, MonthName(static_cast<int>(m) + 1), formats_.Label);
      const std::optional<MonthTable>& table = year_.Months[m];
      const std::optional<std::size_t> own = table ? SensorOf(*table, sensor.Entry) : std::nullopt;
      if (!own) {
        sheet_.WriteText(row_++, DaysColumn, NoReadingText, formats_.Text);
        continue;
      }
      WriteFigures(block, *table, monthBilans_[m][*own].Rows);
      ++row_;
    }
    sheet_.WriteText(row_, 0, YearRowLabel, formats_.Label);
    WriteFigures(block, year_.Days, yearBilan_[s].Rows);
    row_ += 2;
    return block;
  }

  // The figures' labels upright, in a row as tall as the longest, so that
  // the many columns stay as narrow as their numbers; then their units.
  void WriteHeads(const TMonthSheetBlock& block) {
    constexpr double PointsPerCharacter = 6.5;  // of Calibri 11, upright, with room
    std::size_t longest = CharacterCount(DaysHead);
    for (const TBilanRow* figure : block.Figures) {
      longest = std::max(longest, CharacterCount(FigureHead(figure->Label)));
    }
    sheet_.KeepFirstError(worksheet_set_row(
        sheet_.Sheet(), row_, static_cast<double>(longest) * PointsPerCharacter + 6, nullptr));
    sheet_.WriteText(row_, 0, MonthHead, formats_.Label);
    sheet_.WriteTurned(row_, DaysColumn, DaysHead);
    for (std::size_t i = 0; i < block.Figures.size(); ++i) {
      sheet_.WriteTurned(row_, block.Columns[i], FigureHead(block.Figures[i]->Label));
      if (block.Figures[i]->Day != NoDay) sheet_.WriteTurned(row_, block.Columns[i] + 1, DateHead);
    }
    ++row_;
    for (std::size_t i = 0; i < block.Figures.size(); ++i) {
      const std::string_view unit = block.Figures[i]->Unit;
      if (!unit.empty()) sheet_.WriteText(row_, block.Columns[i], unit, formats_.Label);
    }
    ++row_;
  }

  // One row: the days of `table`, then each figure of the block as `rows`
  // (a bilan of `table`) give it, the date of an extreme as its day's.
  void WriteFigures(const TMonthSheetBlock& block, const MonthTable& table,
                    const std::vector<TBilanRow>& rows) {
    lxw_worksheet* sheet = sheet_.Sheet();
    sheet_.KeepFirstError(worksheet_write_number(
        sheet, row_, DaysColumn, static_cast<double>(table.DayCount()), formats_.Whole));
    for (std::size_t i = 0; i < block.Figures.size(); ++i) {
      const auto same = [&](const TBilanRow& row) { return SameFigure(row, *block.Figures[i]); };
      const auto found = std::find_if(rows.begin(), rows.end(), same);
      if (found == rows.end() || !found->Value) continue;
      const lxw_col_t column = block.Columns[i];
      sheet_.Widen(column, ValueWidth);
      sheet_.KeepFirstError(worksheet_write_number(sheet, row_, column, *found->Value,
                                                   NumberFormat(formats_, found->Form)));
      if (found->Day == NoDay) continue;
      if (const std::optional<TDate> date = SheetDate(table, found->Day)) {
        sheet_.WriteDate(row_, column + 1, *date);
      } else {
        sheet_.WriteText(row_, column + 1, table.DateText(found->Day), formats_.Text);
      }
    }
  }

  SheetWriter& sheet_;
  const TFormats& formats_;
  const TYearTables& year_;
  const std::vector<TBilanBlock>& yearBilan_;
  std::array<std::vector<TBilanBlock>, MonthsInYear> monthBilans_;
  lxw_row_t row_ = 0;
  std::size_t columnCount_ = DaysColumn + 1;
};

}  // namespace

std::vector<TMonthSheetBlock> WriteMonthSheet(SheetWriter& sheet, const TYearTables& year,
                                              const std::vector<TBilanBlock>& yearBilan) {
  return MonthSheet(sheet, year, yearBilan).Write();
}

}  // namespace resumemois
