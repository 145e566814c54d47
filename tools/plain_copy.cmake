# plain_copy: copies files through a user-space buffer, the benchmark's second yardstick.
add_executable(plain_copy ${CMAKE_CURRENT_LIST_DIR}/plain_copy.cpp)
sievix_no_exceptions(plain_copy)
