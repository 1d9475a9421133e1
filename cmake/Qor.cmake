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
  # Not the alignment check: the wire and file records are packed structs,
  # read in place, and x86-64 loads them unaligned at no cost; the check
  # fires on every reference such a field binds (std::max, EXPECT_EQ).
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=alignment -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizers look for faults, not speed: at -O1 the instrumented code
  # compiles in about 60% of the time -O2 takes and still runs briskly.
  set(CMAKE_CXX_FLAGS_RELEASE "-O1")
  set(CMAKE_C_FLAGS_RELEASE "-O1")
endif()

# Test programs are compiled for compile speed; the code they test keeps its
# library's optimisation. An unoptimised test body compiles in about two
# thirds of the time -O1 takes (under the sanitizers in a third), and the
# tests run as fast: their time goes to the library code they call.
set(QOR_TEST_OPT -O0)

if(QOR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Build speed (a clean CI build runs on two cores): the sources of each
# library and test program compile in batches (unity builds), so that the
# heavy Qt and GoogleTest headers are parsed once per batch, not once per
# file. File-level names (anonymous namespaces, statics, macros) must
# therefore be unique within a target; scripts/unity-clashes lists suspects.
# A source that cannot share a batch gets SKIP_UNITY_BUILD_INCLUSION.
# The precompiled headers below spare each batch the parse of the common
# headers that remains.
option(QOR_UNITY "Compile the sources of each target in batches" ON)
# Each test of a program runs in a process of its own (CTest lists every
# test); with this switch each program runs once with all its tests. Under
# the sanitizers starting a process costs about half a second, which for
# some 1500 tests was most of the test stage.
option(QOR_TESTS_BY_PROGRAM "Register each test program as one test" OFF)
# 16 sources per library batch take a tenth less CPU time than 8 to build the
# programs; 32 gain nothing more.
set(QOR_UNITY_BATCH 16 CACHE STRING "Sources per batch of a library's unity build")
set(QOR_UNITY_TEST_BATCH 16 CACHE STRING "Sources per batch of a test program's unity build")

# Precompiled headers (GCC): the standard, Qt and GoogleTest headers that
# most sources include are compiled once per build into an image, which
# every library batch and test batch loads instead of parsing them again. A
# batch compiles in two thirds to four fifths of the time; the two images
# take about 10 CPU seconds each to make. An image is valid only for sources compiled
# with the options and Qt modules it was made with, so there is one for the
# libraries and programs (at their -O2) and one for the test programs (at
# their -O0), and only targets on Qt Widgets take them (qorplat and all
# that links it). Each image is made once and shared. Every source of such a target then sees
# the Qt headers, so Qt's keywords (signals, slots, emit) are no names for
# its own things.
option(QOR_PCH "Precompile the common standard, Qt and GoogleTest headers" ON)
if(QOR_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QOR_USE_PCH ON)
else()
  set(QOR_USE_PCH OFF)
endif()
set(QOR_PCH_HEADERS
  <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory> <string>
  <vector>
  <QApplication> <QCheckBox> <QComboBox> <QGridLayout> <QHBoxLayout> <QImage> <QKeyEvent> <QLabel> <QLineEdit>
  <QMouseEvent> <QPainter> <QPushButton> <QString> <QTimer> <QTreeWidget> <QVBoxLayout> <QWidget>)
set(QOR_PCH_TEST_HEADERS ${QOR_PCH_HEADERS} <filesystem> <fstream> <gtest/gtest.h>)

# The two targets whose images the others reuse; called once the packages
# are found.
function(qor_pch_images)
  if(NOT QOR_USE_PCH)
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/qor_pch_image.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The precompiled headers are made for this empty source.\n")
  endif()
  foreach(image qor_pch qor_pch_test)
    add_library(${image} STATIC ${src})
    target_compile_options(${image} PRIVATE ${QOR_WARNINGS} ${QOR_CHARSET})
    target_link_libraries(${image} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network)
    set_target_properties(${image} PROPERTIES AUTOMOC OFF)
  endforeach()
  target_precompile_headers(qor_pch PRIVATE ${QOR_PCH_HEADERS})
  target_compile_options(qor_pch_test PRIVATE ${QOR_TEST_OPT})
  target_link_libraries(qor_pch_test PRIVATE GTest::gtest)
  target_precompile_headers(qor_pch_test PRIVATE ${QOR_PCH_TEST_HEADERS})
endfunction()

# Gives target the image when it is on the Qt modules the image was made
# with: it links Qt6::Widgets and Qt6::Network, or a library of the suite
# that does (marked QOR_ON_QT).
function(qor_use_pch target image)
  set(on_qt OFF)
  if("Qt6::Widgets" IN_LIST ARGN AND "Qt6::Network" IN_LIST ARGN)
    set(on_qt ON)
  endif()
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      get_target_property(marked ${lib} QOR_ON_QT)
      if(marked)
        set(on_qt ON)
      endif()
    endif()
  endforeach()
  if(NOT on_qt)
    return()
  endif()
  set_target_properties(${target} PROPERTIES QOR_ON_QT ON)
  if(QOR_USE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${image})
  endif()
endfunction()

# lld links a test program in about a quarter of the CPU time of ld.bfd.
option(QOR_LLD "Link with lld when it is there" ON)
if(QOR_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QOR_HAVE_LLD)
  if(QOR_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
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

# Batches for a library, test or program of the suite. kind: LIB or TEST.
function(qor_speed_up target kind)
  if(NOT QOR_UNITY)
    return()
  endif()
  # Test programs are leaves that nothing waits for: larger batches.
  if(kind STREQUAL "TEST")
    set(batch ${QOR_UNITY_TEST_BATCH})
  else()
    set(batch ${QOR_UNITY_BATCH})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC spares only the main file from this warning; in a batch every
    # source is an included file, so its local types would all be flagged.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endfunction()

function(qor_code_options target)
  target_compile_options(${target} PRIVATE ${QOR_WARNINGS} $<$<COMPILE_LANGUAGE:CXX>:${QOR_CHARSET}>)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  qor_moc_if_needed(${target})
endfunction()

# moc runs only for targets whose own sources declare a meta-object class:
# the scan and the (empty) moc batch of every test, fuzz and benchmark
# program cost about a second and a half each. A folder that gains its first
# such class needs cmake to run again.
function(qor_moc_if_needed target)
  get_target_property(srcs ${target} SOURCES)
  foreach(src ${srcs})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(EXISTS ${src})
      file(STRINGS ${src} hit REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(hit)
        return()
      endif()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# qor_library(name [SHARED] [DIRS d...] [FILES f...] [EXCLUDE f...] LIBS ...)
# Compiles every .cpp of the current folder (and of DIRS below it). FILES
# (paths below the current folder) takes just those files instead; EXCLUDE
# leaves the files named out, for a folder whose files two libraries share.
function(qor_library name)
  cmake_parse_arguments(A "SHARED" "" "LIBS;DIRS;FILES;EXCLUDE" ${ARGN})
  if(A_FILES)
    set(srcs)
    foreach(f ${A_FILES})
      list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(d ${A_DIRS})
      file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
      list(APPEND srcs ${more})
    endforeach()
  endif()
  foreach(f ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  if(A_SHARED)
    add_library(${name} SHARED ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  qor_code_options(${name})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  qor_speed_up(${name} LIB)
  qor_use_pch(${name} qor_pch ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY QOR_ALL_LIBS ${name})
endfunction()

# qor_gtest(name [GUI] [ISOLATED] [FILES f...] [EXCLUDE f...] LIBS ...): one
# test program from the .cpp files of the current folder. GUI tests get a
# QApplication on the offscreen platform, the others a QCoreApplication.
# FILES takes just those files instead, EXCLUDE leaves the files named out:
# for a folder that holds a second program with other libraries or another
# kind of application object.
function(qor_gtest name)
  cmake_parse_arguments(A "GUI;ISOLATED" "" "LIBS;FILES;EXCLUDE" ${ARGN})
  if(A_FILES)
    set(srcs)
    foreach(f ${A_FILES})
      list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  foreach(f ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  qor_code_options(${name})
  target_compile_options(${name} PRIVATE ${QOR_TEST_OPT})
  if(A_GUI)
    target_link_libraries(${name} PRIVATE qor_testmain_gui)
    set(label gui)
  else()
    target_link_libraries(${name} PRIVATE qor_testmain)
    set(label nogui)
    # The programs without windows: the target nogui_tests builds just them
    # (the short sanitizer run of scripts/test --sanitize --nogui).
    set_property(GLOBAL APPEND PROPERTY QOR_NOGUI_TESTS ${name})
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  qor_speed_up(${name} TEST)
  qor_use_pch(${name} qor_pch_test ${A_LIBS})
  set(env "QT_QPA_PLATFORM=offscreen;QOR_SOURCE_DIR=${PROJECT_SOURCE_DIR};QOR_BUILD_DIR=${PROJECT_BINARY_DIR}")
  # ISOLATED: the program's tests share process-wide state (the main
  # frame's), so they run one process each in every mode.
  if(QOR_TESTS_BY_PROGRAM AND NOT A_ISOLATED)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS ${label} TIMEOUT 3000)
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${env}"
                 LABELS ${label}
                 TIMEOUT 300)
  endif()
endfunction()

# qor_program(name SOURCES ... LIBS ...)
function(qor_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  qor_code_options(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  qor_speed_up(${name} LIB)
  qor_use_pch(${name} qor_pch ${A_LIBS})
endfunction()

# qor_client_libs(out source): the suite's libraries for a program that
# links them all (fuzz targets, benchmarks). The two clients' shells each
# have their own CMainFrame and the like, so a source that reads the
# trading client's shell-level code takes the trading libraries and not the
# terminal's shell-level ones, and every other source the reverse. The
# shared controls serve both.
function(qor_client_libs out src)
  get_property(libs GLOBAL PROPERTY QOR_ALL_LIBS)
  file(READ ${src} text)
  string(REGEX MATCH "\"trading/(shell|formkit|orders|queries|bank|account|hosts)/" trading "${text}")
  if(trading)
    list(REMOVE_ITEM libs terminal_shell terminal_charts terminal_lists terminal_linkdlg terminal_controls)
  else()
    list(REMOVE_ITEM libs trading_shell trading_formkit trading_forms trading_preorders trading_hosts)
  endif()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
