# The leaderboard server's tests, on a real SQLite and a real PostgreSQL (started by the tests
# themselves with board/pg.sh). Where there is no board (not Linux), there are none.
if(NOT TARGET board_store)
  return()
endif()

add_library(board_test_databases board/databases.cpp)
target_link_libraries(board_test_databases PUBLIC GTest::gtest)
# The tests' shared headers (skip_outside_ci.hpp).
target_include_directories(board_test_databases PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(board_test_databases PRIVATE
  DRIFTMARK_PG_SH="${CMAKE_CURRENT_SOURCE_DIR}/board/pg.sh")

function(driftmark_board_test name)
  add_executable(${name} board/${name}.cpp ${ARGN})
  target_link_libraries(${name} PRIVATE board_test_databases GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${DRIFTMARK_TEST_TIMEOUT}
    LABELS board)
endfunction()

driftmark_board_test(test_board_store)
target_link_libraries(test_board_store PRIVATE board_store)
driftmark_board_test(test_board_token)
target_link_libraries(test_board_token PRIVATE board_store)

# Boards served in the test's process, with real run codes.
if(TARGET board_core)
  add_library(board_test_kit board/kit.cpp)
  target_link_libraries(board_test_kit PUBLIC board_core board_test_databases PkgConfig::HTTPLIB
    nlohmann_json::nlohmann_json PRIVATE sim app_core GTest::gtest)
  driftmark_board_test(test_board_submissions)
  target_link_libraries(test_board_submissions PRIVATE board_test_kit)
endif()

# driftmark-board as a process (killed, or two at once) and streams of clients.
if(TARGET driftmark-board)
  add_library(board_test_process board/process.cpp board/stream.cpp)
  target_link_libraries(board_test_process PUBLIC board_test_kit)
  target_compile_definitions(board_test_process PRIVATE
    DRIFTMARK_BOARD_EXE="$<TARGET_FILE:driftmark-board>")
  add_dependencies(board_test_process driftmark-board)
  driftmark_board_test(test_board_load)
  target_link_libraries(test_board_load PRIVATE board_test_process)
endif()

# driftmark-board's manual page names every option its --help lists.
if(TARGET driftmark-board)
  add_test(NAME board_manual_page COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_manual.sh
    $<TARGET_FILE:driftmark-board> ${PROJECT_SOURCE_DIR}/packaging/driftmark-board.6 "0 2")
  set_tests_properties(board_manual_page PROPERTIES TIMEOUT 60 LABELS board)
endif()
