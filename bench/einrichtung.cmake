# The setup model's check against the stand-in service on the service's port, beside curl.
if(TARGET MavoBibliotheksdienst)
  mavo_bench(EinrichtungBench DEPS MavoEinrichtung MavoBibliotheksdienst)
endif()
