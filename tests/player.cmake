# What a player meets around the game: the best time kept between runs, the window's title, and
# the settings file.

driftmark_test(test_best_time)
target_link_libraries(test_best_time PRIVATE test_run_game)

driftmark_test(test_settings)
target_link_libraries(test_settings PRIVATE test_run_game)
