// The offer that passes a source file through unchanged, for files the player opens itself.
#pragma once

#include <memory>
#include <string>

#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/Ortsdienst.hpp"

namespace mavo::remux {

// Every path below the key gives the same file. Each answer carries the total and the range it holds, so the
// server answers 206 with Content-Range even without a Range header.
class Durchreiche : public Ortsdienst::Angebot {
 public:
  // Without a Range the player gets the first 4 MiB; it asks for the rest itself.
  static constexpr std::uint64_t ohneBereichHoechstens = 4194304;

  Durchreiche(std::shared_ptr<const Datenquelle> quelle, std::string inhaltstyp)
      : quelle_(std::move(quelle)), inhaltstyp_(std::move(inhaltstyp)) {}

  const std::shared_ptr<const Datenquelle>& quelle() const { return quelle_; }
  const std::string& inhaltstyp() const { return inhaltstyp_; }

  Ortsdienst::Antwort antwort(const std::string& pfad, std::optional<Ortsdienst::Bereich> bereich) override;

 private:
  const std::shared_ptr<const Datenquelle> quelle_;
  const std::string inhaltstyp_;
};

}  // namespace mavo::remux
