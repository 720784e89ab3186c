#pragma once

// The console double of the tests, and what the program says on it.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.hpp"

namespace resumemois::testing {

// What the console shows of the two questions (the answers are not echoed
// when piped), then in a run that writes its report, and in one that finds no
// export of the name asked for.
inline const std::string Prompts =
    "DONNER LE MOIS DES RELEVES (entre 1 et 12) :\r\n"
    "DONNER L'ANNEE DES RELEVES (4 chiffres) :\r\n";
inline const std::string NormalTranscript = Prompts +
                                            "\r\n\r\n"
                                            "Fin du traitement. Taper une touche\r\n";
inline const std::string NotFoundTranscript = Prompts +
                                              "Fichier introuvable\r\n"
                                              "Fin du traitement. Tapez une touche.\r\n";

// The answers that ask for May 2024, and the files of that month.
inline const std::vector<std::string> MayAnswers = {"5", "2024"};
inline constexpr const char* MayExport = "WLL_2024-05.txt";
inline constexpr const char* MayReport = "Resume-Mois_2024-05.csv";
inline constexpr const char* MayWorkbook = "Resume-Mois_2024-05.xlsx";

// A console driven by a script: answers are handed out in order (empty once
// they run out) and everything written is kept, CR LF included.
class ScriptedConsole final : public Console {
 public:
  explicit ScriptedConsole(std::vector<std::string> answers = MayAnswers)
      : answers_(std::move(answers)) {}

  void Clear() override { ++clears; }
  void WriteLine(std::string_view line) override {
    output += line;
    output += "\r\n";
  }
  std::string ReadLine() override {
    return next_ < answers_.size() ? answers_[next_++] : std::string();
  }
  void WaitForKey() override { ++waits; }

  std::string output;
  int clears = 0;
  int waits = 0;

 private:
  std::vector<std::string> answers_;
  std::size_t next_ = 0;
};

}  // namespace resumemois::testing
