# Module text catalogues: a module's Texte.json is compiled into its library. Call
#   mavo_katalog(<Modul> NAMESPACE <namespace> [DATEI <json>])
# after mavo_module; it defines `const mavo::plattform::Modulkatalog& <namespace>::texte()`, which the
# module declares in its own Texte.hpp. The file is checked as JSON with a "strings" object while building.
set(MAVO_KATALOG_SKRIPT ${CMAKE_CURRENT_LIST_DIR}/KatalogEinbetten.cmake)

function(mavo_katalog target)
  cmake_parse_arguments(K "" "NAMESPACE;DATEI" "" ${ARGN})
  if(NOT K_NAMESPACE)
    message(FATAL_ERROR "mavo_katalog(${target}): NAMESPACE fehlt")
  endif()
  if(NOT K_DATEI)
    set(K_DATEI ${CMAKE_CURRENT_SOURCE_DIR}/Texte.json)
  endif()
  set(_aus ${CMAKE_CURRENT_BINARY_DIR}/${target}Texte.cpp)
  add_custom_command(OUTPUT ${_aus}
                     COMMAND ${CMAKE_COMMAND} -DEIN=${K_DATEI} -DAUS=${_aus} -DNAMESPACE=${K_NAMESPACE}
                             -P ${MAVO_KATALOG_SKRIPT}
                     DEPENDS ${K_DATEI} ${MAVO_KATALOG_SKRIPT}
                     COMMENT "Textkatalog ${target}"
                     VERBATIM)
  target_sources(${target} PRIVATE ${_aus})
endfunction()
