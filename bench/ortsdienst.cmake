# Loopback server: requests per second and streamed throughput in-process (OrtsdienstBench), and a small
# program that serves one file, for the comparison with other servers (ortsdienst-vergleich.sh).
mavo_bench(OrtsdienstBench DEPS MavoRemux)
add_executable(ortsdienst_dienst ${CMAKE_CURRENT_LIST_DIR}/ortsdienst_dienst.cpp)
target_link_libraries(ortsdienst_dienst PRIVATE MavoRemux)
# The server's resident size while clients fetch converted segments, beside one hls_pack run of the same file.
mavo_bench(WandeldienstBench)
target_compile_definitions(WandeldienstBench PRIVATE MAVO_BENCH_DATEN="${CMAKE_BINARY_DIR}/benchdaten"
                                                     MAVO_HLS_SERVE="$<TARGET_FILE:hls_serve>"
                                                     MAVO_HLS_PACK="$<TARGET_FILE:hls_pack>")
add_dependencies(WandeldienstBench hls_serve hls_pack)
