# File-name parser: paths per second (Google Benchmark), the path list and one-thread rate that the npm
# comparison (bench/erfassung-vergleich) reads, and the differential check against the reference parser.
mavo_bench(ErfassungBench DEPS MavoErfassung)
add_executable(ErfassungPfade ErfassungPfade.cpp)
target_link_libraries(ErfassungPfade PRIVATE MavoErfassung)
file(GLOB _referenz CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/erfassung-referenz/*.cpp)
add_library(ErfassungReferenz STATIC ${_referenz})
target_link_libraries(ErfassungReferenz PUBLIC MavoErfassung MavoModel ICU::uc ICU::i18n)
add_executable(ErfassungDifferenz ErfassungDifferenz.cpp)
target_include_directories(ErfassungDifferenz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ErfassungDifferenz PRIVATE ErfassungReferenz MavoErfassung)
