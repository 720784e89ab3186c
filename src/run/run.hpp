#pragma once

#include <string>
#include <string_view>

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

// One whole run: the dialogue, the export read once, the report written, the
// closing message and the wait. Files are looked up in `folder` (the current
// directory when empty). Gives the exit status; a failure throws RunError.
int Run(Console& console, const std::string& folder = {});

}  // namespace resumemois
