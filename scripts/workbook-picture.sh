#!/usr/bin/env bash
# Remakes the pictures of the README, as LibreOffice prints the workbooks with
# French settings:
#   bash scripts/workbook-picture.sh
#     docs/jours.png, docs/graphiques.png and docs/bilan.png: the first page of
#     the day sheet, of the chart sheet and of the bilan of the example
#     month's workbook (needs the release build);
#   bash scripts/workbook-picture.sh annee
#     docs/annee-graphiques.png: the chart sheet's first page of the year's
#     workbook of tests/data/year (needs the release build).
# Needs Debian's libreoffice-calc, poppler-utils and fonts-crosextra-carlito
# (the metrics of Calibri, the workbook's font: without it LibreOffice takes a
# wider one).
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "${1:-}" = annee ]; then
  cp tests/data/year/WLL_2023-*.txt "$work/"
  (cd "$work" && printf '2023\n' | "$OLDPWD/build/release/resume-annee" >/dev/null)
  workbook=Resume-Annee_2023
else
  cp examples/WLL_2024-05.txt "$work/"
  (cd "$work" && printf '5\n2024\n' | "$OLDPWD/build/release/resume-mois" >/dev/null)
  workbook=Resume-Mois_2024-05
fi
# A profile of its own, so that a LibreOffice already open is not disturbed,
# set to French: decimal commas, as the station's owners see them.
mkdir -p "$work/profile/user"
cat >"$work/profile/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>fr-FR</value></prop></item>
</oor:items>
XCU
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to pdf \
  --outdir "$work" "$work/$workbook.xlsx" >/dev/null
pages=$(pdfinfo "$work/$workbook.pdf" | awk '/^Pages:/ { print $2 }')
# The first page of each sheet is known by a text that only it holds: the
# month row's label, the first chart's title (the chart sheet comes after the day sheet), the
# bilan's title. (grep reads the whole text: with -q it would stop early, pdftotext
# would take a broken pipe, and the pipeline would fail.)
picture() {
  local text=$1 name=$2 page
  for ((page = 1; page <= pages; page++)); do
    if pdftotext -f "$page" -l "$page" "$work/$workbook.pdf" - | grep -F "$text" >/dev/null; then
      pdftoppm -f "$page" -l "$page" -singlefile -png -r 70 "$work/$workbook.pdf" \
        "docs/$name"
      return 0
    fi
  done
  echo "workbook-picture.sh: no page holds \"$text\"" >&2
  return 1
}
if [ "${1:-}" = annee ]; then
  picture "ISS Jardin – Températures du jour" annee-graphiques
else
  picture "Moyenne" jours
  picture "ISS Jardin – Temp" graphiques
  picture "Bilan de mai 2024" bilan
fi
