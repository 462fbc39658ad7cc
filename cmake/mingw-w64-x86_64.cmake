# Cross-building the Windows game on Debian with mingw-w64 (the posix-threads g++, for std::thread
# and friends). scripts/build-windows.sh passes DRIFTMARK_MINGW_PREFIX: the dependencies built for
# Windows and the header-only libraries copied beside them. Nothing is ever looked up in the build
# machine's own /usr: its headers and libraries are Linux's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

# Passed on to try_compile projects, which see only the variables named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DRIFTMARK_MINGW_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
if(DRIFTMARK_MINGW_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${DRIFTMARK_MINGW_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and test discovery run the .exe files under Wine. Debian installs wine64 outside PATH.
find_program(DRIFTMARK_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine)
if(DRIFTMARK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DRIFTMARK_WINE})
endif()
