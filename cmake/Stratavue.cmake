# Helpers that make one library per source folder and one test program per test folder.
# Sources are globbed so that adding a file needs no CMake edit.

# The one precompiled header shared by every Qt target (see sv_qt_pch below).
set(SV_QT_PCH_HEADERS
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QTimer> <QtCore/QSettings>
    <QtCore/QDir> <QtCore/QFileInfo> <QtGui/QAction> <QtWidgets/QWidget> <QtWidgets/QMainWindow>
    <QtWidgets/QMdiArea> <QtWidgets/QMdiSubWindow> <QtWidgets/QLabel> <QtWidgets/QLineEdit>
    <QtWidgets/QPushButton> <QtWidgets/QComboBox> <QtWidgets/QCheckBox> <QtWidgets/QRadioButton>
    <QtWidgets/QTableView> <QtWidgets/QMessageBox> <QtWidgets/QLayout> <QtWidgets/QMenu>
    <QtWidgets/QMenuBar> <QtWidgets/QToolBar> <QtCharts/QChart> <QtCharts/QChartView>
    <QtCharts/QLineSeries> <QtCharts/QValueAxis>
    <string> <vector> <map> <memory> <functional> <algorithm> <cmath>)

# The source folders as layers, lowest first (peers joined by ","): a source may include headers of
# its own folder and of lower layers only (checked by the test Layers.*, cmake/CheckLayers.cmake).
set(SV_LAYERS
    common core/numerics core/vurazo link ui design,materials,performance,plant/model plant
    monitor/model monitor/runtime monitor/config monitor/process app)

function(sv_collect_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
  # A subfolder with a CMakeLists.txt of its own is a library of its own (src/plant/model).
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  set(kept)
  foreach(f IN LISTS found)
    set(inside FALSE)
    foreach(list_file IN LISTS nested)
      get_filename_component(sub ${list_file} DIRECTORY)
      string(FIND "${f}" "${sub}/" pos)
      if(pos EQUAL 0)
        set(inside TRUE)
      endif()
    endforeach()
    if(NOT inside)
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# sv_forbid_includes(<target> <folder> <include prefix>): linking the target fails while a source
# of the folder includes a header under the prefix (checked again whenever the target relinks).
function(sv_forbid_includes target dir prefix)
  add_custom_command(TARGET ${target} PRE_LINK
      COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -DPREFIX=${prefix} -P ${PROJECT_SOURCE_DIR}/cmake/ForbidIncludes.cmake
      VERBATIM)
endfunction()

# sv_include_order(<target> <dir> <include prefix> TOP <files> LAYERS <folders...>): the sub-folders
# of dir as layers, lowest first, below the files directly in dir; linking the target fails while a
# source includes a header of a higher layer. The files named by TOP (file names) stand above every
# layer; the other files directly in dir are the base below them all.
function(sv_include_order target dir prefix)
  cmake_parse_arguments(ARG "" "" "TOP;LAYERS" ${ARGN})
  list(JOIN ARG_TOP "|" top)
  set(above ${ARG_LAYERS})
  list(TRANSFORM above APPEND "/")
  list(TRANSFORM above PREPEND "${prefix}")
  list(JOIN above "|" all)
  add_custom_command(TARGET ${target} PRE_LINK
      COMMAND ${CMAKE_COMMAND} -DDIR=${dir} "-DPREFIXES=${all}" -DFLAT=ON "-DSKIP=${top}"
              -P ${PROJECT_SOURCE_DIR}/cmake/ForbidIncludes.cmake
      VERBATIM)
  foreach(layer IN LISTS ARG_LAYERS)
    list(REMOVE_AT above 0)
    if(NOT above)
      break()
    endif()
    list(JOIN above "|" higher)
    add_custom_command(TARGET ${target} PRE_LINK
        COMMAND ${CMAKE_COMMAND} -DDIR=${dir}/${layer} "-DPREFIXES=${higher}"
                -P ${PROJECT_SOURCE_DIR}/cmake/ForbidIncludes.cmake
        VERBATIM)
  endforeach()
endfunction()

function(sv_has_cpp out)
  set(any FALSE)
  foreach(f IN LISTS ARGN)
    if(f MATCHES "\\.cpp$")
      set(any TRUE)
    endif()
  endforeach()
  set(${out} ${any} PARENT_SCOPE)
endfunction()

# Attach the shared precompiled header: the first Qt target builds it, the rest reuse it.
function(sv_qt_pch target)
  get_property(owner GLOBAL PROPERTY SV_QT_PCH_OWNER)
  if(NOT owner)
    target_precompile_headers(${target} PRIVATE ${SV_QT_PCH_HEADERS})
    set_property(GLOBAL PROPERTY SV_QT_PCH_OWNER ${target})
  else()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()

# Makes the library's build fail when one of its sources includes a Qt header; the check runs
# again whenever a source changes.
function(sv_check_no_qt name)
  set(sources ${ARGN})
  list(JOIN sources "|" joined)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_no_qt.stamp)
  add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DTARGET=${name} "-DSOURCES=${joined}" -DSTAMP=${stamp}
              -P ${PROJECT_SOURCE_DIR}/cmake/CheckNoQtIncludes.cmake
      DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/CheckNoQtIncludes.cmake
      COMMENT "Checking that ${name} includes no Qt header" VERBATIM)
  add_custom_target(${name}_no_qt DEPENDS ${stamp})
  add_dependencies(${name} ${name}_no_qt)
