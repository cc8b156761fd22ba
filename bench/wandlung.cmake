# Conversion throughput beside the ffmpeg command with the same encoder settings (same machine, same run).
pkg_check_modules(FFMPEG_BENCH REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
mavo_bench(WandlungBench DEPS MavoRemux PkgConfig::FFMPEG_BENCH)
