# A seek in a converted film: a far segment after requests the client left, and the segment just played
# asked again while conversions wait (SprungBench).
mavo_bench(SprungBench DEPS MavoRemux)
target_compile_definitions(SprungBench PRIVATE MAVO_BENCH_DATEN="${CMAKE_BINARY_DIR}/benchdaten")
