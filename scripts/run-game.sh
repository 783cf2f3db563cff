#!/usr/bin/env bash
# Builds the driver and the content, then runs the game's main job: the
# attract run (scripts/attract.sh), headless, the demo mission played from the
# title to its victory by its touch script, with a summary and pictures.
# With --window (a display is needed) the game opens in a window instead, to
# be played with the mouse and keys until the window is closed.
#
# Usage: scripts/run-game.sh [--window] [driver arguments...]
# Environment: VDL_WRITE_DIR (default build/run): the attract run writes into
# its "attract" folder, emptied first; the window into its "play" folder,
# kept between runs (the saved game). VDL_FRAMES: the attract run's frames.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/env.sh
# The build folder's options (tests, benchmarks) stay as an earlier configure
# left them: only the driver and the content are built here.
cmake --preset default >/dev/null
cmake --build --preset default --target vdl-game vdl_content -j "$jobs"
game="$root/build/default/GR4/driver/vdl-game"
content="$root/build/default/content"
write_dir="${VDL_WRITE_DIR:-$root/build/run}"
if [ "${1:-}" = "--window" ]; then
  shift
  mkdir -p "$write_dir/play"
  exec "$game" --window --frames 0 --content "$content" --write "$write_dir/play" "$@"
fi
rm -rf "$write_dir/attract"
exec bash scripts/attract.sh "$game" "$content" "$write_dir/attract" "$@"
