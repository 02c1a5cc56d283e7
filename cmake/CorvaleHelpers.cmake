# corvale_library(NAME DIR <dir> [SHARED] LIBS <targets...>)
#   One library per folder: every .cpp and .h directly in DIR (and in DIR's subfolders when RECURSE is
#   given) belongs to it, so adding a class is adding its two files.
function(corvale_library name)
  cmake_parse_arguments(ARG "SHARED;RECURSE" "DIR" "LIBS;PCH" ${ARGN})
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
  corvale_precompile(${name} ${ARG_PCH})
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

# Precompiled Qt headers: the Core set for every target, plus whatever PCH names.
function(corvale_precompile target)
  target_precompile_headers(${target} PRIVATE
    <QString> <QStringList> <QVariant> <QVariantMap> <QVariantList> <QByteArray> <QDateTime>
    <QHash> <QMap> <QList> <QSet> <QUrl> <QDebug> <QObject>
    <functional> <memory> <vector> <string> <mutex> ${ARGN})
endfunction()

# corvale_test(NAME DIR <dir> LIBS <targets...> [WIDGETS])
#   One test executable per folder of tests; every .cpp in DIR is part of it. The test main sets up a
#   throwaway HOME and XDG folders and the offscreen platform before anything else runs.
function(corvale_test name)
  cmake_parse_arguments(ARG "WIDGETS;RECURSE" "DIR;TIMEOUT" "LIBS;PCH" ${ARGN})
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
  target_compile_definitions(${name} PRIVATE CORVALE_TEST_DATA_DIR="${ARG_DIR}/data"
                                             CORVALE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  corvale_precompile(${name} <gtest/gtest.h> ${ARG_PCH})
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
