# The search area's hit model over 50,000 items per keystroke, beside the client model's search alone; and
# the collection grid sorting 20,000 entries by title after a change of criterion, beside std::stable_sort
# with a plain byte comparison.
find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Qml Quick)
if(TARGET MavoUI AND TARGET MavoBibliotheksdienst)
  mavo_bench(SucheAnsichtBench DEPS MavoUI MavoClient MavoBibliotheksdienst)
  mavo_bench(SammlungBench DEPS MavoUI MavoClient MavoBibliotheksdienst)
endif()
