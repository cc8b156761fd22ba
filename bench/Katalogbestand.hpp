// The library of 20,000 files that the cataloguing benchmarks share (300 series of 66 episodes, 200 films),
// with providers that answer at once.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "MavoErfassung/MetadataProvider.hpp"
#include "MavoQuellen/Quelle.hpp"

namespace mavo::bench {

using namespace mavo::quellen;

inline constexpr int serienZahl = 300;
inline constexpr int folgenJeSerie = 66;
inline constexpr int filmZahl = 20000 - serienZahl * folgenJeSerie;

// Names of letters only, so that the parser reads no number into them.
inline std::string wort(int n) {
  std::string s = "Reihe ";
  for (int i = 0; i < 3; ++i, n /= 26) s += static_cast<char>('a' + n % 26);
  return s;
}

class Bestand : public Quelle {
 public:
  using Quelle::filme;
  std::string name() const override { return "Bestand"; }
  void oeffne(std::stop_token) override {}
  void schliesse() noexcept override {}
  std::vector<Fund> filme(const std::string&, std::stop_token) override {
    std::vector<Fund> r;
    r.reserve(20000);
    for (int s = 0; s < serienZahl; ++s)
      for (int e = 1; e <= folgenJeSerie; ++e) {
        auto n = wort(s);
        auto datei = n + " S01E" + (e < 10 ? "0" : "") + std::to_string(e) + ".mkv";
        r.emplace_back(n + "/Season 1/" + datei, datei, std::nullopt, 700'000'000 + e,
                       std::chrono::system_clock::now());
      }
    for (int f = 0; f < filmZahl; ++f) {
      auto datei = "Spielfilm " + wort(f).substr(6) + " (2001).mkv";
      r.emplace_back("Filme/" + datei, datei, std::nullopt, 2'000'000'000 + f,
                     std::chrono::system_clock::now());
    }
    return r;
  }
  remux::Bytes daten(const std::string&, Bereich, std::stop_token) override { return {}; }
};

class Serien : public erfassung::SeriesMetadataProvider {
 public:
  std::string name() const override { return "TVmaze"; }
  std::string attribution() const override { return ""; }
  std::optional<erfassung::SeriesMetadata> lookup(const std::string& series, std::stop_token) const override {
    erfassung::SeriesMetadata m;
    m.providerID = std::to_string(series.size());
    m.provider = "TVmaze";
    m.name = series;
    m.overview = "Eine Serie über " + series + ".";
    m.premiered = 2010;
    m.genres = {"Drama", series.back() < 'm' ? "Krimi" : "Komödie"};
    m.cast = {"Anna Berg als Lund", "Ben Stahl"};
    return m;
  }
  std::vector<model::MatchCandidate> candidates(const std::string&, std::stop_token) const override {
    return {};
  }
  std::optional<erfassung::SeriesMetadata> metadata(const std::string&, std::stop_token) const override {
    return std::nullopt;
  }
  std::string fetchImage(const std::string&, std::stop_token) const override { return {}; }
  std::vector<erfassung::EpisodeMetadata> episodes(const std::string&, std::stop_token) const override {
    std::vector<erfassung::EpisodeMetadata> r;
    for (int e = 1; e <= folgenJeSerie; ++e)
      r.push_back({1, e, "Folge " + std::to_string(e), "Was in Folge " + std::to_string(e) + " geschieht.",
                   "2010-01-01", 50, 7.5, std::nullopt});
    return r;
  }
};

class Filme : public erfassung::MovieMetadataProvider {
 public:
  std::string name() const override { return "TMDb"; }
  std::string attribution() const override { return ""; }
  std::optional<erfassung::MovieMetadata> lookup(const std::string& movie, std::optional<std::int64_t> year,
                                                 std::stop_token) const override {
    erfassung::MovieMetadata m;
    m.providerID = std::to_string(movie.size());
    m.provider = "TMDb";
    m.title = movie;
    m.year = year;
    m.overview = "Ein Film.";
    m.genres = {"Drama", "Abenteuer"};
    m.runtime = 100;
    m.cast = {"Eine", "Zwei", "Drei"};
    return m;
  }
  std::vector<model::MatchCandidate> candidates(const std::string&, std::stop_token) const override {
    return {};
  }
  std::optional<erfassung::MovieMetadata> metadata(const std::string&, std::stop_token) const override {
    return std::nullopt;
  }
  std::string fetchImage(const std::string&, std::stop_token) const override { return {}; }
};

}  // namespace mavo::bench
