# The libmpv player and the playback coordinator over loopback (SpielerBench): load until ready beside the mpv
# command, a reload beside a bare libmpv load, a subtitle rendition of a 2-hour packaged film, drain times.
mavo_bench(SpielerBench DEPS MavoClient MavoRemux MavoPlattform)
target_link_libraries(SpielerBench PRIVATE MavoKoepfe::mpv)
target_compile_definitions(SpielerBench PRIVATE MAVO_BENCH_DATEN="${CMAKE_BINARY_DIR}/benchdaten")
