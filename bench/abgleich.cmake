# Folding a new list into a tile list by id, over 10,000 to 200,000 tiles of the stand-in's library.
if(TARGET MavoUI AND TARGET MavoBibliotheksdienst)
  mavo_bench(AbgleichBench DEPS MavoUI MavoClient MavoBibliotheksdienst)
endif()
