# Watching a film through the application's player beside the player on the file and ffmpeg converting what
# is needed (AnsehenBench): each watching runs as ansehen_lauf in a process of its own, for its CPU time and
# peak memory.
add_executable(ansehen_lauf ansehen_lauf.cpp)
target_link_libraries(ansehen_lauf PRIVATE MavoRemux MavoPlattform)
target_link_options(ansehen_lauf PRIVATE LINKER:--as-needed)
mavo_bench(AnsehenBench DEPS MavoRemux)
target_compile_definitions(AnsehenBench PRIVATE MAVO_BENCH_DATEN="${CMAKE_BINARY_DIR}/benchdaten"
                                                MAVO_ANSEHEN_LAUF="$<TARGET_FILE:ansehen_lauf>")
add_dependencies(AnsehenBench ansehen_lauf)
