# The language and build type every project of this tree compiles with (the
# tool, the fuzz targets, the Wine end-to-end tests).
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# A build that no layer check reads may compile the modules sixteen at a time
# (a unity build): the headers are read once per sixteen files, not per file.
option(SORBELITUNE_UNITY_BUILD "Compile the modules sixteen at a time" OFF)
if(SORBELITUNE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()
