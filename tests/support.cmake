# What the tests, the benchmarks and the tools share: the shipped data, the headless game driven
# frame by frame (harness.hpp), random keys, files and copies of the data directory (files.hpp).
# No test framework in it.
add_library(test_harness ${PROJECT_SOURCE_DIR}/tests/harness.cpp
  ${PROJECT_SOURCE_DIR}/tests/files.cpp)
target_link_libraries(test_harness PUBLIC game app_core platform_headless
  nlohmann_json::nlohmann_json)
target_include_directories(test_harness PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(test_harness PUBLIC DRIFTMARK_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
