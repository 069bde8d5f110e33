# SPDX-License-Identifier: MIT
# The DOS programs: the demo's own sources and the DOS platform calls, compiled by the
# host's g++ as 16-bit freestanding code with fixed flags of their own, linked into flat
# .COM images loaded at 100h.
set(DOS_FLAGS -m16 -march=i386 -mno-sse -ffreestanding -fno-exceptions -fno-rtti -nostdlib -fno-pic
  -fno-stack-protector -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fcf-protection=none
  -fno-tree-loop-distribute-patterns -Os -std=c++20 -Wall -Wextra -I${PROJECT_SOURCE_DIR}/src)
if(CMAKE_COMPILE_WARNING_AS_ERROR)
  list(APPEND DOS_FLAGS -Werror)
endif()
set(DOS_DIR ${PROJECT_BINARY_DIR}/dos)

# Compiles one source into ${DOS_DIR}; the object's path goes to OUT. The compiler writes
# the headers the source includes into a depfile beside the object, so the object is built
# again when one of them changes, and only then.
function(dos_object source out)
  get_filename_component(name ${source} NAME_WE)
  set(object ${DOS_DIR}/${name}.o)
  if(source MATCHES "\\.S$")
    set(flags -m16 -c)
  else()
    set(flags ${DOS_FLAGS} -c)
  endif()
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_CXX_COMPILER} ${flags} -MD -MF ${object}.d ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Compiling ${name} for DOS" VERBATIM)
  set(${out} ${object} PARENT_SCOPE)
endfunction()

# Links objects into ${DOS_DIR}/NAME; the image joins DOS_IMAGES.
function(dos_program name)
  set(objects ${ARGN})
  set(image ${DOS_DIR}/${name})
  set(DOS_IMAGES ${DOS_IMAGES} ${image} PARENT_SCOPE)
  set(script ${PROJECT_SOURCE_DIR}/pc/dos/link.ld)
  add_custom_command(OUTPUT ${image}
    COMMAND ld -m elf_i386 -T ${script} ${objects} -o ${image}
    DEPENDS ${objects} ${script}
    COMMENT "Linking ${name}" VERBATIM)
endfunction()

file(MAKE_DIRECTORY ${DOS_DIR})
# The start-up code and the platform calls, which the test programs link too.
set(DOS_RUNTIME)
foreach(source pc/dos/crt0.S pc/dos/calls.cpp)
  dos_object(${PROJECT_SOURCE_DIR}/${source} object)
  list(APPEND DOS_RUNTIME ${object})
endforeach()
set(demo ${DOS_RUNTIME})
foreach(name quoren display palette pattern)
  dos_object(${PROJECT_SOURCE_DIR}/src/${name}.cpp object)
  list(APPEND demo ${object})
endforeach()
dos_program(QUOREN.COM ${demo})
install(FILES ${DOS_DIR}/QUOREN.COM DESTINATION ${CMAKE_INSTALL_DATADIR}/quoren)

# One target builds the runtime and the demo: objects shared by several images must have one
# owner, or a parallel build would write them twice at once.
add_custom_target(dos ALL DEPENDS ${DOS_IMAGES})
