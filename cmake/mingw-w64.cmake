# Cross-building the Windows console programs with Debian's mingw-w64 (the
# posix thread model, which has std::thread). Programs and tests run under
# wine64 when CMake needs to run them (the catalog embedder, test listing),
# with the address layout fixed, as scripts/lib/wine.sh says why.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SORVANE_MINGW_TRIPLE}-windres)

# The cross-built dependencies (scripts/cross-deps.sh) come first, then
# Debian's mingw sysroot; never the build machine's own headers.
set(CMAKE_FIND_ROOT_PATH ${SORVANE_WIN_DEPS} /usr/${SORVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/setarch -R /usr/lib/wine/wine64)

# One self-contained executable: no DLL beyond the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(ZLIB_USE_STATIC_LIBS ON)
