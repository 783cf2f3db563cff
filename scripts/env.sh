# Sourced by the build scripts: ccache and rendered sounds shared between
# checkouts, parallelism.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vdl-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
export CCACHE_NOHASHDIR=1
# Rendered sounds by what they are made of, shared the same way (content/CMakeLists.txt).
export VDL_SOUND_CACHE="${VDL_SOUND_CACHE:-$HOME/.cache/vdl-sounds}"
jobs="$(nproc)"
