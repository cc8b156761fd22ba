// The demo library's catalogue: built whole from the demo folder's description, without any provider.
#include <chrono>
#include <cstdint>
#include <limits>

#include "MavoErfassung/FilenameParser.hpp"
#include "MavoQuellen/Geraetekatalog.hpp"
#include "MavoQuellen/Vorfuehrung.hpp"

namespace mavo::quellen {

namespace {
// Who made the demo films, credited on each of them: the build makes them with FFmpeg's generators.
constexpr const char* produzent = "Mavo Pro (mit FFmpeg erzeugt)";
}  // namespace

// Joins two views of the folder by file name: the description gives titles, credits and pictures,
// the source gives the files present with their sizes. The new content grows in `neu`, and
// setzeInhalt() is reached only after the loop, so an exception on the way hands over no
// half-built list.
void Geraetekatalog::erfasseVorfuehrung(VorfuehrQuelle& quelle, const std::string& sprache) {
  const auto filme = Vorfuehrung::filme(quelle.ordner());
  const auto funde = quelle.filme();

  Inhalt neu;
  for (const auto& fund : funde) {
    const Vorfuehrung::Film* film = nullptr;
    for (const auto& f : filme)
      if (f.datei == fund.pfad) {
        film = &f;
        break;
      }
    // The description is read twice, once here and once inside the source, so a file edited in
    // between can yield a find without a film.
    if (!film) continue;

    const auto id = kennung(eintragId(), fund.pfad, fund.groesse);
    const auto& text = id.rawValue;

    model::MediaItem item;
    item.id = id;
    item.kind = model::MediaKind::movie();
    item.volumeName = eintrag().name;
    item.relativePath = fund.pfad;
    // Clamped before the cast: a size above the signed maximum would otherwise turn negative.
    item.fileSize = static_cast<std::int64_t>(
        std::min<std::uint64_t>(fund.groesse, std::numeric_limits<std::int64_t>::max()));
    // A find without a modification time gets the time of this run.
    item.modifiedAt = fund.geaendert.value_or(std::chrono::system_clock::now());
    // The parser's result replaces the metadata as a whole, so the described title and year must
    // be set after it.
    item.metadata = erfassung::FilenameParser::metadata(fund.pfad);
    item.metadata.title = film->titel;
    item.metadata.year = film->jahr;
    item.parts = 1;
    neu.items.push_back(std::move(item));

    std::string beschreibung;
    // Description first, then the credit line, parted by a blank line. Either may be missing or
    // empty; with both gone the film gets no description at all instead of an empty one.
    for (const auto& teil : {Vorfuehrung::beschreibung(*film, sprache), std::optional(film->namensnennung)}) {
      if (!teil || teil->empty()) continue;
      if (!beschreibung.empty()) beschreibung += "\n\n";
      beschreibung += *teil;
    }
    // Filled by position: the order here must follow the order of the record's fields.
    neu.filme[text] = {text,
                       film->titel,
                       beschreibung.empty() ? std::nullopt : std::optional(beschreibung),
                       std::nullopt,
                       film->genres,
                       film->jahr,
                       film->laufzeit,
                       std::nullopt,
                       film->regie,
                       {},
                       std::nullopt,
                       std::string(produzent)};
    neu.facts.movies[text] = {film->titel, film->jahr, std::nullopt, film->laufzeit};
    for (const auto& g : film->genres) neu.genreMitglieder[g].movies.push_back(text);

    kopiere(film->plakat, quelle.ordner(), filmplakat(text));
    kopiere(film->hintergrund, quelle.ordner(), filmhintergrund(text));
  }
  neu.erfasstAm = std::chrono::system_clock::now();
  setzeInhalt(std::move(neu));
}

}  // namespace mavo::quellen
