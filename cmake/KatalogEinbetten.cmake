# Writes a C++ source holding the bytes of a text catalogue (cmake -DEIN=… -DAUS=… -DNAMESPACE=… -P this).
file(READ ${EIN} _inhalt)
string(JSON _art ERROR_VARIABLE _fehler TYPE "${_inhalt}" strings)
if(_fehler OR NOT _art STREQUAL "OBJECT")
  message(FATAL_ERROR "${EIN}: kein Textkatalog mit einem Objekt \"strings\" (${_fehler})")
endif()
file(READ ${EIN} _hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" _bytes "${_bytes}")
get_filename_component(_name ${EIN} NAME)
file(WRITE ${AUS}.neu "// Generated from ${_name} by cmake/KatalogEinbetten.cmake; edit the JSON file, not this one.
#include <string_view>

#include \"MavoPlattform/Lokalisierung.hpp\"

namespace {
const unsigned char daten[] = {
${_bytes}
};
}  // namespace

namespace ${NAMESPACE} {
const mavo::plattform::Modulkatalog& texte() {
  static const mavo::plattform::Modulkatalog katalog(
      std::string_view(reinterpret_cast<const char*>(daten), sizeof daten));
  return katalog;
}
}  // namespace ${NAMESPACE}
")
file(COPY_FILE ${AUS}.neu ${AUS} ONLY_IF_DIFFERENT)
file(REMOVE ${AUS}.neu)
