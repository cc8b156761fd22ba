# The GPL-3 licence page to its first frame beside a plain TextEdit with the same text (offscreen).
find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Qml Quick QuickControls2 Svg)
if(TARGET MavoUI)
  mavo_bench(LizenzBench DEPS MavoUI MavoUIplugin Qt6::Quick Qt6::Qml)
endif()
