# SPDX-License-Identifier: MIT
# FFmpeg's libraries are loaded at run time, only when a video is recorded (ffmpeg.cpp): the
# build takes their headers and the sonames of the libraries it found, and names the Debian
# packages that hold them (for the message where they are missing, and for the package's
# Recommends). Sets QUOREN_FFMPEG_PACKAGES and the target ffmpeg_headers.
find_program(QUOREN_OBJDUMP NAMES ${CMAKE_OBJDUMP} objdump REQUIRED)
set(QUOREN_FFMPEG_PACKAGES)
set(sonames)
foreach(lib avutil avcodec avformat)
  find_library(QUOREN_${lib}_LIBRARY ${lib} HINTS ${FFMPEG_LIBRARY_DIRS} NO_CACHE REQUIRED)
  execute_process(COMMAND ${QUOREN_OBJDUMP} -p ${QUOREN_${lib}_LIBRARY} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  if(NOT dump MATCHES "SONAME +(lib[^\n ]+\\.so\\.([0-9]+))")
    message(FATAL_ERROR "${QUOREN_${lib}_LIBRARY} names no soname")
  endif()
  set(soname ${CMAKE_MATCH_1})
  string(TOUPPER ${lib} upper)
  list(APPEND sonames QUOREN_${upper}_SONAME="${soname}")
  # Debian names a library's package after its soname: libavcodec.so.59 is in libavcodec59.
  string(REGEX REPLACE "^(lib.*)\\.so\\.([0-9]+)$" "\\1\\2" package ${soname})
  list(APPEND QUOREN_FFMPEG_PACKAGES ${package})
endforeach()
string(REPLACE ";" " " QUOREN_FFMPEG_PACKAGES_TEXT "${QUOREN_FFMPEG_PACKAGES}")
message(STATUS "FFmpeg, loaded when a video is recorded: ${sonames}")

add_library(ffmpeg_headers INTERFACE)
target_include_directories(ffmpeg_headers INTERFACE ${FFMPEG_INCLUDE_DIRS})
target_compile_definitions(ffmpeg_headers INTERFACE ${sonames} QUOREN_FFMPEG_PACKAGES="${QUOREN_FFMPEG_PACKAGES_TEXT}")
target_link_libraries(ffmpeg_headers INTERFACE ${CMAKE_DL_LIBS})
