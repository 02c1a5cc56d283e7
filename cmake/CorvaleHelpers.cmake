# corvale_library(NAME DIR <dir> [SHARED] LIBS <targets...>)
#   One library per folder: every .cpp and .h directly in DIR (and in DIR's subfolders when RECURSE is
#   given) belongs to it, so adding a class is adding its two files.
#   The library shares the precompiled Qt Core headers, or the Qt Widgets ones when LIBS names
#   Qt6::Widgets (or WIDGETS is given), and compiles in unity batches (corvale_unity).
function(corvale_library name)
  cmake_parse_arguments(ARG "SHARED;RECURSE;WIDGETS" "DIR" "LIBS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  endif()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ARG_WIDGETS OR "Qt6::Widgets" IN_LIST ARG_LIBS)
    corvale_precompile(${name} WIDGETS)
  else()
    corvale_precompile(${name})
  endif()
  corvale_unity(${name})
  corvale_track_sources(${name})
endfunction()

# Automatic moc reruns only when a file it already knows changes, so a header with Q_OBJECT that a
# re-glob brings into a built target would get no moc file (and the link fails on a missing vtable).
# Each target keeps its source list in the build folder; when the list changes, the target's moc
# timestamp goes, and moc runs again in the same build.
function(corvale_track_sources target)
  get_target_property(sources ${target} SOURCES)
  string(REPLACE ";" "\n" content "${sources}\n")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL content)
    file(WRITE ${list_file} "${content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# Precompiled headers. A precompiled header is worth building once for all the targets it fits: every
# target takes one of a few shared sets, each built by a small host target of its own
# (corvale_pch_hosts), and reuses it (REUSE_FROM). GCC takes a precompiled header only where it was
# made with the same code-generation flags (Qt Core gives every target -fPIC, programs too) and with a
# subset of the target's macros: each host links only the Qt module it precompiles, whose QT_<MODULE>_LIB
# macros every target that links that module defines too (a target's own macros are defined after).
# A header that no longer fits warns (-Winvalid-pch) and is read as text.
set(CORVALE_PCH_CORE
  <QString> <QStringList> <QVariant> <QVariantMap> <QVariantList> <QByteArray> <QDateTime>
  <QHash> <QMap> <QList> <QSet> <QUrl> <QDebug> <QObject> <QPointer> <QFile> <QFileInfo> <QDir>
  <QTimer> <QCoreApplication>
  <algorithm> <functional> <memory> <optional> <vector> <string> <mutex>)
set(CORVALE_PCH_WIDGETS ${CORVALE_PCH_CORE}
  <QWidget> <QPainter> <QPainterPath> <QColor> <QRectF> <QImage> <QIcon> <QApplication>
  <QMouseEvent> <QKeyEvent> <QVBoxLayout> <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton> <QMenu>
  <QScrollBar> <QStyle> <QHeaderView> <QTextDocument>)
set(CORVALE_PCH_TEST <gtest/gtest.h>)

function(corvale_pch_host name)
  cmake_parse_arguments(ARG "" "" "LIBS;HEADERS" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// The precompiled headers' host: compiles to nothing.\n")
  endif()
  add_library(${name} OBJECT ${source})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# The hosts; called once, after the packages are found.
function(corvale_pch_hosts)
  corvale_pch_host(corvale_pch_core LIBS Qt6::Core HEADERS ${CORVALE_PCH_CORE})
  corvale_pch_host(corvale_pch_widgets LIBS Qt6::Widgets HEADERS ${CORVALE_PCH_WIDGETS})
  if(CORVALE_BUILD_TESTS)
    corvale_pch_host(corvale_pch_test_core LIBS Qt6::Core GTest::gtest HEADERS ${CORVALE_PCH_CORE} ${CORVALE_PCH_TEST})
    corvale_pch_host(corvale_pch_test_widgets LIBS Qt6::Widgets GTest::gtest
                     HEADERS ${CORVALE_PCH_WIDGETS} ${CORVALE_PCH_TEST})
    target_compile_options(corvale_pch_test_core PRIVATE ${CORVALE_TEST_OPTIMIZATION})
    target_compile_options(corvale_pch_test_widgets PRIVATE ${CORVALE_TEST_OPTIMIZATION})
  endif()
endfunction()

# corvale_precompile(TARGET [WIDGETS] [TEST]): the target reuses the shared set that fits it: Qt Core or
# Qt Widgets (WIDGETS), with GoogleTest for a test program (TEST).
function(corvale_precompile target)
  cmake_parse_arguments(ARG "WIDGETS;TEST" "" "" ${ARGN})
  set(host corvale_pch)
  if(ARG_TEST)
    set(host ${host}_test)
  endif()
  if(ARG_WIDGETS)
    set(host ${host}_widgets)
  else()
    set(host ${host}_core)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# Unity builds: a target's sources compile in batches of CORVALE_UNITY_BATCH_SIZE, one compiler run for
# the headers of all of them. The batches follow the sources' order (the glob's, by name), so a new file
# needs no edit here. A file that cannot share a unit with its neighbours (a file-local name or macro
# that clashes with theirs) is kept apart with corvale_unity_apart in its folder's CMakeLists.txt.
# -DCORVALE_UNITY_BUILD=OFF compiles every file alone.
option(CORVALE_UNITY_BUILD "Compile each target's sources in unity batches" ON)
set(CORVALE_UNITY_BATCH_SIZE 8 CACHE STRING "Sources in one unity batch")

function(corvale_unity target)
  if(CORVALE_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CORVALE_UNITY_BATCH_SIZE})
    # GCC takes a class of a file's anonymous namespace used as a base (a test fixture) as a fault unless
    # the file is the unit's main file, which in a batch it is not.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# corvale_unity_apart(FILES...): the files (relative to the calling folder) compile alone.
function(corvale_unity_apart)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# A test program's own sources (the tests, their fixtures) compile at this level, not the build type's
# -O2: most of their compile time is the optimizer's, and the code under test, in the libraries, is
# compiled as the program's is. The test programs' precompiled headers are made at the same level.
set(CORVALE_TEST_OPTIMIZATION -Og CACHE STRING "Optimization of the test programs' own sources")

# corvale_test(NAME DIR <dir> LIBS <targets...> [WIDGETS] [PROGRAMS <targets...>])
#   One test executable per folder of tests; every .cpp in DIR is part of it. The test main sets up a
#   throwaway HOME and XDG folders and the offscreen platform before anything else runs. PROGRAMS are
#   programs of the build the tests start: they are built first, and test::programPath(name) answers
#   where.
function(corvale_test name)
  cmake_parse_arguments(ARG "WIDGETS;RECURSE" "DIR;TIMEOUT" "LIBS;PROGRAMS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  endif()
  add_executable(${name} ${sources})
  if(ARG_WIDGETS)
    target_link_libraries(${name} PRIVATE test_main_widgets)
  else()
    target_link_libraries(${name} PRIVATE test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE ${CORVALE_TEST_OPTIMIZATION})
  # The fixtures' folder and the programs' paths are the only things of a test that name the checkout
  # or the build folder: they live in one generated file of its own (compiled alone), so every other
  # unit compiles the same in any checkout and a second one hits ccache.
  set(paths "")
  foreach(program ${ARG_PROGRAMS})
    string(APPEND paths "    if (std::strcmp(name, \"${program}\") == 0)\n        return \"$<TARGET_FILE:${program}>\";\n")
  endforeach()
  set(paths_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_paths.cpp)
  file(GENERATE OUTPUT ${paths_source} CONTENT "#include <cstring>

namespace test {
const char* testDataDirectory()
{
    return \"${ARG_DIR}/data\";
}
const char* testProgramPath(const char* name)
{
${paths}    return nullptr;
}
}
")
  target_sources(${name} PRIVATE ${paths_source})
  set_source_files_properties(${paths_source} PROPERTIES GENERATED ON SKIP_PRECOMPILE_HEADERS ON SKIP_AUTOMOC ON
                              SKIP_UNITY_BUILD_INCLUSION ON)
  if(ARG_PROGRAMS)
    add_dependencies(${name} ${ARG_PROGRAMS})
  endif()
  if(ARG_WIDGETS)
    corvale_precompile(${name} TEST WIDGETS)
  else()
    corvale_precompile(${name} TEST)
  endif()
  corvale_unity(${name})
  corvale_track_sources(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# corvale_benchmark(NAME SOURCES... LIBS ...)
function(corvale_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  corvale_precompile(${name})
endfunction()
