# The home rows of a large seeded library beside the naive reference of the tests, with its memory.
mavo_bench(ShelvesBench DEPS MavoClient)
target_sources(ShelvesBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/MavoClient/Referenz.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/MavoClient/Zufallsbibliothek.cpp)
target_include_directories(ShelvesBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
