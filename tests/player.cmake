# What a player meets around the game: the best time kept between runs, the window's title, and
# the settings file.

driftmark_test(test_best_time)
target_link_libraries(test_best_time PRIVATE test_run_game)

driftmark_test(test_settings)
target_link_libraries(test_settings PRIVATE test_run_game)

# The window's machine as the game assembles it from the settings.
driftmark_test(test_machine ${PROJECT_SOURCE_DIR}/src/app/machine.cpp)
target_link_libraries(test_machine PRIVATE game content platform_headless platform_sdl SDL2::SDL2
  test_run_game)
