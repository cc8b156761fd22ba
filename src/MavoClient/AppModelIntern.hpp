// Helpers the client model's files share: requests whose failure gives an empty value, and large answers
// compared with the field's value while still on the pool. Not part of the module's interface.
#pragma once

#include <exception>
#include <utility>
#include <variant>

#include "MavoClient/Geteilt.hpp"
#include "MavoPlattform/Aufgabe.hpp"

namespace mavo::client::intern {

// A request on the pool; any failure gives `leer`. With Werkbank::zugesagt as `art`: one the user asked for.
template <class T, class F, class... Art>
plattform::Aufgabe<T> leerBeiFehler(plattform::Werkbank& bank, F anfrage, T leer = T{}, Art... art) {
  try {
    co_return co_await bank.imPool(std::move(anfrage), art...);
  } catch (...) {
  }
  co_return leer;
}

// A request on the pool; its value, or the error it failed with.
template <class T, class F>
plattform::Aufgabe<std::variant<T, std::exception_ptr>> fehlerAlsWert(plattform::Werkbank& bank, F anfrage) {
  std::variant<T, std::exception_ptr> aus{std::in_place_index<1>, nullptr};
  try {
    aus.template emplace<0>(co_await bank.imPool(std::move(anfrage)));
  } catch (...) {
    aus.template emplace<1>(std::current_exception());
  }
  co_return aus;
}

// A large value fetched and, still on the pool, compared with what the field held when the load began.
template <class T, class F>
auto geteiltVerglichen(F anfrage, Geteilt<T> bisher) {
  return [anfrage = std::move(anfrage), bisher = std::move(bisher)]() {
    Geteilt<T> neu(anfrage());
    neu.gleicheAb(bisher);
    return neu;
  };
}

}  // namespace mavo::client::intern
