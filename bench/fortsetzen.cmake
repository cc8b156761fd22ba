# A resume in a converted film through the application's player: just after a key frame beside 2 s after it
# (FortsetzenBench).
mavo_bench(FortsetzenBench DEPS MavoRemux MavoPlattform)
target_compile_definitions(FortsetzenBench PRIVATE MAVO_BENCH_DATEN="${CMAKE_BINARY_DIR}/benchdaten")
