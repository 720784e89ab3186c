#!/usr/bin/env bash
# Breaks the built program by hand, as a user's machine would, on the example month, and says
# what each run left in its folder. Every run has a fresh temporary folder holding the export
# (and, where said, an older pair); a run must end in one of the month's states: status 0 with
# the complete pair, 217 with an empty report and no workbook, or the older pair as it was when
# the failure came before any change. The export and every file outside the folder stay byte for
# byte, and nothing else is left in the folder.
#
#   bash scripts/break-it.sh PROGRAM [CHECK...]
#
# CHECK is any of fsize inject kill race links tmux picture (all of them when none is given).
# Needs python3, strace, tmux; picture needs libreoffice and poppler-utils
# (bash scripts/deps.sh picture) and keeps its PDF and PNG pages in the folder it names.
# KILLS=N sets the number of SIGKILLs (5); the kill check takes make-export from the
# program's build folder (bench/make-export), or MAKE_EXPORT=path.
# Ends 0 when every run fitted its expected state, 1 otherwise.
set -uo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 PROGRAM [fsize inject kill race links tmux picture]" >&2
  exit 2
fi
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
checks=("$@")
[ ${#checks[@]} -gt 0 ] || checks=(fsize inject kill race links tmux picture)
examples=$(cd "$(dirname "$0")/../examples" && pwd)
export_file=$examples/WLL_2024-05.txt
csv=Resume-Mois_2024-05.csv
xlsx=Resume-Mois_2024-05.xlsx
exp=WLL_2024-05.txt

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '5\n2024\n' >"$work/answers"
failures=0

sha() { sha1sum "$1" | cut -d' ' -f1; }
fail() {
  echo "  UNEXPECTED: $*"
  failures=$((failures + 1))
}

# A folder of its own holding a copy of the export (the long one when given).
fresh() {
  local d
  d=$(mktemp -d "$work/run.XXXXXX")
  cp "${1:-$export_file}" "$d/$exp"
  echo "$d"
}

# Whether a workbook is a whole zip with the members of the reference workbook.
whole_zip() {
  python3 - "$1" "$ref_xlsx" <<'EOF'
import sys, zipfile
try:
    with zipfile.ZipFile(sys.argv[1]) as z, zipfile.ZipFile(sys.argv[2]) as r:
        sys.exit(0 if z.testzip() is None and sorted(z.namelist()) == sorted(r.namelist()) else 1)
except Exception:
    sys.exit(1)
EOF
}

# The names in folder $1, one a line, hidden ones too.
names() {
  local f
  for f in "$1"/* "$1"/.[!.]* "$1"/..?*; do
    if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\n' "${f##*/}"; fi
  done
}

# What a run left in folder $1: pair (the reference report $2 and a whole workbook), empty
# (an empty report, no workbook), none (the export alone), older (the older pair as it was),
# older+tmp, pair+tmp (temporary or part files beside), or odd: and the listing. The export is
# checked against sha $3.
state() {
  local d=$1 ref=$2 exp_sha=$3 others tmps
  if [ "$(sha "$d/$exp")" != "$exp_sha" ]; then
    echo "odd: export changed"
    return
  fi
  others=$(names "$d" | grep -vxF -e "$exp" -e "$csv" -e "$xlsx" | tr '\n' ' ')
  tmps=$(names "$d" | grep -E "^Resume-Mois_2024-05\.(csv\.tmp|xlsx\.tmp|xlsx\.part\..*)$" |
    tr '\n' ' ')
  local suffix=""
  if [ -n "$others" ]; then
    if [ "$others" = "$tmps" ]; then suffix="+tmp"; else
      echo "odd: other files: $others"
      return
    fi
  fi
  if [ -f "$d/$csv" ] && [ -f "$d/$xlsx" ] && [ -n "${old_csv_sha:-}" ] &&
    [ "$(sha "$d/$csv")" = "$old_csv_sha" ] && [ "$(sha "$d/$xlsx")" = "$old_xlsx_sha" ]; then
    echo "older$suffix"
  elif [ -f "$d/$csv" ] && [ -f "$d/$xlsx" ] && cmp -s "$d/$csv" "$ref" && whole_zip "$d/$xlsx"; then
    echo "pair$suffix"
  elif [ -f "$d/$csv" ] && [ ! -s "$d/$csv" ] && [ ! -e "$d/$xlsx" ]; then
    echo "empty$suffix"
  elif [ ! -e "$d/$csv" ] && [ ! -e "$d/$xlsx" ]; then
    echo "none$suffix"
  else
    echo "odd: $(stat -c '%n %s bytes' "$d/$csv" "$d/$xlsx" 2>&1 | sed 's|.*/||' | tr '\n' ' ')"
  fi
}

# The reference workbook's members, from a clean run.
ref_dir=$(fresh)
(cd "$ref_dir" && "$prog" <"$work/answers" >/dev/null 2>&1)
ref_xlsx=$ref_dir/$xlsx
if ! cmp -s "$ref_dir/$csv" "$examples/$csv"; then
  echo "a clean run does not give examples/$csv: nothing to check against" >&2
  exit 1
fi
ex_sha=$(sha "$export_file")

check_fsize() {
  echo "== file-size limit, 1 to 80 blocks, SIGXFSZ ignored and not"
  local n mode d rc st log tally=()
  for mode in ignored default; do
    local first_pair=""
    for ((n = 1; n <= 80; n++)); do
      d=$(fresh)
      log=$work/fsize.$mode.$n
      # The limit and the signal's disposition are set in the program's own shell alone, so
      # that the log's writer is not limited.
      (cd "$d" && bash -c 'ulimit -f "$1"; [ "$2" = ignored ] && trap "" XFSZ; exec "$3"' \
        _ "$n" "$mode" "$prog" <"$work/answers" 2>&1 | cat >"$log")
      rc=${PIPESTATUS[0]}
      st=$(state "$d" "$examples/$csv" "$ex_sha")
      tally+=("$mode $rc $st")
      case "$rc $st" in
        "0 pair") [ -n "$first_pair" ] || first_pair=$n ;;
        "217 empty") ;;
        *) fail "limit $n ($mode SIGXFSZ): status $rc, $st: $(tr '\r\n' '  ' <"$log" | head -c 200)" ;;
      esac
    done
    echo "  SIGXFSZ $mode: first complete pair at $first_pair blocks"
  done
  printf '%s\n' "${tally[@]}" | sort | uniq -c | sed 's/^/  /'
  echo "  messages seen: $(cat "$work"/fsize.* | grep -aE '^[A-Za-z ]+: ' | sort -u | tr '\r\n' '  ')"
}

