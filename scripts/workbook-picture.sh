#!/usr/bin/env bash
# Remakes docs/jours.png, docs/graphiques.png and docs/bilan.png, the pictures of the README:
# the first page of the day sheet, of the chart sheet and of the bilan of the example month's
# workbook, as LibreOffice prints them with French settings. Needs the release build and Debian's libreoffice-calc,
# poppler-utils and fonts-crosextra-carlito (the metrics of Calibri, the
# workbook's font: without it LibreOffice takes a wider one).
#   bash scripts/workbook-picture.sh
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/WLL_2024-05.txt "$work/"
(cd "$work" && printf '5\n2024\n' | "$OLDPWD/build/release/resume-mois" >/dev/null)
# A profile of its own, so that a LibreOffice already open is not disturbed,
# set to French: decimal commas, as the station's owners see them.
mkdir -p "$work/profile/user"
cat >"$work/profile/user/registrymodifications.xcu" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>fr-FR</value></prop></item>
</oor:items>
EOF
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to pdf \
  --outdir "$work" "$work/Resume-Mois_2024-05.xlsx" >/dev/null
pages=$(pdfinfo "$work/Resume-Mois_2024-05.pdf" | awk '/^Pages:/ { print $2 }')
# The first page of each sheet is known by a text that only it holds: the
# month row's label, the first chart's title (the chart sheet comes after the day sheet), the
# bilan's title. (grep reads the whole text: with -q it would stop early, pdftotext
# would take a broken pipe, and the pipeline would fail.)
picture() {
  local text=$1 name=$2 page
  for ((page = 1; page <= pages; page++)); do
    if pdftotext -f "$page" -l "$page" "$work/Resume-Mois_2024-05.pdf" - | grep -F "$text" >/dev/null; then
      pdftoppm -f "$page" -l "$page" -singlefile -png -r 70 "$work/Resume-Mois_2024-05.pdf" \
        "docs/$name"
      return 0
    fi
  done
  echo "workbook-picture.sh: no page holds \"$text\"" >&2
  return 1
}
picture "Moyenne" jours
picture "ISS Jardin - Temp" graphiques
picture "Bilan de mai 2024" bilan
