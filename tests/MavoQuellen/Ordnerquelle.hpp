// A source over a local folder for the tests: lists the films below it, serves ranges through the file
// reader, and records every range it is asked for. It can be told to fail every read.
#pragma once

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "Kaesten.hpp"
#include "MavoQuellen/Pfadendung.hpp"
#include "MavoQuellen/Quelle.hpp"
#include "MavoRemux/Datenquelle.hpp"

namespace mavo::quellen::test {

// Serves a local folder through the Quelle interface so tests can compare what a check read with
// what it should have read. Listing walks the folder tree without recording anything; every data
// request is noted first and only then refused, answered empty or passed to the file reader. The
// record is guarded by a mutex, and a test can copy it out or clear it between steps.
class Ordnerquelle : public Quelle {
 public:
  using Quelle::filme;

  explicit Ordnerquelle(std::filesystem::path wurzel) : wurzel_(std::move(wurzel)) {}

  std::string name() const override { return "Ordner"; }
  void oeffne(std::stop_token) override {}
  void schliesse() noexcept override {}

  // Paths in the result are relative to the root, not to pfad, so they can be handed straight back
  // to daten.
  std::vector<Fund> filme(const std::string& pfad, std::stop_token halt) override {
    std::vector<Fund> r;
    for (const auto& e : std::filesystem::recursive_directory_iterator(wurzel_ / pfad)) {
      if (halt.stop_requested()) throw std::runtime_error("abgebrochen");
      const auto name = e.path().filename().string();
      if (!e.is_regular_file() || !filmendungen().contains(kleineEndung(name))) continue;
      r.emplace_back(std::filesystem::relative(e.path(), wurzel_).string(), name, std::nullopt,
                     e.file_size());
    }
    // Directory iteration has no defined order; sorting by path lets tests address entries by
    // index.
    std::sort(r.begin(), r.end(), [](const Fund& a, const Fund& b) { return a.pfad < b.pfad; });
    return r;
  }

  remux::Bytes daten(const std::string& pfad, Bereich bereich, std::stop_token) override {
    {
      std::lock_guard s(m_);
      // Noted before the failure and empty-range exits, so a refused read still shows up in the
      // record.
      lesungen_.push_back({bereich.von, bereich.bis});
    }
    if (scheitern_) throw std::system_error(std::make_error_code(std::errc::connection_reset));
    if (bereich.bis <= bereich.von) return {};
    // The range is half-open while the reader takes an offset and a count: 2 to 8 becomes offset
    // 2, count 6.
    return remux::DateiQuelle(wurzel_ / pfad).lies(bereich.von, bereich.bis - bereich.von);
  }

  void scheitere() { scheitern_ = true; }
  std::vector<Lesung> lesungen() const {
    std::lock_guard s(m_);
    return lesungen_;
  }
  void vergiss() {
    std::lock_guard s(m_);
    lesungen_.clear();
  }

 private:
  std::filesystem::path wurzel_;
  bool scheitern_ = false;
  mutable std::mutex m_;
  std::vector<Lesung> lesungen_;
};

}  // namespace mavo::quellen::test
