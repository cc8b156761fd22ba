# The start-up comparison (bench/start.sh): a launcher that times exec to the mapped window over xcb, and the
# peer, a minimal Qt Quick window program. Built with the application.
find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Qml Quick QuickControls2)
pkg_check_modules(XCB IMPORTED_TARGET xcb)
if(TARGET mavo-pro-server AND XCB_FOUND)
  add_executable(mavo-startzeit Startzeit.cpp)
  target_link_libraries(mavo-startzeit PRIVATE PkgConfig::XCB)
  qt_add_executable(mavo-start-peer StartPeer.cpp)
  target_link_libraries(mavo-start-peer PRIVATE Qt6::Gui Qt6::Qml Qt6::Quick Qt6::QuickControls2)
  add_dependencies(mavo-startzeit mavo-pro-server mavo-start-peer)
endif()
