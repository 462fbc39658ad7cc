# Robustness: replays, the soak run, the executable on broken data directories.
driftmark_test(test_replay)
target_link_libraries(test_replay PRIVATE platform_headless)
driftmark_test(test_soak)
driftmark_test(test_broken_data)
target_link_libraries(test_broken_data PRIVATE test_run_game)
driftmark_test(test_recordings)
target_link_libraries(test_recordings PRIVATE test_run_game)
target_compile_definitions(test_recordings PRIVATE DRIFTMARK_EXE="$<TARGET_FILE:driftmark>")
