# Included after project() by fuzz/run.sh while the top-level CMakeLists.txt does not add the
# fuzz folder itself. Target names are resolved at generation, so tov_store may come later.
if(TOVRELIN_FUZZ)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_BINARY_DIR}/fuzz)
endif()
