# cmake -DPROGRAMM=QUICKTESTS -DEINGABE=FILE.qml -DERWARTET=REGEX -P ErwarteFehlschlag.cmake
# Passes when the Quick test run of FILE fails (non-zero exit) and its output matches REGEX: for tests of the
# test harness, whose job is to make a run fail.
execute_process(COMMAND ${PROGRAMM} -input ${EINGABE} RESULT_VARIABLE status OUTPUT_VARIABLE aus
                ERROR_VARIABLE aus)
message("${aus}")
if(status EQUAL 0)
  message(FATAL_ERROR "the run passed, but should have failed")
endif()
if(NOT aus MATCHES "${ERWARTET}")
  message(FATAL_ERROR "the run failed (${status}), but its output lacks: ${ERWARTET}")
endif()
