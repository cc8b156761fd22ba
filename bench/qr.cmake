# A QR code of an address beside the bare encoder call.
find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Qml Quick QuickControls2 Svg)
if(TARGET MavoUI)
  pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
  mavo_bench(QRBench DEPS MavoUI PkgConfig::QRENCODE)
endif()
