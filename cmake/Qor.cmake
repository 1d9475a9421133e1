# Build conventions of the suite.
#
# Every library folder compiles all of its .cpp files (globbed, so that new
# files need no edit here); every test folder becomes one GoogleTest program.

set(QOR_WARNINGS -Wall -Wextra)
# Narrow literals are GBK at run time (see DESIGN: Text). GB18030 is used as
# the execution set because GBK itself lacks characters of the C++ headers;
# for every GBK character the two encodings give the same bytes.
# clang takes only UTF-8 as the execution set; it builds the fuzz targets,
# where the memory safety of the parsers matters, not the bytes of literals.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QOR_CHARSET -finput-charset=UTF-8 -fexec-charset=GB18030)
else()
  set(QOR_CHARSET)
endif()

if(QOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QOR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

define_property(GLOBAL PROPERTY QOR_ALL_LIBS BRIEF_DOCS "libraries of the suite" FULL_DOCS "libraries of the suite")

macro(qor_add_dir dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

# Adds every child folder that has a CMakeLists.txt, in name order.
function(qor_add_child_dirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

function(qor_code_options target)
  target_compile_options(${target} PRIVATE ${QOR_WARNINGS} $<$<COMPILE_LANGUAGE:CXX>:${QOR_CHARSET}>)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# qor_library(name [SHARED] [DIRS d...] LIBS ...)
# Compiles every .cpp of the current folder (and of DIRS below it).
function(qor_library name)
  cmake_parse_arguments(A "SHARED" "" "LIBS;DIRS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(d ${A_DIRS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
    list(APPEND srcs ${more})
  endforeach()
  if(A_SHARED)
    add_library(${name} SHARED ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  qor_code_options(${name})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY QOR_ALL_LIBS ${name})
endfunction()

# qor_gtest(name [GUI] LIBS ...): one test program from the .cpp files of the
# current folder. GUI tests get a QApplication on the offscreen platform,
# the others a QCoreApplication.
function(qor_gtest name)
  cmake_parse_arguments(A "GUI" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  qor_code_options(${name})
  if(A_GUI)
    target_link_libraries(${name} PRIVATE qor_testmain_gui)
    set(label gui)
  else()
    target_link_libraries(${name} PRIVATE qor_testmain)
    set(label nogui)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_SOURCE_DIR=${PROJECT_SOURCE_DIR};QOR_BUILD_DIR=${PROJECT_BINARY_DIR}"
               LABELS ${label}
               TIMEOUT 300)
endfunction()

# qor_program(name SOURCES ... LIBS ...)
function(qor_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  qor_code_options(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()
