# knotix_bench: compiles a nodelist of the size of the full FidoNet nodelist and times
# 100,000 lookups in the index.
add_executable(knotix_bench ${CMAKE_CURRENT_SOURCE_DIR}/knotix_bench.cpp)
target_link_libraries(knotix_bench PRIVATE knotix_compiler)
sievix_no_exceptions(knotix_bench)