check_inject() {
  echo "== a failing write (ENOSPC) at each write of a run"
  local d count k rc st expect tally=()
  d=$(fresh)
  (cd "$d" && strace -f -qq -o "$work/writes" -e trace=write "$prog" <"$work/answers" >/dev/null)
  count=$(grep -c ' write(' "$work/writes")
  echo "  writes of a clean run: $count (fd 1 at $(grep -n ' write(1,' "$work/writes" |
    cut -d: -f1 | tr '\n' ' '))"
  for ((k = 1; k <= count; k++)); do
    d=$(fresh)
    (cd "$d" && strace -f -qq -o /dev/null -e trace=write -e "inject=write:error=ENOSPC:when=$k" \
      "$prog" <"$work/answers" >"$work/out.$k" 2>"$work/err.$k")
    rc=$?
    st=$(state "$d" "$examples/$csv" "$ex_sha")
    if ((k <= 2)); then
      expect="217 none"
    elif ((k > count - 3)); then
      expect="217 pair"
    else
      expect="217 empty"
    fi
    tally+=("$rc $st")
    if [ "$rc $st" != "$expect" ]; then
      fail "write $k: status $rc, $st (expected $expect): $(head -2 "$work/err.$k" | tr '\r\n' '  ')"
    elif [ "$expect" = "217 pair" ] && ! grep -q 'complete' "$work/err.$k"; then
      fail "write $k: complete pair but the message does not say so: $(head -2 "$work/err.$k")"
    fi
  done
  printf '%s\n' "${tally[@]}" | sort | uniq -c | sed 's/^/  /'
  echo "  messages: $(cat "$work"/err.* | grep -aE '^[A-Za-z ]+: ' | sort | uniq -c |
    tr -s ' \r\n' '   ')"
}

