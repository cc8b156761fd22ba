# The library client fetching a whole library from the stand-in service (which lives with the tests).
if(TARGET MavoBibliotheksdienst)
  mavo_bench(ApiBench DEPS MavoAPI MavoBibliotheksdienst)
endif()