endfunction()

# sv_library(<name> [QT] [LINKS targets...]) builds the folder's sources into a static library.
# Without QT the library may not include Qt: it is not linked, and a check of its sources fails
# the build on a stray include.
function(sv_library name)
  cmake_parse_arguments(ARG "QT" "" "LINKS" ${ARGN})
  sv_collect_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  sv_has_cpp(has_cpp ${sources})
  if(NOT has_cpp)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PUBLIC Qt6::Widgets Qt6::Charts Qt6::PrintSupport Qt6::Network)
    sv_qt_pch(${name})
  else()
    sv_check_no_qt(${name} ${sources})
  endif()
endfunction()

# sv_tests(<name> [QT] [SERIAL] [LABEL label] [TIMEOUT seconds] [LINKS targets...]) builds every *.cpp of
# the test folder into one program; each test gets the label and the time limit (300 s unless given).
# With SERIAL the program's tests run one after another (whole runs against a simulator process on a
# scaled wall clock, each a few processes of its own), beside other programs' tests; ctest starts
# them first, since one after another they are the longest chain of the suite.
# Qt test programs share tests/support/QtTestMain.cpp, which runs windows headless.
function(sv_tests name)
  cmake_parse_arguments(ARG "QT;SERIAL" "LABEL;TIMEOUT" "LINKS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(label_property)
  if(ARG_LABEL)
    set(label_property LABELS ${ARG_LABEL})
  endif()
  if(ARG_SERIAL)
    list(APPEND label_property RESOURCE_LOCK ${name} COST 1000)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  sv_has_cpp(has_cpp ${sources})
  if(NOT has_cpp)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
      SV_PROGRAM_DIR="${SV_PROGRAM_DIR}" SV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/QtTestMain.cpp)
    # The window libraries' modules, so that the shared precompiled header matches every test program.
    target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::Charts Qt6::PrintSupport Qt6::Network Qt6::Test)
    sv_qt_pch(${name})
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  add_dependencies(${name} sv_program_folder)
  if(NOT ARG_QT)
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${ARG_TIMEOUT} ${label_property})
    return()
  endif()
  # Window tests of a suite named *OnDesktop also carry the label "xserver": scripts/test runs them
  # once more on an X server with a window manager (SV_TEST_PLATFORM=xcb, see QtTestMain.cpp).
  gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "-*OnDesktop.*"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${ARG_TIMEOUT} ${label_property})
  set(serial_property)
  if(ARG_SERIAL)
    set(serial_property RESOURCE_LOCK ${name})
  endif()
  gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "*OnDesktop.*"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${ARG_TIMEOUT}
                 LABELS xserver ${serial_property})
endfunction()
