# Where the tool gets FFmpeg from when none is installed: the download sources
# and the payload a build may carry. Included after sorbelitune_core exists.

# "ARCHIVE_URL|CHECKSUM_URL" entries, tried in order. Every archive is checked
# against its checksum file before it is unpacked.
if(WIN32)
  set(sorbelitune_default_sources
    "https://www.gyan.dev/ffmpeg/builds/ffmpeg-release-essentials.zip|https://www.gyan.dev/ffmpeg/builds/ffmpeg-release-essentials.zip.sha256"
    "https://github.com/BtbN/FFmpeg-Builds/releases/download/latest/ffmpeg-master-latest-win64-gpl.zip|https://github.com/BtbN/FFmpeg-Builds/releases/download/latest/checksums.sha256")
else()
  set(sorbelitune_default_sources "")
endif()
set(SORBELITUNE_DOWNLOAD_SOURCES "${sorbelitune_default_sources}" CACHE STRING
  "FFmpeg download sources: a list of ARCHIVE_URL|CHECKSUM_URL (https, or http on the loopback host)")

# https only, except plain http to this machine (a local test server).
set(sorbelitune_url_regex "(https://|http://(127\\.0\\.0\\.1|localhost)[:/])[^|\" \t\\\\]+")
set(sorbelitune_source_code "")
foreach(entry IN LISTS SORBELITUNE_DOWNLOAD_SOURCES)
  if(NOT entry MATCHES "^(${sorbelitune_url_regex})\\|(${sorbelitune_url_regex})$")
    message(FATAL_ERROR "SORBELITUNE_DOWNLOAD_SOURCES: \"${entry}\" is not ARCHIVE_URL|CHECKSUM_URL "
                        "with https URLs")
  endif()
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} archive_url)
  math(EXPR checksum_start "${bar} + 1")
  string(SUBSTRING "${entry}" ${checksum_start} -1 checksum_url)
  string(APPEND sorbelitune_source_code "{\"${archive_url}\", \"${checksum_url}\"},\n")
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/download_sources.inc
  CONTENT "${sorbelitune_source_code}")
target_include_directories(sorbelitune_core PRIVATE ${PROJECT_BINARY_DIR}/generated)

# Builds the file at payload into target through source (src/supply/ffmpeg_embedded.cpp).
function(sorbelitune_embed_ffmpeg target source payload)
  get_filename_component(payload "${payload}" ABSOLUTE)
  file(TO_CMAKE_PATH "${payload}" payload)
  if(NOT EXISTS "${payload}" OR IS_DIRECTORY "${payload}")
    message(FATAL_ERROR "SORBELITUNE_EMBED_FFMPEG: no file at ${payload}")
  endif()
  if(payload MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "SORBELITUNE_EMBED_FFMPEG: the path must not hold quotes or backslashes")
  endif()
  set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY
    COMPILE_DEFINITIONS "SORBELITUNE_EMBEDDED_FFMPEG_FILE=\"${payload}\"")
  set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS "${payload}")
endfunction()

set(SORBELITUNE_EMBED_FFMPEG "" CACHE FILEPATH "An FFmpeg executable to build into the program (empty: none)")
if(SORBELITUNE_EMBED_FFMPEG)
  sorbelitune_embed_ffmpeg(sorbelitune_core ${PROJECT_SOURCE_DIR}/src/supply/ffmpeg_embedded.cpp
                           "${SORBELITUNE_EMBED_FFMPEG}")
endif()
