# The SDL2 platform: the picture, the sound, the pacing wait and the real window.

driftmark_test(test_hud)
target_link_libraries(test_hud PRIVATE platform_sdl SDL2::SDL2)

driftmark_test(test_sdl_wait)
target_link_libraries(test_sdl_wait PRIVATE platform_sdl)

driftmark_test(test_sdl_audio)
target_link_libraries(test_sdl_audio PRIVATE platform_sdl test_run_game SDL2::SDL2)
target_include_directories(test_sdl_audio SYSTEM PRIVATE ${STB_INCLUDE_DIR})
target_compile_definitions(test_sdl_audio PRIVATE DRIFTMARK_WEB_DATA_DIR="${PROJECT_SOURCE_DIR}/web/data")

# A real window on a virtual X display; skipped when no X server can be started. The web's
# window is the page's canvas, tested in a browser.
if(EMSCRIPTEN)
  driftmark_web_left_out(sdl_window_under_xvfb "the window under Xvfb"
    "the web's window is a page's canvas, which node has not")
  driftmark_web_left_out(sdl_link_under_xvfb "a run's link in the window under Xvfb"
    "the web's window is a page's canvas, which node has not")
else()
  add_test(NAME sdl_window_under_xvfb
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/test_sdl_window.sh $<TARGET_FILE:driftmark>
      ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(sdl_window_under_xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  # A run's link played in the window.
  add_test(NAME sdl_link_under_xvfb
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/test_sdl_link.sh $<TARGET_FILE:driftmark>
      ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(sdl_link_under_xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()
# The X server lost under the game, and its window resized to 32767 x 32767 (X11 only).
if(NOT WIN32 AND NOT EMSCRIPTEN)
  add_test(NAME sdl_display_lost_under_xvfb
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/test_sdl_display_lost.sh $<TARGET_FILE:driftmark>)
  set_tests_properties(sdl_display_lost_under_xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

# The window's picture against the room's, stretched, on each renderer (X11 only).
if(NOT WIN32 AND NOT EMSCRIPTEN)
  add_executable(test_sdl_shown test_sdl_shown.cpp)
  target_link_libraries(test_sdl_shown PRIVATE platform_sdl SDL2::SDL2 GTest::gtest_main)
  add_test(NAME sdl_shown_under_xvfb
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/test_sdl_shown.sh $<TARGET_FILE:test_sdl_shown>)
  set_tests_properties(sdl_shown_under_xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

driftmark_test(test_sdl_app)
target_link_libraries(test_sdl_app PRIVATE platform_sdl SDL2::SDL2 test_run_game)
target_compile_definitions(test_sdl_app PRIVATE DRIFTMARK_EXE="$<TARGET_FILE:driftmark>"
  CMAKE_COMMAND="${CMAKE_COMMAND}" BUILD_DIR="${PROJECT_BINARY_DIR}"
  DRIFTMARK_INSTALL_BINDIR="${CMAKE_INSTALL_BINDIR}")
add_dependencies(test_sdl_app driftmark)

# Pads on SDL's virtual joysticks.
add_library(test_virtual_pad virtual_pad.cpp)
target_link_libraries(test_virtual_pad PUBLIC SDL2::SDL2)
target_include_directories(test_virtual_pad PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

driftmark_test(test_sdl_pads)
target_link_libraries(test_sdl_pads PRIVATE platform_sdl test_virtual_pad test_run_game)

# The keyboard through SDL's events, on other layouts and with bindings.
driftmark_test(test_sdl_keys)
target_link_libraries(test_sdl_keys PRIVATE platform_sdl SDL2::SDL2 test_run_game)
