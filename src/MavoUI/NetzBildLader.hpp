// Fetching and decoding one network picture, blocking, for a worker thread: an HTTP(S) GET of at most
// 16 MiB, decoded by QImageReader within its allocation limit and at the size it is displayed at. Body and
// decoding take their bytes from a NetzBildBudget first, so that all loads together stay within it; loads
// run in lanes of their own on the worker pool.
#pragma once

#include <QImage>
#include <QSize>
#include <QUrl>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "MavoUI/Bildflaeche.hpp"
#include "MavoUI/NetzBildBudget.hpp"

namespace mavo::ui {

namespace NetzBildLader {

// The largest picture body accepted.
inline constexpr std::size_t hoechstgroesse = std::size_t{16} << 20;
// The longest one request for a picture may take, connection, answer and body together: a server that
// sends slowly holds a load no longer than this.
inline constexpr std::chrono::seconds frist{60};

struct Dekodiert {
  QImage bild;
  QSize eigen;  // the picture's own size, before scaling
  // The picture's bytes in the budget, given back once the last copy of this ends: after it is shown.
  std::shared_ptr<NetzBildBudget::Anteil> anteil;
};

// The decoded picture, or nothing when the request fails, answers other than 2xx, passes the size cap or
// its deadline (`gesamtfrist` for each request), or the bytes are no picture QImageReader can read within its
// allocation limit, or when `halt` ends a wait for the budget. `ziel` is the displayed size in pixels; the
// picture is decoded no larger than needed to cover (fill) or fit it; an empty `ziel` keeps the picture's own
// size.
std::optional<Dekodiert> lade(const std::string& adresse, QSize ziel, Bildflaeche::Modus modus,
                              std::stop_token halt, NetzBildBudget& budget = NetzBildBudget::prozess(),
                              std::chrono::milliseconds gesamtfrist = frist);

// Runs a load on the process's worker pool in the pictures' lanes: at most `ladungen` at once, at most
// `jeHerkunft` of them for one origin (scheme, host and port); the others wait and take no thread. So
// pictures never take the threads that playback, the home rows or the settings need, and a library that
// answers slowly holds up only its own pictures.
inline constexpr std::size_t ladungen = 8;
inline constexpr std::size_t jeHerkunft = 4;
void gib(const std::string& herkunft, std::function<void()> ladung);
// A load's origin: what `gib` sorts loads by.
std::string herkunft(const QUrl& adresse);

// Decoding alone. It takes the picture's own size in ARGB pixels, plus the decoded result twice over, from
// the budget's share for pictures, and keeps only the result's when done.
std::optional<Dekodiert> dekodiere(const QByteArray& bytes, QSize ziel, Bildflaeche::Modus modus,
                                   NetzBildBudget& budget = NetzBildBudget::prozess(),
                                   std::stop_token halt = {});

// The size a picture of `bild` pixels is decoded at for that frame: scaled down to just cover or fit it,
// never up.
QSize dekodiergroesse(QSize bild, QSize ziel, Bildflaeche::Modus modus);

}  // namespace NetzBildLader

}  // namespace mavo::ui
