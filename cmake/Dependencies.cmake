# Every third-party library the project uses, found once for all subsystems.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Test)
find_package(Boost 1.74 REQUIRED COMPONENTS regex)
find_package(GSL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

# LEMON's shipped config names the static archive; link the shared library.
find_path(LEMON_INCLUDE_DIR lemon/list_graph.h REQUIRED)
find_library(LEMON_LIBRARY NAMES lemon REQUIRED)
if(NOT TARGET Lemon::lemon)
  add_library(Lemon::lemon UNKNOWN IMPORTED)
  set_target_properties(Lemon::lemon PROPERTIES
    IMPORTED_LOCATION ${LEMON_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${LEMON_INCLUDE_DIR})
endif()

# Qwt for Qt 5 ships no CMake config.
find_path(QWT_INCLUDE_DIR qwt_plot.h PATH_SUFFIXES qwt qwt-qt5 REQUIRED)
find_library(QWT_LIBRARY NAMES qwt-qt5 qwt REQUIRED)
if(NOT TARGET Qwt::qwt)
  add_library(Qwt::qwt UNKNOWN IMPORTED)
  set_target_properties(Qwt::qwt PROPERTIES
    IMPORTED_LOCATION ${QWT_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${QWT_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES "Qt5::Widgets;Qt5::PrintSupport")
endif()
