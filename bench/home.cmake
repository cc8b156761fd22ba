# The library home with 50,000 items: rebuilding the rows after one change, and scrolling it for 10 s on X
# (xvfb-run when no display is set) beside a plain ListView of 50,000 rectangles.
find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Qml Quick QuickControls2 Svg)
if(TARGET MavoServerApp AND TARGET MavoBibliotheksdienst)
  mavo_bench(HomeBench DEPS MavoServerApp MavoServerAppplugin MavoUI MavoUIplugin MavoBibliotheksdienst
             Qt6::Quick Qt6::Qml)
endif()
