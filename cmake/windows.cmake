# The Windows program: one self-contained sorbelitune.exe that needs no DLL
# beyond the system's own, with a wide entry point (UTF-8 arguments whatever
# the code page), its manifest, icon and version information. Included by the
# top-level CMakeLists.txt when building for Windows (cmake/mingw-w64.cmake).
enable_language(RC)

# -O2 as on Linux: at -O3 g++ 12 warns falsely (-Wrestrict) inside std::string.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

# Everything static: libstdc++, libgcc, winpthread and zlib go into the .exe.
# No link time in it either, so that one commit always gives the same bytes.
add_link_options(-static -Wl,--no-insert-timestamp $<$<CONFIG:Release,MinSizeRel>:-s>)

# The HTTPS client (WinHTTP) and SHA-256 (BCrypt) are the system's, but they
# are not imported: Windows would look for an imported DLL in the program's
# own folder first (a planted winhttp.dll in Downloads would run inside the
# tool). They are loaded from the system folder by name at the first use
# (system_functions_windows.cpp), so only KnownDLLs are imported.

set(generated ${PROJECT_BINARY_DIR}/generated)

# The icon: every size Explorer asks for, drawn from the one SVG.
set(icon_source ${PROJECT_SOURCE_DIR}/res/sorbelitune.svg)
set(icon_file ${generated}/sorbelitune.ico)
set(icon_sizes 16 24 32 48 64 256)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(icon_commands)
set(icon_images)
foreach(size ${icon_sizes})
  set(image ${generated}/icon-${size}.png)
  list(APPEND icon_commands COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${image} ${icon_source})
  # The 256-pixel image stays PNG inside the .ico, as Windows expects.
  if(size EQUAL 256)
    list(APPEND icon_images -r ${image})
  else()
    list(APPEND icon_images ${image})
  endif()
endforeach()
add_custom_command(OUTPUT ${icon_file}
                   ${icon_commands}
                   COMMAND ${ICOTOOL} -c -o ${icon_file} ${icon_images}
                   DEPENDS ${icon_source}
                   COMMENT "Drawing the icon sorbelitune.ico"
                   VERBATIM)

# The manifest and the version information take the version from project().
# The copyright year is the year of the last commit when SOURCE_DATE_EPOCH
# says so (scripts/build-windows.sh), which string(TIMESTAMP) honours.
string(TIMESTAMP copyright_year "%Y" UTC)
set(manifest_folder ${generated})
set(manifest_file ${manifest_folder}/sorbelitune.manifest)
configure_file(${PROJECT_SOURCE_DIR}/res/sorbelitune.manifest.in ${manifest_file} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/res/sorbelitune.rc.in ${generated}/sorbelitune.rc @ONLY)
set_property(SOURCE ${generated}/sorbelitune.rc APPEND PROPERTY OBJECT_DEPENDS ${manifest_file} ${icon_file})
add_library(sorbelitune_resources OBJECT ${generated}/sorbelitune.rc ${icon_file})

# A program of the tool: wmain as its entry point, and the resources.
function(sorbelitune_windows_program target)
  target_link_options(${target} PRIVATE -municode)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:sorbelitune_resources>)
  target_link_libraries(${target} PRIVATE sorbelitune_core)
endfunction()

add_executable(sorbelitune ${PROJECT_SOURCE_DIR}/src/app/main_windows.cpp)
sorbelitune_windows_program(sorbelitune)

# GoogleTest is built from Debian's sources (package googletest).
if(SORBELITUNE_TESTS AND EXISTS /usr/src/googletest/CMakeLists.txt)
  enable_testing()
  add_subdirectory(tests/windows)
elseif(SORBELITUNE_TESTS)
  message(STATUS "No /usr/src/googletest: the Windows tests are not built")
endif()
