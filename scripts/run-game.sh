#!/usr/bin/env bash
# Builds the engine and runs the game's main job headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/env.sh
cmake --preset default >/dev/null
cmake --build --preset default --target vdl-game vdl_content -j "$jobs"
write_dir="${VDL_WRITE_DIR:-$root/build/run}"
mkdir -p "$write_dir"
./build/default/vdl/host/vdl-game --frames "${VDL_FRAMES:-600}" --content "$root/build/default/content" --write "$write_dir" "$@"
echo "vdl-game: log written to $write_dir/vdl_log.txt"
