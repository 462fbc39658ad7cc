# The game's own objects: the player, the lines, failure, the pickup, and a scripted run through the
# real executable.
driftmark_test(test_player)
driftmark_test(test_lines)
driftmark_test(test_failure)
driftmark_test(test_pickup)
driftmark_test(test_game_run)
target_compile_definitions(test_game_run PRIVATE DRIFTMARK_EXE="$<TARGET_FILE:driftmark>"
                                                 DRIFTMARK_SCRIPT_DIR="${CMAKE_CURRENT_SOURCE_DIR}/scripts")
add_dependencies(test_game_run driftmark)
