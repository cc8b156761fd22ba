# HLS packager: time from opening a 10-minute 1080p H.264 + AC-3 file to the first segment's bytes and to a
# segment in the middle (UmpackerBench); CPU time and peak memory of all segments beside ffmpeg's HLS muxer
# (umpacker-vergleich.sh, which also runs UmpackerBench and prints the ratios).
mavo_bench(UmpackerBench DEPS MavoRemux)
target_compile_definitions(UmpackerBench PRIVATE MAVO_BENCH_DATEN="${CMAKE_BINARY_DIR}/benchdaten")
# The light key-frame scan and the first segment on two-hour files without usable cue points (a program
# stream, Matroska without Cues); made with ffmpeg through the test helpers, so only with the tests built.
if(TARGET MavoTestSupport)
  mavo_bench(SchluesselbildBench DEPS MavoRemux MavoTestSupport)
endif()
# hls_pack on a 376 MB 1080p film whose key frames lie 10.4 s (about 33 MB) apart: its peak memory, and the
# number and length of the segments it makes.
mavo_bench(HoheRateBench)
target_compile_definitions(HoheRateBench PRIVATE MAVO_BENCH_DATEN="${CMAKE_BINARY_DIR}/benchdaten"
                                                 MAVO_HLS_PACK="$<TARGET_FILE:hls_pack>")
add_dependencies(HoheRateBench hls_pack)
