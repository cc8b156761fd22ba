# The service pane offscreen: a step change to its next frame for each content beside a change to an empty
# page, with the running view over 200 folders and 200 source folders from the stand-in service.
find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Qml Quick QuickControls2 Svg)
if(TARGET MavoServerApp AND TARGET MavoBibliotheksdienst)
  mavo_bench(PaneBench DEPS MavoServerApp MavoServerAppplugin MavoUI MavoUIplugin MavoEinrichtung
             MavoBibliotheksdienst Qt6::Quick Qt6::Qml)
  target_include_directories(PaneBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