check_kill() {
  local kills=${KILLS:-5} maker=${MAKE_EXPORT:-$(dirname "$prog")/bench/make-export}
  echo "== $kills SIGKILLs at random moments, a 10-day one-second month, beside an older pair"
  local long=$work/long.txt d rc st i t0 t1 span at pid long_sha
  "$maker" --days 10 --cadence 1 --year 2024 --month 5 --output "$long" || {
    fail "make-export failed"
    return
  }
  long_sha=$(sha "$long")
  # The long month's own pair, and the example month's as the older pair.
  d=$(fresh "$long")
  t0=$(date +%s%N)
  (cd "$d" && "$prog" <"$work/answers" >/dev/null 2>&1)
  t1=$(date +%s%N)
  span=$(((t1 - t0) / 1000000))
  local long_csv=$work/long.csv
  cp "$d/$csv" "$long_csv"
  old_csv_sha=$(sha "$ref_dir/$csv")
  old_xlsx_sha=$(sha "$ref_dir/$xlsx")
  echo "  a clean run takes ${span} ms"
  for ((i = 1; i <= kills; i++)); do
    d=$(fresh "$long")
    cp "$ref_dir/$csv" "$ref_dir/$xlsx" "$d/"
    at=$((RANDOM % (span + 1)))
    (cd "$d" && exec "$prog" <"$work/answers" >/dev/null 2>&1) &
    pid=$!
    sleep "$(printf '%d.%03d' $((at / 1000)) $((at % 1000)))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rc=$?
    st=$(state "$d" "$long_csv" "$long_sha")
    echo "  kill at ${at} ms: status $rc, left $st ($(names "$d" | grep -vxF "$exp" | tr '\n' ' '))"
    case "$st" in older | older+tmp | pair | pair+tmp) ;; *) fail "kill $i at ${at} ms left $st" ;; esac
    (cd "$d" && "$prog" <"$work/answers" >/dev/null 2>&1)
    rc=$?
    st=$(state "$d" "$long_csv" "$long_sha")
    echo "    the next run: status $rc, $st"
    [ "$rc $st" = "0 pair" ] || fail "the run after kill $i: status $rc, $st"
  done
  unset old_csv_sha old_xlsx_sha
}

check_race() {
  echo "== ten pairs of runs at once in one folder"
  local i d p1 p2 r1 r2 st ok=0
  for ((i = 1; i <= 10; i++)); do
    d=$(fresh)
    (cd "$d" && exec "$prog" <"$work/answers" >/dev/null 2>"$work/race.$i.a") &
    p1=$!
    (cd "$d" && exec "$prog" <"$work/answers" >/dev/null 2>"$work/race.$i.b") &
    p2=$!
    wait "$p1"
    r1=$?
    wait "$p2"
    r2=$?
    st=$(state "$d" "$examples/$csv" "$ex_sha")
    if [ "$r1 $r2 $st" = "0 0 pair" ]; then ok=$((ok + 1)); else
      fail "pair $i: status $r1 and $r2, $st: $(cat "$work/race.$i.a" "$work/race.$i.b" | head -2)"
    fi
  done
  echo "  $ok of 10 pairs: both status 0, the complete pair"
}

check_links() {
  echo "== a symbolic and a hard link to an outside file at each name"
  local name kind d rc st outside=$work/outside.txt out_sha
  printf 'a file of the user, outside the folder\r\n' >"$outside"
  out_sha=$(sha "$outside")
  for name in "$csv" "$xlsx" "$csv.tmp" "$xlsx.tmp"; do
    for kind in symbolic hard; do
      d=$(fresh)
      if [ $kind = symbolic ]; then ln -s "$outside" "$d/$name"; else ln "$outside" "$d/$name"; fi
      (cd "$d" && "$prog" <"$work/answers" >/dev/null 2>"$work/link.err")
      rc=$?
      st=$(state "$d" "$examples/$csv" "$ex_sha")
      echo "  $kind link at $name: status $rc, $st, outside file $([ "$(sha "$outside")" = "$out_sha" ] &&
        echo unchanged || echo CHANGED)"
      if [ "$rc $st" != "0 pair" ] || [ "$(sha "$outside")" != "$out_sha" ]; then
        fail "$kind link at $name: $(head -2 "$work/link.err")"
        printf 'a file of the user, outside the folder\r\n' >"$outside"
      fi
    done
  done
}

