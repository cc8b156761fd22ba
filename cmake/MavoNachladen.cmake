# Libraries the program opens on their first use (MavoPlattform/Nachladen.hpp) instead of linking them: libmpv,
# FFmpeg, libsecret and libcurl. Nothing links them; targets that include their headers link these header-only
# targets:
#   MavoKoepfe::mpv      <mpv/client.h>, <mpv/render.h>, <mpv/render_gl.h>
#   MavoKoepfe::ffmpeg   libavcodec, libavutil, libswresample
#   MavoKoepfe::secret   <libsecret/secret.h> (with GLib's headers; GLib itself is linked, Qt needs it anyway)
#   MavoKoepfe::curl     <curl/curl.h> (the options that take a value go through MavoPlattform/CurlNachgeladen.hpp)
# and the file of trampolines gets each library's soname as MAVO_SONAME_<NAME> through
#   mavo_nachladen(<source file> <pkg-config prefix> <library name>...)   (e.g. mpv, avcodec; secret-1 gives
#   MAVO_SONAME_SECRET_1)
# called in the folder that builds the file. The sonames are also listed, one a line, in
# <build>/nachgeladene-bibliotheken.txt: they belong to the program as much as those `readelf -d` names.
pkg_check_modules(MAVO_MPV REQUIRED mpv)
pkg_check_modules(MAVO_FFMPEG REQUIRED libavcodec libavutil libswresample)
pkg_check_modules(MAVO_SECRET REQUIRED libsecret-1)
pkg_check_modules(MAVO_CURL REQUIRED libcurl)

set(MAVO_NACHGELADEN_LISTE ${CMAKE_BINARY_DIR}/nachgeladene-bibliotheken.txt)
file(WRITE ${MAVO_NACHGELADEN_LISTE} "")
foreach(_p mpv ffmpeg secret curl)
  string(TOUPPER ${_p} _P)
  add_library(MavoKoepfe_${_p} INTERFACE)
  add_library(MavoKoepfe::${_p} ALIAS MavoKoepfe_${_p})
  target_include_directories(MavoKoepfe_${_p} SYSTEM INTERFACE ${MAVO_${_P}_INCLUDE_DIRS})
  target_compile_options(MavoKoepfe_${_p} INTERFACE ${MAVO_${_P}_CFLAGS_OTHER})
endforeach()

# The soname the build was made against, read from the library file the pkg-config module names.
function(mavo_nachladen quelle prefix)
  foreach(name ${ARGN})
    find_library(_mavo_lib_${name} NAMES ${name} HINTS ${${prefix}_LIBRARY_DIRS} NO_CACHE)
    if(NOT _mavo_lib_${name})
      message(FATAL_ERROR "lib${name} nicht gefunden")
    endif()
    get_filename_component(_echt ${_mavo_lib_${name}} REALPATH)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${_echt} OUTPUT_VARIABLE _aus ERROR_QUIET)
    if(NOT _aus MATCHES "SONAME +([^ \n]+)")
      message(FATAL_ERROR "${_echt} nennt keinen SONAME")
    endif()
    string(MAKE_C_IDENTIFIER ${name} _NAME)
    string(TOUPPER ${_NAME} _NAME)
    set_property(SOURCE ${quelle} APPEND PROPERTY COMPILE_DEFINITIONS "MAVO_SONAME_${_NAME}=\"${CMAKE_MATCH_1}\"")
    file(APPEND ${MAVO_NACHGELADEN_LISTE} "${CMAKE_MATCH_1}\n")
  endforeach()
endfunction()
