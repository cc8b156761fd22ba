# Loopback server: requests per second and streamed throughput in-process (OrtsdienstBench), and a small
# program that serves one file, for the comparison with other servers (ortsdienst-vergleich.sh).
mavo_bench(OrtsdienstBench DEPS MavoRemux)
add_executable(ortsdienst_dienst ${CMAKE_CURRENT_LIST_DIR}/ortsdienst_dienst.cpp)
target_link_libraries(ortsdienst_dienst PRIVATE MavoRemux)
