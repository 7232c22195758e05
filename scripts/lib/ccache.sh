# Compiling through ccache when the machine has it; sourced from the
# repository root by the scripts that build. Paths are taken relative to
# the clone, so that clones in other folders (CI builds a fresh one) share
# the cache. Sets $compiler_launcher to the CMake arguments, empty without
# ccache. POSIX sh.
if command -v ccache >/dev/null 2>&1; then
  CCACHE_BASEDIR=$(pwd)
  CCACHE_NOHASHDIR=1
  export CCACHE_BASEDIR CCACHE_NOHASHDIR
  compiler_launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
else
  compiler_launcher=""
fi
