# ftn_corpus: the packets of the example system and the benchmark corpus.
add_executable(ftn_corpus
  ${CMAKE_CURRENT_LIST_DIR}/ftn_corpus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/corpus_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/corpus_example.cpp
  ${CMAKE_CURRENT_LIST_DIR}/corpus_nodelist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/corpus_packets.cpp
)
target_link_libraries(ftn_corpus PRIVATE common)
# The example messages are tables of designated initializers that leave the fields a
# message does not use at their defaults; GCC 12 would flag every one of them.
target_compile_options(ftn_corpus PRIVATE -Wno-missing-field-initializers)
sievix_no_exceptions(ftn_corpus)
