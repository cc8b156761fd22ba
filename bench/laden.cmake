# The home while a library of 50,000 items loads: the longest stall of the event loop and the row builds.
find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Qml Quick QuickControls2 Svg)
if(TARGET MavoServerApp AND TARGET MavoBibliotheksdienst)
  mavo_bench(LadenBench DEPS MavoServerApp MavoServerAppplugin MavoUI MavoUIplugin MavoBibliotheksdienst
             Qt6::Quick Qt6::Qml)
endif()
