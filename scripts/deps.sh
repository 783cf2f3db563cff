#!/usr/bin/env bash
# Installs the build and test dependencies with apt-get when any is missing.
# The content's sounds are rendered with festival (its HTS voice), espeak-ng,
# fluidsynth (the General MIDI sound font) and sox; their tests listen with
# pocketsphinx (its English model) and aubio.
set -euo pipefail
packages=(cmake ninja-build g++ ccache lld python3 pkg-config strace
          libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libsqlite3-dev
          libprotobuf-dev protobuf-compiler nlohmann-json3-dev
          clang libclang-rt-14-dev
          libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev xvfb xauth xdotool
          libeigen3-dev libglm-dev libqhull-dev libbullet-dev
          libssl-dev libcurl4-openssl-dev openssl libxml2-dev
          libsndfile1-dev libenet-dev glslang-tools
          iproute2 nftables miniupnpd-nftables
          libfreetype-dev libharfbuzz-dev fonts-dejavu-core libimgui-dev
          libpng-dev libjpeg62-turbo-dev libboost-graph-dev
          avahi-daemon avahi-utils dbus-daemon libavahi-client-dev libsecret-1-dev
          festival festvox-us-slt-hts espeak-ng fluidsynth fluid-soundfont-gm sox
          pocketsphinx pocketsphinx-en-us aubio-tools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  # Daemons (the zero-configuration one among them) are installed, never
  # started: tests start their own inside namespaces they make.
  policy_made=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod +x /usr/sbin/policy-rc.d
    policy_made=1
  fi
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
  if [ "$policy_made" -eq 1 ]; then $SUDO rm -f /usr/sbin/policy-rc.d; fi
fi
