# Building the game for the web with Debian's emscripten (emcc on PATH, its prebuilt system
# libraries), by itself or under emcmake. scripts/build-web.sh passes DRIFTMARK_WEB_PREFIX: the
# dependencies built for WebAssembly and the header-only libraries copied beside them. Nothing is
# looked up in the build machine's own /usr: its headers and libraries are Linux's.
if(NOT DEFINED EMSCRIPTEN_ROOT_PATH)
  execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE EMSCRIPTEN_ROOT_PATH
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)

# Passed on to try_compile projects, which see only the variables named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DRIFTMARK_WEB_PREFIX EMSCRIPTEN_ROOT_PATH)
if(DRIFTMARK_WEB_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${DRIFTMARK_WEB_PREFIX})
endif()

# Tests and test discovery run the .js files under node; node 18 and later would otherwise give
# the program a fetch() of its own, which emscripten's loader then takes for a browser's.
find_program(DRIFTMARK_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DRIFTMARK_NODE} --no-experimental-fetch)
