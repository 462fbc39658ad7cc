# The game's own objects: the player, the lines, failure, the pickup, and a scripted run through the
# real executable.
driftmark_test(test_player)
driftmark_test(test_lines)
driftmark_test(test_failure)
driftmark_test(test_pickup)
driftmark_test(test_game_run)
target_compile_definitions(test_game_run PRIVATE DRIFTMARK_SCRIPT_DIR="${CMAKE_CURRENT_SOURCE_DIR}/scripts")
target_link_libraries(test_game_run PRIVATE test_run_game)
driftmark_test(test_runs)
target_link_libraries(test_runs PRIVATE runs ZLIB::ZLIB)
