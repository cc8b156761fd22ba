# File-name parser: paths per second (Google Benchmark), and the path list and one-thread rate that the npm
# comparison (bench/erfassung-vergleich) reads.
mavo_bench(ErfassungBench DEPS MavoErfassung)
add_executable(ErfassungPfade ErfassungPfade.cpp)
target_link_libraries(ErfassungPfade PRIVATE MavoErfassung)
