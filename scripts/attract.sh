#!/usr/bin/env bash
# The attract run: the driver plays the demo mission headless from the title
# to its victory by its touch script (GR4/driver/tests/fixtures/
# mission_arena_touch.txt, no debug order), seed 57, on the frame clock, with
# pictures of the title, the main menu, the fight and the victory screen, and
# prints what a player would have seen. scripts/run-game.sh builds and calls
# it; its test calls it with the built driver.
#
# Usage: scripts/attract.sh GAME CONTENT_DIR WRITE_DIR [driver arguments...]
#   WRITE_DIR must be empty or missing (a saved game would change the run).
#   VDL_FRAMES (default 1404) sets the frame count.
# Exits with the driver's code, or 1 when the mission was not won.
set -euo pipefail
if [ $# -lt 3 ]; then
  sed -n '2,12p' "$0" >&2
  exit 2
fi
game="$1"
content="$2"
write_dir="$3"
shift 3
here="$(cd "$(dirname "$0")/.." && pwd)"
touches="$here/GR4/driver/tests/fixtures/mission_arena_touch.txt"
if [ -e "$write_dir" ] && [ -n "$(ls -A "$write_dir")" ]; then
  echo "attract: $write_dir is not empty: the run starts from a fresh write folder" >&2
  exit 2
fi
mkdir -p "$write_dir"
write_dir="$(cd "$write_dir" && pwd)"

# The touch script with the shots put in at their times: the title before
# its OK, the main menu before the mission is started, the fight while the
# spawn's soldiers fall, and the victory screen once its notice has gone.
# The title and the main menu are each held 1.5 s longer than the script
# holds them, so that their pictures show them settled, not mid-transition.
script="$write_dir/attract.txt"
awk -v dir="$write_dir" '
  BEGIN { n = split("1400 title|3000 menu|7300 fight", shots, "|"); next_shot = 1 }
  /^[ \t]*(#|$)/ { next }
  {
    t = $1 + 0
    if (t >= 300) t += 3000; else if (t >= 100) t += 1500
    while (next_shot <= n && (split(shots[next_shot], s, " ") == 2) && s[1] + 0 <= t) {
      printf "%s shot %s/%s.png\n", s[1], dir, s[2]; next_shot++
    }
    $1 = t
    print; last = t
  }
  END {
    printf "%d wait state Victory 600\n", last + 100
    printf "%d shot %s/victory.png\n", last + 100 + 5000, dir
  }' "$touches" >"$script"

# The summary's frame times are those of frames drawn: headless, every one is
# (a window draws every frame anyway).
draw=(--draw-all)
for argument in "$@"; do
  case "$argument" in --window|--backend) draw=() ;; esac
done
set +e
"$game" --frames "${VDL_FRAMES:-1404}" --seed 57 --content "$content" --write "$write_dir" --input "$script" \
  "${draw[@]}" "$@" 2>"$write_dir/driver.txt"
code=$?
set -e
log="$write_dir/vdl_log.txt"

# The summary, from the log and the driver's own lines.
# The GUI's states by the names a player knows them by.
states=$(sed -nE 's/^GR4: frame [0-9]+: state (.*)$/\1/p' "$log" 2>/dev/null |
         sed -e 's/^start$/title/' -e 's/^mainmenu$/main menu/' -e 's/^ingame$/in game/' \
             -e 's/^cutscenepaused$/intro paused/' -e 's/^gameover$/game over/' | paste -sd '>' | sed 's/>/ > /g')
# Each objective with its text in the game's English.
texts="$here/content/lang/texts.txt"
objectives=$(sed -nE 's/^GR4: frame ([0-9]+): objective (.*) completed$/\1 \2/p' "$log" 2>/dev/null |
  while read -r frame name; do
    text=$(awk -F' [|] ' -v key="objective_$name" '$1 == key { print $2; exit }' "$texts" 2>/dev/null)
    printf '\n    frame %s: %s' "$frame" "${text:-$name}"
  done)
last_state=$(sed -nE 's/^GR4: frame [0-9]+: state (.*)$/\1/p' "$log" 2>/dev/null | tail -n 1 | tr 'A-Z' 'a-z')
case "$last_state" in
  victory) outcome="victory: the mission was won" ;;
  gameover) outcome="defeat: the player died" ;;
  *) outcome="not won: the run ended in ${last_state:-no state}" ;;
esac
frames=$(sed -nE 's/^vdl-game: ran ([0-9]+) frames .*/\1/p' "$write_dir/driver.txt")
timing=$(sed -nE 's/^vdl-game: frame time (.*)$/\1/p' "$write_dir/driver.txt")
echo "attract run of the demo mission (touches only, seed 57, frame clock):"
echo "  states:     ${states:-none}"
echo "  objectives completed:${objectives:- none}"
echo "  outcome:    $outcome"
echo "  frames:     ${frames:-?}; frame time ${timing:-not measured}"
echo "  pictures:"
for shot in title menu fight victory; do
  if [ -f "$write_dir/$shot.png" ]; then
    echo "    $write_dir/$shot.png"
  else
    echo "    $write_dir/$shot.png (not taken: the run ended first)"
  fi
done
echo "  log:        $log"
if [ "$code" -ne 0 ]; then
  echo "attract: the driver exited with $code:" >&2
  cat "$write_dir/driver.txt" >&2
  exit "$code"
fi
[ "$last_state" = victory ] || exit 1
