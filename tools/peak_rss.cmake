# peak_rss: wall time and peak resident memory of one program run, for the benchmark.
add_executable(peak_rss ${CMAKE_CURRENT_LIST_DIR}/peak_rss.cpp)
sievix_no_exceptions(peak_rss)
