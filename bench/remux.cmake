# Container readers: opening a long file and reading all its blocks, beside ffmpeg copying the same file.
mavo_bench(RemuxBench DEPS MavoRemux)
target_compile_definitions(RemuxBench PRIVATE MAVO_BENCH_DATEN="${CMAKE_BINARY_DIR}/benchdaten")
