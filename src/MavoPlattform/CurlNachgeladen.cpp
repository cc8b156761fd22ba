// libcurl and with it its TLS, LDAP, Kerberos and SSH libraries, which the first window does not need: the
// functions the HTTP client and the address parser use. A function missing here fails at link time.
#include "MavoPlattform/CurlNachgeladen.hpp"

#include "MavoPlattform/Nachladen.hpp"

// One row per function: return type, name, parameter list, and the bare parameter names for
// passing a call on. The inner parentheses keep a whole list together as one macro argument, so
// the five parameters of curl_multi_poll still count as one, and (void) pairs with () where
// nothing is passed. The last two columns must name the same parameters in the same order, and
// each row has to agree with libcurl's own declaration.
#define MAVO_CURL(F)                                                                                        \
  F(CURLcode, curl_global_init, (long flags), (flags))                                                      \
  F(CURL*, curl_easy_init, (void), ())                                                                      \
  F(void, curl_easy_cleanup, (CURL * easy), (easy))                                                        \
  F(void, curl_easy_reset, (CURL * easy), (easy))                                                          \
  F(void, curl_free, (void* p), (p))                                                                        \
  F(CURLM*, curl_multi_init, (void), ())                                                                    \
  F(CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi))                                                \
  F(CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* easy), (multi, easy))                           \
  F(CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* easy), (multi, easy))                        \
  F(CURLMcode, curl_multi_perform, (CURLM * multi, int* laufend), (multi, laufend))                         \
  F(CURLMcode, curl_multi_poll,                                                                             \
    (CURLM * multi, struct curl_waitfd * weitere, unsigned int anzahl, int frist, int* bereit),             \
    (multi, weitere, anzahl, frist, bereit))                                                                \
  F(CURLMcode, curl_multi_wakeup, (CURLM * multi), (multi))                                                 \
  F(CURLMsg*, curl_multi_info_read, (CURLM * multi, int* rest), (multi, rest))                              \
  F(CURLSH*, curl_share_init, (void), ())                                                                   \
  F(CURLSHcode, curl_share_cleanup, (CURLSH * teilung), (teilung))                                          \
  F(struct curl_slist*, curl_slist_append, (struct curl_slist * liste, const char* text), (liste, text))   \
  F(void, curl_slist_free_all, (struct curl_slist * liste), (liste))                                        \
  F(CURLU*, curl_url, (void), ())                                                                           \
  F(void, curl_url_cleanup, (CURLU * url), (url))                                                           \
  F(CURLUcode, curl_url_get, (CURLU * url, CURLUPart teil, char** wert, unsigned int flags),                \
    (url, teil, wert, flags))                                                                               \
  F(CURLUcode, curl_url_set, (CURLU * url, CURLUPart teil, const char* wert, unsigned int flags),           \
    (url, teil, wert, flags))

// These take a C variable argument list, which a wrapper with fixed parameters cannot pass on, so
// they are listed by name alone and reached through the typed pointers below.
#define MAVO_CURL_VARIADISCH(F) F(curl_easy_setopt) F(curl_easy_getinfo) F(curl_share_setopt)

// Both lists go in by name: a function-like macro without parentheses stays unexpanded, so the
// receiving macro can apply its own F to the rows. It stands ahead of the functions below, which
// need the i_ names.
MAVO_NACHLADEN(MAVO_CURL, MAVO_CURL_VARIADISCH, MAVO_SONAME_CURL)

namespace mavo::plattform::curl {

// The cast is unchecked, so Setopt has to match the real signature of curl_easy_setopt. libcurl
// reads the value as the type the option calls for: an option taking a long needs 1L, not 1.
Setopt setoptFunktion() {
  return reinterpret_cast<Setopt>(nachladen().funktion(i_curl_easy_setopt));
}
// Here the variable argument is a pointer that libcurl writes through, so its target must have the
// type the requested info calls for.
Getinfo getinfoFunktion() {
  return reinterpret_cast<Getinfo>(nachladen().funktion(i_curl_easy_getinfo));
}
// Needs a type of its own, since the share call takes a CURLSH* and returns a CURLSHcode.
ShareSetopt shareSetoptFunktion() {
  return reinterpret_cast<ShareSetopt>(nachladen().funktion(i_curl_share_setopt));
}

}  // namespace mavo::plattform::curl
