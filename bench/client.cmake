# The client model selecting a library of 50,000 items from the stand-in run as a process of its own.
if(TARGET mavo-bibliotheksdienst)
  mavo_bench(ClientBench DEPS MavoClient)
  add_dependencies(ClientBench mavo-bibliotheksdienst)
  target_compile_definitions(ClientBench PRIVATE MAVO_BIBLIOTHEKSDIENST="$<TARGET_FILE:mavo-bibliotheksdienst>")
endif()
