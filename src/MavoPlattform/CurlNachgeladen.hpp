// libcurl, opened on the first request or address parsed (see Nachladen.hpp). Its three functions that take
// a value of the option's own type after the option are called here with that type, through the opened
// library; every other curl function is called as usual.
#pragma once

#include <curl/curl.h>

namespace mavo::plattform::curl {

using Setopt = CURLcode (*)(CURL*, CURLoption, ...);
using Getinfo = CURLcode (*)(CURL*, CURLINFO, ...);
using ShareSetopt = CURLSHcode (*)(CURLSH*, CURLSHoption, ...);

Setopt setoptFunktion();
Getinfo getinfoFunktion();
ShareSetopt shareSetoptFunktion();

// curl_easy_setopt, curl_easy_getinfo and curl_share_setopt.
template <class T>
CURLcode setze(CURL* easy, CURLoption option, T wert) {
  return setoptFunktion()(easy, option, wert);
}
template <class T>
CURLcode frage(CURL* easy, CURLINFO info, T* ziel) {
  return getinfoFunktion()(easy, info, ziel);
}
template <class T>
CURLSHcode teile(CURLSH* teilung, CURLSHoption option, T wert) {
  return shareSetoptFunktion()(teilung, option, wert);
}

}  // namespace mavo::plattform::curl
