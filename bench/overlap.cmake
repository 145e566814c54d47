# overlap_bench: pairs of Sievix runs started at the same moment over the same packets; it
# counts lost and doubled messages and temporary files left behind.
add_executable(overlap_bench ${CMAKE_CURRENT_SOURCE_DIR}/overlap_bench.cpp)
target_include_directories(overlap_bench PRIVATE ${PROJECT_SOURCE_DIR})
