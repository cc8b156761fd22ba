// lizenzen: the acknowledgement lists as the program shows them.
//   lizenzen LISTE [--text NAME]
// LISTE is mac, geraete or vorfuehrung. Prints the list as JSON (one object per record, fields in their
// order, none as null), or with --text the full licence text of the record named NAME, exactly as its page
// shows it. Texts follow the user's languages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
#include "MavoUI/Lizenzen.hpp"

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using mavo::ui::Baustein;
using mavo::ui::Lizenzen;

namespace {

int gebrauch() {
  std::cerr << "usage: lizenzen mac|geraete|vorfuehrung [--text NAME]\n";
  return 2;
}

template <class T>
nlohmann::ordered_json oderNull(const std::optional<T>& wert) {
  return wert ? nlohmann::ordered_json(*wert) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json alsJson(const Baustein& b) {
  nlohmann::ordered_json j;
  j["name"] = b.name;
  j["fassung"] = oderNull(b.fassung);
  j["lizenz"] = std::string(Baustein::text(b.lizenz));
  j["zweck"] = b.zweck;
  j["quelle"] = b.quelle;
  j["urheber"] = oderNull(b.urheber);
  j["dynamisch"] = b.dynamisch;
  j["zusatz"] = oderNull(b.zusatz);
  return j;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> argumente(argv + 1, argv + argc);
  if (argumente.size() != 1 && argumente.size() != 3) return gebrauch();
  std::vector<Baustein> liste;
  if (argumente[0] == "mac")
    liste = Lizenzen::mac();
  else if (argumente[0] == "geraete")
    liste = Lizenzen::geraete();
  else if (argumente[0] == "vorfuehrung")
    liste = Lizenzen::vorfuehrung();
  else
    return gebrauch();

  if (argumente.size() == 1) {
    auto j = nlohmann::ordered_json::array();
    for (const auto& b : liste) j.push_back(alsJson(b));
    std::cout << j.dump(2) << '\n';
    return 0;
  }
  if (argumente[1] != "--text") return gebrauch();
  for (const auto& b : liste) {
    if (b.name != argumente[2]) continue;
    const auto text = Lizenzen::text(b);
    if (!text) {
      std::cerr << "lizenzen: the licence text of " << b.name << " cannot be read\n";
      return 1;
    }
    std::cout << *text;
    return 0;
  }
  std::cerr << "lizenzen: no record named " << argumente[2] << " in " << argumente[0] << '\n';
  return 1;
}
