# SPDX-License-Identifier: MIT
# The web page: the demo and the emulated PC built with emscripten, the canvas as screen.
add_executable(quoren web/main.cpp web/canvas_screen.cpp web/frame_clock.cpp)
target_link_libraries(quoren PRIVATE machine keys)
target_compile_options(quoren PRIVATE -fexceptions)
target_compile_options(machine PRIVATE -fexceptions)
target_compile_options(keys PRIVATE -fexceptions)
target_compile_options(demo PRIVATE -fexceptions)
# The demo's waits block; ASYNCIFY lets them sleep while the browser runs. Only the functions
# that are on the stack while the demo sleeps are made able to unwind (the page stays small).
# The program allocates a few small strings only: the small allocator is plenty (2.5 KB less).
target_link_options(quoren PRIVATE -fexceptions -sASYNCIFY -sENVIRONMENT=web -sINITIAL_MEMORY=16MB
  -sEXPORTED_RUNTIME_METHODS=[] -sMODULARIZE=0 -Oz -sMALLOC=emmalloc
  "-sASYNCIFY_ONLY=[\"main\",\"quoren::*\",\"pc::*\",\"host::Machine::*\",\"web::CanvasScreen::*\",\"web::FrameClock::*\"]")
# The page as served: its comment lines are for readers of the source, not for every download.
file(READ ${PROJECT_SOURCE_DIR}/web/index.html page)
string(REGEX REPLACE "\n *//[^\n]*" "" page "${page}")
string(REGEX REPLACE "\n<!--[^\n]*-->" "" page "${page}")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/index.html CONTENT "${page}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/index.html)
# The page with the program inside, which opens from disk too (the browser fetches no .wasm
# from there) and from any static host.
if(NOT NODE_JS_EXECUTABLE)
  message(FATAL_ERROR "Node.js writes quoren.html, and none was found (emscripten's package brings it)")
endif()
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/quoren.html
  COMMAND ${NODE_JS_EXECUTABLE} ${PROJECT_SOURCE_DIR}/web/single_page.mjs ${PROJECT_BINARY_DIR}/index.html
    ${PROJECT_BINARY_DIR}/quoren.js ${PROJECT_BINARY_DIR}/quoren.wasm ${PROJECT_BINARY_DIR}/quoren.html
  DEPENDS quoren ${PROJECT_BINARY_DIR}/index.html ${PROJECT_SOURCE_DIR}/web/single_page.mjs
  COMMENT "Writing quoren.html, the page with the program inside")
add_custom_target(single_page ALL DEPENDS ${PROJECT_BINARY_DIR}/quoren.html)
