# Scrolling a row of 1,000 poster tiles beside the same strip of plain Image and Rectangle delegates
# (offscreen, software scene graph); needs Qt and the stand-in service, which lives with the tests.
find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Qml Quick QuickControls2 Svg)
if(TARGET MavoUI AND TARGET MavoBibliotheksdienst)
  mavo_bench(KachelBench DEPS MavoUI MavoUIplugin MavoBibliotheksdienst Qt6::Quick Qt6::Qml)
endif()
