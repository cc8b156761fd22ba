# mavo_qt6(COMPONENT...): finds the Qt 6 parts the interface needs, or stops configuring with the Debian
# packages that hold the missing ones. The application is the product: a build without Qt is no build.
set(MAVO_QT6_PAKETE
    Core=qt6-base-dev Gui=qt6-base-dev Widgets=qt6-base-dev OpenGL=qt6-base-dev DBus=qt6-base-dev
    Test=qt6-base-dev GuiPrivate=qt6-base-private-dev Qml=qt6-declarative-dev Quick=qt6-declarative-dev
    QuickControls2=qt6-declarative-dev QuickTest=qt6-declarative-dev Svg=qt6-svg-dev)

macro(mavo_qt6)
  set(_mavo_qt_fehlt)
  set(_mavo_qt_pakete)
  foreach(_mavo_qt_teil ${ARGN})
    if(_mavo_qt_teil STREQUAL "GuiPrivate")
      # Qt's private parts come with their public package, which declares them even when their headers (a
      # package of their own) are missing.
      find_package(Qt6 6.4 QUIET COMPONENTS Gui)
      set(Qt6GuiPrivate_FOUND FALSE)
      if(TARGET Qt6::GuiPrivate)
        set(Qt6GuiPrivate_FOUND TRUE)
        get_target_property(_mavo_qt_orte Qt6::GuiPrivate INTERFACE_INCLUDE_DIRECTORIES)
        foreach(_mavo_qt_ort ${_mavo_qt_orte})
          if(NOT _mavo_qt_ort MATCHES "\\$<" AND NOT EXISTS "${_mavo_qt_ort}")
            set(Qt6GuiPrivate_FOUND FALSE)
          endif()
        endforeach()
      endif()
    else()
      find_package(Qt6 6.4 QUIET COMPONENTS ${_mavo_qt_teil})
    endif()
    if(NOT Qt6${_mavo_qt_teil}_FOUND)
      list(APPEND _mavo_qt_fehlt Qt6${_mavo_qt_teil})
      foreach(_mavo_qt_paar ${MAVO_QT6_PAKETE})
        if(_mavo_qt_paar MATCHES "^${_mavo_qt_teil}=(.*)$")
          list(APPEND _mavo_qt_pakete ${CMAKE_MATCH_1})
        endif()
      endforeach()
    endif()
  endforeach()
  if(_mavo_qt_fehlt)
    list(REMOVE_DUPLICATES _mavo_qt_pakete)
    string(REPLACE ";" " " _mavo_qt_fehlt "${_mavo_qt_fehlt}")
    string(REPLACE ";" " " _mavo_qt_pakete "${_mavo_qt_pakete}")
    message(FATAL_ERROR "Qt 6 parts missing: ${_mavo_qt_fehlt}. Install the Debian packages "
                        "${_mavo_qt_pakete} (bash scripts/setup installs everything the build needs).")
  endif()
endmacro()
