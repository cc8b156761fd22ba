// Varied relative paths for the file-name parser's benchmark and the comparison with other parsers: films,
// episodes in every marker form, season folders, extras and names in non-Latin scripts. Deterministic.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace mavo::bench {

// Returns exactly the number of paths asked for, and none for zero. No draw depends on that
// number, so a shorter list is the beginning of a longer one. The same path may occur more than
// once, since nothing filters repeats.
inline std::vector<std::string> erfassungPfade(std::size_t anzahl) {
  // Local to the call and with a fixed start, so every call yields the same sequence. All later
  // paths depend on it: an added draw, a changed order of draws or a list of another length alters
  // the paths that follow, and rates measured before and after are then taken on different input.
  std::uint64_t zustand = 0x9E3779B97F4A7C15ull;
  // One xorshift step per draw, reduced to 0 to n - 1. Neither the state nor n may be zero.
  auto zufall = [&](std::uint64_t n) {
    zustand ^= zustand << 13;
    zustand ^= zustand >> 7;
    zustand ^= zustand << 17;
    return zustand % n;
  };
  // Returns a reference into the list, which must not be empty and must outlive the use of the
  // result. The lists below live as long as the function runs.
  auto wahl = [&](const std::vector<std::string>& v) -> const std::string& { return v[zufall(v.size())]; };
  // Built by appending: GCC 12 warns falsely (-Wrestrict) about a literal plus a temporary string.
  auto kette = [](std::initializer_list<std::string_view> teile) {
    // The views may point at temporaries such as the result of std::to_string, which live until
    // the end of the calling expression; the text is copied here before that. Callers rely on the
    // braces too: a braced list is evaluated from left to right, which fixes the order of draws
    // made inside it.
    std::string r;
    for (auto t : teile) r.append(t);
    return r;
  };
  // Pads to two digits, so 7 becomes "07". Larger numbers are not cut.
  auto zwei = [](std::uint64_t n) {
    std::string r = n < 10 ? "0" : "";
    r.append(std::to_string(n));
    return r;
  };

  // Some titles contain numbers of their own, such as "1917" or "2001 A Space Odyssey", so a path
  // can hold two candidates for the year.
  const std::vector<std::string> filme{"Heat",
                                       "The Big Lebowski",
                                       "Der Pate",
                                       "Blade Runner",
                                       "2001 A Space Odyssey",
                                       "Spider-Man 2",
                                       "Die fabelhafte Welt der Amélie",
                                       "Léon",
                                       "Das Boot",
                                       "Lola rennt",
                                       "Stalker",
                                       "Solaris",
                                       "Sen to Chihiro no Kamikakushi",
                                       "千と千尋の神隠し",
                                       "Сталкер",
                                       "Брат",
                                       "霸王别姬",
                                       "기생충",
                                       "Ο Θίασος",
                                       "الرسالة",
                                       "Knives Out",
                                       "The Lord of the Rings",
                                       "Crouching Tiger",
                                       "Nachtzug",
                                       "1917",
                                       "Alien",
                                       "Once Upon a Time in the West",
                                       "Pan's Labyrinth",
                                       "Mad Max Fury Road",
                                       "Der Himmel über Berlin"};
  const std::vector<std::string> serien{"Breaking Bad",
                                        "Dark",
                                        "The Wire",
                                        "Babylon Berlin",
                                        "Doctor Who",
                                        "Planet Earth",
                                        "The Office",
                                        "Game of Thrones",
                                        "Stranger Things",
                                        "Haus des Geldes",
                                        "Tatort",
                                        "Шерлок",
                                        "進撃の巨人",
                                        "三体",
                                        "Les Revenants",
                                        "Borgen",
                                        "Mr. Robot",
                                        "Twin Peaks",
                                        "Die Sendung mit der Maus",
                                        "Kommissar Rex"};
  const std::vector<std::string> folgen{"Pilot",    "Der Anfang", "Ghosts",           "The Long Night",
                                        "Rückkehr", "Finale",     "Cat's in the Bag", "Geheimnisse",
                                        "再会",     "Возвращение"};
  const std::vector<std::string> qualitaet{"1080p.BluRay.x264",
                                           "720p.WEB-DL.AAC",
                                           "2160p.UHD.HDR.HEVC",
                                           "DVDRip.XviD",
                                           "1080p.AMZN.WEB-DL.DDP5.1.H.264",
                                           "German.DL.1080p",
                                           "HDTV.x264",
                                           "BDRip",
                                           "REMUX.TrueHD.Atmos",
                                           ""};
  // mkv is listed twice and so takes two of the seven chances.
  const std::vector<std::string> endungen{"mkv", "mkv", "mp4", "avi", "m4v", "wmv", "mpg"};
  const std::vector<std::string> personen{"Lena Vogt", "Jean Luc Godard", "Agnès Varda", "Wim Wenders"};

  // Works on its own copy and replaces only the ASCII space, which leaves multi-byte characters
  // whole. "Mr. Robot" becomes "Mr..Robot", with two dots in a row.
  auto punkte = [](std::string s) {
    for (auto& c : s)
      if (c == ' ') c = '.';
    return s;
  };
  auto unterstriche = [](std::string s) {
    for (auto& c : s)
      if (c == ' ') c = '_';
    return s;
  };
  // One draw chooses the separator for the whole text: dots, underscores or the spaces as they
  // are.
  auto trennung = [&](const std::string& s) {
    switch (zufall(3)) {
      case 0:
        return punkte(s);
      case 1:
        return unterstriche(s);
      default:
        return s;
    }
  };

  std::vector<std::string> r;
  r.reserve(anzahl);
  // Each round adds exactly one path, so the loop ends at the requested number.
  while (r.size() < anzahl) {
    // These values are drawn in every round, even if the chosen form ignores them. A form can
    // therefore start using one of them without shifting the draws of later rounds.
    const std::string& film = wahl(filme);
    const std::string& serie = wahl(serien);
    // Years from 1950 to 2024.
    std::string jahr = std::to_string(1950 + zufall(75));
    std::string q = wahl(qualitaet);
    std::string ext = kette({".", wahl(endungen)});
    // Seasons from 1 to 12 and episodes from 1 to 24, so both one-digit and two-digit numbers
    // occur.
    std::uint64_t s = 1 + zufall(12), e = 1 + zufall(24);
    std::string folge = wahl(folgen);
    // All forms are equally likely. The default branch is the one for 21, so a new case needs a
    // higher bound here as well.
    switch (zufall(22)) {
      case 0:
        r.push_back(kette({"Filme/", film, " (", jahr, ")/", punkte(film), ".", jahr, ".", q, ext}));
        break;
      case 1:
        r.push_back(kette({"Movies/", film, " ", jahr, ext}));
        break;
      case 2:
        // The ending is added after the separators are exchanged; "Heat 1999 BDRip" can become
        // "Heat_1999_BDRip.mkv".
        r.push_back(kette({trennung(kette({film, " ", jahr, " ", q})), ext}));
        break;
      case 3:
        r.push_back(kette({"Filme/", wahl(personen), " - ", jahr, " ", film, ext}));
        break;
      case 4:
        r.push_back(kette({"Filme/", film, " (aka ", wahl(filme), ") ", jahr, ext}));
        break;
      case 5:
        r.push_back(kette({"Filme/", film, " Trilogy/", std::to_string(1 + zufall(3)), " ", film, ext}));
        break;
      case 6:
        r.push_back(kette({"Filme/", zwei(1 + zufall(30)), ". ", film, ext}));
        break;
      case 7:
        // Only the series name changes its separator, while a dot stands before the marker in any
        // case, as in "Breaking_Bad.S02E05".
        r.push_back(kette({"Serien/", serie, "/Staffel ", std::to_string(s), "/", trennung(serie), ".S",
                           zwei(s), "E", zwei(e), ".", q, ext}));
        break;
      case 8:
        // Without leading zeros, as in "Dark s3e7".
        r.push_back(
            kette({"TV/", trennung(kette({serie, " s", std::to_string(s), "e", std::to_string(e)})), ext}));
        break;
      case 9:
        r.push_back(kette({serie, "/", serie, " - ", std::to_string(s), "x", zwei(e), " - ", folge, ext}));
        break;
      case 10:
        // Maps the episode to 1 to 6, so it does not exceed the total: 5 gives 6, and 24 gives 1.
        r.push_back(kette({"Doku/", serie, " ", std::to_string(e % 6 + 1), " of 6", ext}));
        break;
      case 11:
        r.push_back(kette({"Anime/[Group] ", serie, " - EP", zwei(e), " [1080p]", ext}));
        break;
      case 12:
        // The file name gives only the episode number and its title; series and season stand in
        // the folders alone.
        r.push_back(
            kette({"Serien/", serie, "/Season ", std::to_string(s), "/", zwei(e), " - ", folge, ext}));
        break;
      case 13:
        r.push_back(
            kette({"Serien/", serie, "/Staffel ", std::to_string(s), "/Folge ", std::to_string(e), ext}));
        break;
      case 14:
        // The season is a bare number after the series name, as in "Dark 3/E07.mkv", with no word
        // to mark it.
        r.push_back(kette({"Serien/", serie, " ", std::to_string(s), "/E", zwei(e), ext}));
        break;
      case 15:
        // The file itself is just called "video", so everything there is to know stands in the
        // folder name.
        r.push_back(
            kette({"Shows/", trennung(kette({serie, " S", zwei(s), "E", zwei(e), " ", q})), "/video", ext}));
        break;
      case 16:
        r.push_back(
            kette({serie, " (", jahr, ")/Season ", std::to_string(s), "/S", zwei(s), "E", zwei(e), ext}));
        break;
      case 17:
        r.push_back(kette({"Filme/", film, "/Extras/Behind the Scenes", ext}));
        break;
      case 18:
        r.push_back(kette({"Filme/", film, "/", punkte(film), "-sample", ext}));
        break;
      case 19:
        r.push_back(kette({"Filme/", film, " Trailer ", std::to_string(1 + zufall(3)), ext}));
        break;
      case 20:
        // Season and episode run together: season 2, episode 5 gives "205", and season 12, episode
        // 5 gives "1205".
        r.push_back(kette({"Serien/", serie, "/Season ", std::to_string(s), "/", std::to_string(s), zwei(e),
                           " ", folge, ext}));
        break;
      default:
        // The two names are separate draws and can be the same person.
        r.push_back(kette({wahl(personen), "/", film, " - ", wahl(personen), ext}));
        break;
    }
  }
  return r;
}

}  // namespace mavo::bench
