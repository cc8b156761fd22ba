# The player window (PlayerBench): "Abspielen" in the title detail to the first drawn frame over the stand-in
# service beside the mpv command showing one frame; the next-episode lookup at 50,000 items, cached, beside a
# linear scan. On X (xvfb-run when no display is set).
find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Qml Quick QuickControls2 Svg)
if(TARGET MavoServerApp AND TARGET MavoBibliotheksdienst)
  mavo_bench(PlayerBench DEPS MavoServerApp MavoServerAppplugin MavoUI MavoUIplugin MavoBibliotheksdienst
             Qt6::Quick Qt6::Qml)
endif()
