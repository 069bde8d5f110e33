# SPDX-License-Identifier: MIT
# The web page: the demo and the emulated PC built with emscripten, the canvas as screen.
add_executable(quoren web/main.cpp web/canvas_screen.cpp)
target_link_libraries(quoren PRIVATE machine keys)
target_compile_options(quoren PRIVATE -fexceptions)
target_compile_options(machine PRIVATE -fexceptions)
target_compile_options(keys PRIVATE -fexceptions)
target_compile_options(demo PRIVATE -fexceptions)
# The demo's waits block; ASYNCIFY lets them sleep while the browser runs. Only the functions
# that are on the stack while the demo sleeps are made able to unwind (the page stays small).
target_link_options(quoren PRIVATE -fexceptions -sASYNCIFY -sENVIRONMENT=web -sINITIAL_MEMORY=16MB
  -sEXPORTED_RUNTIME_METHODS=[] -sMODULARIZE=0 -Oz
  "-sASYNCIFY_ONLY=[\"main\",\"quoren::*\",\"pc::*\",\"host::Machine::*\",\"web::CanvasScreen::*\"]")
# The page as served: its comment lines are for readers of the source, not for every download.
file(READ ${PROJECT_SOURCE_DIR}/web/index.html page)
string(REGEX REPLACE "\n *//[^\n]*" "" page "${page}")
string(REGEX REPLACE "\n<!--[^\n]*-->" "" page "${page}")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/index.html CONTENT "${page}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/index.html)
