# The one pattern every folder of the tree follows.
#
#   A folder with its own CMakeLists.txt is added by pyrovant_add_folder; a
#   folder without one is only a container: its sub-folders are added in turn,
#   and a source file directly in it is a configure error.
#
#   pyrovant_library(<name> STATIC|SHARED [FOLDER <dir>] [EXPOSE <path>...]
#                    [PUBLIC <lib>...] [PRIVATE <lib>...] [SOURCES <file>...])
#     A library of the sources pyrovant_sources gathers in its folder. Its own
#     sources see only its folder; its dependents see only the EXPOSE paths
#     (default: the folder), each as "<path>" from the tree's root. So a
#     header reaches only the libraries that link it: an include of a layer
#     above fails to compile.
#   pyrovant_header_library(<name> EXPOSE <path>... [PUBLIC <lib>...])
#     The same for headers alone.
#   pyrovant_add_test(<name> SOURCES <file>... LIBS <lib>...)
#   pyrovant_add_test_folder(LIBS <lib>...)
#     Every <stem>_test.cpp of the calling folder (and of its sub-folders
#     without a CMakeLists.txt) becomes the program <folder>_<stem>_test.
#   pyrovant_add_bench(<name> SOURCES <file>... LIBS <lib>...)
#   pyrovant_add_fuzzer(<name> SOURCES <file>... LIBS <lib>...)
#
# Tests, benchmarks and fuzz targets may include anything from the root.

set(PYROVANT_SOURCE_PATTERNS *.cpp *.c)

