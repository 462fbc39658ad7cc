# What ships around the game: the icons, the sprites and sounds, the README's picture, the manual
# page, the Windows console.

# The committed icons are what packaging/make_icon.py and make_ico.py make (on the build machine:
# the scripts and the files are the same for every target).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND DRIFTMARK_BASH AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME icons_are_current COMMAND ${DRIFTMARK_BASH}
    ${CMAKE_CURRENT_SOURCE_DIR}/check_icons.sh ${PROJECT_SOURCE_DIR} ${Python3_EXECUTABLE})
  set_tests_properties(icons_are_current PROPERTIES TIMEOUT 120)
endif()

# The committed sprites, font and sounds are what tools/make_assets makes (on the build machine,
# where its maths library is the one they were made with).
if(DRIFTMARK_BASH AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME assets_are_current COMMAND ${DRIFTMARK_BASH}
    ${CMAKE_CURRENT_SOURCE_DIR}/check_assets.sh $<TARGET_FILE:make_assets> ${PROJECT_SOURCE_DIR}/data
    ${PROJECT_SOURCE_DIR}/web/data)
  set_tests_properties(assets_are_current PROPERTIES TIMEOUT 120)
endif()

# The Windows console companion, driftmark.com, typed at Wine's command prompt.
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR AND Python3_Interpreter_FOUND)
  add_test(NAME windows_console_at_the_prompt COMMAND ${Python3_EXECUTABLE}
    ${CMAKE_CURRENT_SOURCE_DIR}/test_windows_console.py ${CMAKE_CROSSCOMPILING_EMULATOR}
    ${PROJECT_BINARY_DIR})
  set_tests_properties(windows_console_at_the_prompt PROPERTIES TIMEOUT 300)
endif()

# The README's picture is what docs/make_screenshot.sh makes with this build's game (on Windows
# too: both draw the same bytes).
if(DRIFTMARK_BASH)
  add_test(NAME screenshot_is_current COMMAND ${DRIFTMARK_BASH}
    ${PROJECT_SOURCE_DIR}/docs/make_screenshot.sh --check $<TARGET_FILE:driftmark>
    ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(screenshot_is_current PROPERTIES TIMEOUT 120)
endif()

# The manual page names every option of --help and explains every exit status.
if(DRIFTMARK_BASH AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME manual_page_is_complete COMMAND ${DRIFTMARK_BASH}
    ${CMAKE_CURRENT_SOURCE_DIR}/check_manual.sh $<TARGET_FILE:driftmark>
    ${PROJECT_SOURCE_DIR}/packaging/driftmark.6)
  set_tests_properties(manual_page_is_complete PROPERTIES TIMEOUT 60)
endif()
