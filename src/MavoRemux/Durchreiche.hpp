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
  // Small ranges whose bytes the source has at hand, and larger ones of a local file (the server sends them
  // from the file, on a worker); other ranges go to a worker.
  std::optional<Ortsdienst::Antwort> sofort(const std::string& pfad,
                                            std::optional<Ortsdienst::Bereich> bereich) override;
  static constexpr std::uint64_t sofortHoechstens = 65536;

 private:
  // The answer without its body, and the range the body is to hold (none for a 416).
  Ortsdienst::Antwort kopf(std::optional<Ortsdienst::Bereich> bereich,
                           std::optional<Ortsdienst::Bereich>& koerper) const;
  // For a range larger than `sofortHoechstens` of a source with an open file: the body as that file's bytes,
  // nothing read yet. False for any other.
  bool ausDatei(Ortsdienst::Antwort& a, Ortsdienst::Bereich koerper) const;

  const std::shared_ptr<const Datenquelle> quelle_;
  const std::string inhaltstyp_;
};

}  // namespace mavo::remux
