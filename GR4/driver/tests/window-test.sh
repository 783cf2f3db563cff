#!/usr/bin/env bash
# The driver's window backend under a virtual X server: it must open a window
# with an OpenGL ES 1.1 context, draw frames, write the screenshot of an early
# frame (the window's own pixels: landscape, as the device is held) and close. Installs the virtual X server when it is missing; exits 77
# (skipped) where it cannot be had.
set -u
game="$1"
content="$2"
if ! command -v xvfb-run >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q --no-install-recommends xvfb xauth >/dev/null 2>&1 ||
      { apt-get update -q >/dev/null 2>&1 &&
        apt-get install -y -q --no-install-recommends xvfb xauth >/dev/null 2>&1; }
  fi
fi
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIP: no virtual X server (xvfb-run) here and it could not be installed"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export LIBGL_ALWAYS_SOFTWARE=1
# Sanitizer builds: the window system unloads the GL driver at exit with the
# driver's own blocks still live, which the leak checker cannot attribute; the
# headless run checks the engine's own leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$game" --window --test-scene --frames 30 --content "$content" --write "$dir" \
  --screenshot "$dir/shot.ppm" --screenshot-frame 2
rc=$?
if [ $rc -ne 0 ]; then
  echo "FAIL: the window run exited with $rc"; cat "$dir/vdl_log.txt" 2>/dev/null; exit 1
fi
grep -q "ending after 30 frames" "$dir/vdl_log.txt" || { echo "FAIL: 30 frames were not run"; cat "$dir/vdl_log.txt"; exit 1; }
header=$(head -c 15 "$dir/shot.ppm" | tr '\n' ' ')
[ "$header" = "P6 480 320 255 " ] || { echo "FAIL: screenshot header '$header'"; exit 1; }
# Pixel (0, 0), the surface's top right corner: the test scene's clear colour 51 102 204.
pixel=$(od -An -tu1 -j15 -N3 "$dir/shot.ppm" | tr -s ' ')
[ "$pixel" = " 51 102 204" ] || { echo "FAIL: pixel (0,0) is '$pixel', expected 51 102 204"; exit 1; }
echo "window backend: 30 frames drawn, screenshot checked"
