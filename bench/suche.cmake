# The client model's search over the stand-in's 50,000 items, beside a bare loop of series keys.
if(TARGET MavoBibliotheksdienst)
  mavo_bench(SucheBench DEPS MavoClient MavoBibliotheksdienst)
endif()
