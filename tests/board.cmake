# The leaderboard server's tests, on a real SQLite and a real PostgreSQL (started by the tests
# themselves with board/pg.sh). Where there is no board (not Linux), there are none.
if(NOT TARGET board_store)
  return()
endif()

add_library(board_test_databases board/databases.cpp)
target_link_libraries(board_test_databases PUBLIC GTest::gtest)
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