check_tmux() {
  echo "== the dialogue in a terminal (tmux)"
  local d s=break-it-$$ i
  d=$(fresh)
  tmux new-session -d -s "$s" -x 80 -y 24 -c "$d" "$prog"
  tmux set-option -t "$s" remain-on-exit on >/dev/null
  sleep 0.5
  tmux send-keys -t "$s" 5 Enter
  sleep 0.3
  tmux send-keys -t "$s" 2024 Enter
  for ((i = 0; i < 50; i++)); do
    tmux capture-pane -p -t "$s" | grep -q 'Fin du traitement' && break
    sleep 0.1
  done
  echo "  the pane before the key:"
  tmux capture-pane -p -t "$s" | awk 'NF { for (; blank > 0; blank--) print "  |"; print "  | " $0; next } { blank++ }'
  [ "$(tmux display-message -p -t "$s" '#{pane_dead}')" = 0 ] || fail "the program did not wait for a key"
  tmux send-keys -t "$s" x
  for ((i = 0; i < 30; i++)); do
    [ "$(tmux display-message -p -t "$s" '#{pane_dead}')" = 1 ] && break
    sleep 0.1
  done
  echo "  after a key: pane dead $(tmux display-message -p -t "$s" '#{pane_dead}'), status \
$(tmux display-message -p -t "$s" '#{pane_dead_status}')"
  [ "$(tmux display-message -p -t "$s" '#{pane_dead}')" = 1 ] || fail "a key did not end the program"
  tmux kill-session -t "$s" 2>/dev/null
  local st
  st=$(state "$d" "$examples/$csv" "$ex_sha")
  echo "  left: $st"
  [ "$st" = pair ] || fail "the terminal run left $st"
}

check_picture() {
  echo "== the workbook printed by LibreOffice (French settings)"
  local out d pages p
  out=$(mktemp -d "${TMPDIR:-/tmp}/break-it-pages.XXXXXX")
  d=$(fresh)
  (cd "$d" && "$prog" <"$work/answers" >/dev/null)
  mkdir -p "$out/profile/user"
  cat >"$out/profile/user/registrymodifications.xcu" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>fr-FR</value></prop></item>
</oor:items>
EOF
  cp "$d/$xlsx" "$out/"
  soffice -env:UserInstallation="file://$out/profile" --headless --convert-to pdf --outdir "$out" \
    "$out/$xlsx" >/dev/null 2>&1
  if [ ! -s "$out/Resume-Mois_2024-05.pdf" ]; then
    fail "LibreOffice made no PDF"
    return
  fi
  pages=$(pdfinfo "$out/Resume-Mois_2024-05.pdf" | awk '/^Pages:/ { print $2 }')
  pdftoppm -png -r 60 "$out/Resume-Mois_2024-05.pdf" "$out/page"
  echo "  $pages pages, PNG pages in $out (look at them)"
  # Each page: its words, whether it has the header and the footer, and the median height of its
  # words in points (about the printed font's size: below 5 it is hard to read on paper).
  for ((p = 1; p <= pages; p++)); do
    local text words height
    text=$(pdftotext -f "$p" -l "$p" "$out/Resume-Mois_2024-05.pdf" -)
    words=$(wc -w <<<"$text")
    height=$(pdftotext -bbox -f "$p" -l "$p" "$out/Resume-Mois_2024-05.pdf" - | python3 -c '
import re, statistics, sys
h = [float(b) - float(a) for a, b in re.findall(r"yMin=\"([0-9.]+)\"[^>]*yMax=\"([0-9.]+)\"", sys.stdin.read())]
print(f"{statistics.median(h):.1f}" if h else "-")')
    echo "  page $p: $words words, header $(grep -q 'Relevés de' <<<"$text" && echo yes || echo NO), \
footer $(grep -qx "Page $p / $pages" <<<"$text" && echo yes || echo NO), words ${height} pt high"
    [ "$words" -gt 3 ] || fail "page $p is blank or nearly"
  done
  rm -rf "$out/profile"
}

for c in "${checks[@]}"; do
  case "$c" in
    fsize | inject | kill | race | links | tmux | picture) "check_$c" ;;
    *) echo "unknown check: $c" >&2 && exit 2 ;;
  esac
done
echo "== $failures unexpected outcome(s)"
[ "$failures" -eq 0 ]
