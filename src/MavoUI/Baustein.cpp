// The licences' shown texts.
#include "MavoUI/Baustein.hpp"

namespace mavo::ui {

std::string_view Baustein::text(Lizenz lizenz) {
  return model::rawValue(lizenz);
}

std::optional<Baustein::Lizenz> Baustein::lizenzAus(std::string_view text) {
  return model::ausRawValue<Lizenz>(text);
}

}  // namespace mavo::ui
