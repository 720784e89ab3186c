#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/run_error.hpp"
#include "platform/console.hpp"
#include "run/file_names.hpp"

namespace resumemois {

// The console texts of a run.
inline constexpr std::string_view MonthPrompt = "DONNER LE MOIS DES RELEVES (entre 1 et 12) :";
inline constexpr std::string_view YearPrompt = "DONNER L'ANNEE DES RELEVES (4 chiffres) :";
inline constexpr std::string_view NotFoundMessage = "Fichier introuvable";
inline constexpr std::string_view ReadErrorMessage = "Erreur de lecture du fichier";
inline constexpr std::string_view NormalEndMessage = "Fin du traitement. Taper une touche";
inline constexpr std::string_view FailureEndMessage = "Fin du traitement. Tapez une touche.";
// The line of a month's run whose table does not fit in a sheet: the CSV is
// written, the workbook is not. Plain ASCII like the other console texts: the
// console gets the bytes as they are, and a Windows console's code page would
// garble accented letters.
inline constexpr std::string_view WorkbookTooLargeMessage =
    "Classeur non ecrit : le tableau depasse une feuille (1048576 lignes, 16384 colonnes, "
    "32767 caracteres par cellule)";

// The end of a run that writes nothing, its export not found or not opened:
// `message`, the closing line of a failure and the wait for a key. Gives the
// exit status.
int EndWithoutFiles(Console& console, std::string_view message);
// The end of a run whose files `written` are in place: `note` when there is
// one, two empty lines, the closing line and the wait for a key. Gives the
// exit status. When the lines cannot be written, the RunError thrown says
// that the files are complete, so that the user does not take them for lost.
int EndWithFilesInPlace(Console& console, const std::vector<std::string>& written,
                        std::optional<std::string_view> note = std::nullopt);

// One whole run: the dialogue, the export read once, the report written, the
// closing message and the wait. Files are looked up in `folder` (the current
// directory when empty). Gives the exit status; a failure throws RunError.
int Run(Console& console, const std::string& folder = {});

}  // namespace resumemois