# Sources of the calling folder and of its sub-folders that have no
# CMakeLists.txt of their own. A file named *_posix.* holds POSIX code and
# joins only on POSIX systems; standard C++ needs no suffix. main.cpp is a
# program's entry and never joins a library.
function(pyrovant_sources out)
  set(globs "")
  foreach(p ${PYROVANT_SOURCE_PATTERNS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${p})
  endforeach()
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${globs})
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(result "")
  foreach(f ${all})
    set(owned_elsewhere FALSE)
    foreach(l ${lists})
      get_filename_component(d ${l} DIRECTORY)
      string(FIND "${f}" "${d}/" at)
      if(at EQUAL 0)
        set(owned_elsewhere TRUE)
      endif()
    endforeach()
    get_filename_component(stem ${f} NAME_WE)
    if(stem STREQUAL "main" OR (stem MATCHES "_posix$" AND NOT UNIX))
      set(owned_elsewhere TRUE)
    endif()
    if(NOT owned_elsewhere)
      list(APPEND result ${f})
    endif()
  endforeach()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(pyrovant_add_folder dir)
  get_filename_component(abs ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(EXISTS ${abs}/CMakeLists.txt)
    set_property(GLOBAL APPEND PROPERTY PYROVANT_ADDED_LISTS ${abs}/CMakeLists.txt)
    add_subdirectory(${abs})
    return()
  endif()
  set(globs "")
  foreach(p ${PYROVANT_SOURCE_PATTERNS})
    list(APPEND globs ${abs}/${p})
  endforeach()
  file(GLOB loose CONFIGURE_DEPENDS ${globs})
  if(loose)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    message(FATAL_ERROR "${rel}/ has sources but no CMakeLists.txt")
  endif()
  pyrovant_add_subfolders(${abs})
endfunction()

# In a folder with a CMakeLists.txt: adds the sub-folders that have their own
# (the rest are the folder's, gathered by pyrovant_sources). Given a container
# folder: adds every sub-folder.
function(pyrovant_add_subfolders)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(container FALSE)
  if(ARGC GREATER 0)
    set(dir ${ARGV0})
    set(container TRUE)
  endif()
  file(GLOB children LIST_DIRECTORIES true ${dir}/*)
  list(SORT children)
  foreach(c ${children})
    if(IS_DIRECTORY ${c} AND (container OR EXISTS ${c}/CMakeLists.txt))
      pyrovant_add_folder(${c})
    endif()
  endforeach()
endfunction()

# Every CMakeLists.txt below the given top folders must have been reached.
function(pyrovant_check_all_folders_added)
  get_property(added GLOBAL PROPERTY PYROVANT_ADDED_LISTS)
  foreach(top ${ARGN})
    file(GLOB_RECURSE lists ${PROJECT_SOURCE_DIR}/${top}/CMakeLists.txt)
    foreach(l ${lists})
      if(NOT l IN_LIST added)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${l})
        message(FATAL_ERROR "${rel} is never added: its parent folder has a CMakeLists.txt "
                            "that does not call pyrovant_add_subfolders()")
      endif()
    endforeach()
  endforeach()
endfunction()

# An include root under the build tree holding the given paths of the source
# tree (links), so "<path>" resolves there and nothing else does.
function(_pyrovant_include_root root)
  foreach(p ${ARGN})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${p})
      message(FATAL_ERROR "pyrovant: ${p} does not exist")
    endif()
    get_filename_component(parent ${root}/${p} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${p} ${root}/${p} SYMBOLIC)
  endforeach()
endfunction()

function(pyrovant_library name kind)
  cmake_parse_arguments(L "" "FOLDER" "EXPOSE;PUBLIC;PRIVATE;SOURCES" ${ARGN})
  if(NOT L_FOLDER)
    file(RELATIVE_PATH L_FOLDER ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT L_EXPOSE)
    set(L_EXPOSE ${L_FOLDER})
  endif()
  if(NOT L_SOURCES)
    pyrovant_sources(L_SOURCES)
  endif()
  add_library(${name} ${kind} ${L_SOURCES})
  set(own ${CMAKE_BINARY_DIR}/include/${name}/own)
  set(api ${CMAKE_BINARY_DIR}/include/${name}/api)
  _pyrovant_include_root(${own} ${L_FOLDER})
  _pyrovant_include_root(${api} ${L_EXPOSE})
  target_include_directories(${name} PRIVATE ${own} INTERFACE ${api})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
endfunction()

function(pyrovant_header_library name)
  cmake_parse_arguments(L "" "" "EXPOSE;PUBLIC" ${ARGN})
  add_library(${name} INTERFACE)
  set(api ${CMAKE_BINARY_DIR}/include/${name}/api)
  _pyrovant_include_root(${api} ${L_EXPOSE})
  target_include_directories(${name} INTERFACE ${api})
  target_link_libraries(${name} INTERFACE ${L_PUBLIC})
endfunction()

# A program of a test, benchmark or fuzz target, written to <build>/<folder>;
# these may include anything from the root.
function(_pyrovant_program name folder)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${folder})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

function(pyrovant_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  _pyrovant_program(${name} tests SOURCES ${T_SOURCES}
    LIBS ${T_LIBS} GTest::gmock GTest::gtest_main)
  # Tests that need the files beside the program point ProgramFolder() here.
  target_compile_definitions(${name} PRIVATE PYROVANT_PROGRAM_DIR="${PYROVANT_PROGRAM_DIR}/")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# One test program per test file, so one suite that does not build never
# takes the others down with it.
function(pyrovant_add_test_folder)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  pyrovant_sources(sources)
  foreach(t ${sources})
    get_filename_component(stem ${t} NAME_WE)
    if(stem MATCHES "_test$")
      pyrovant_add_test(${prefix}_${stem} SOURCES ${t} LIBS ${T_LIBS})
    endif()
  endforeach()
endfunction()

function(pyrovant_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  _pyrovant_program(${name} bench SOURCES ${B_SOURCES}
    LIBS ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# libFuzzer targets: <name>_fuzz, run on the seed corpus fuzz/corpus/<name>/.
function(pyrovant_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  _pyrovant_program(${name}_fuzz fuzz SOURCES ${F_SOURCES} LIBS ${F_LIBS})
  target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets ${name}_fuzz)
endfunction()

# A program that runs only at build time (it draws pictures, makes sounds,
# writes tables). Never built with a sanitizer: its reports would come from the
# uninstrumented libraries it calls and fail the build, and it is no part of
# what the tests check.
function(pyrovant_build_tool name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  target_compile_options(${name} PRIVATE -fno-sanitize=all)
  target_link_options(${name} PRIVATE -fno-sanitize=all)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
