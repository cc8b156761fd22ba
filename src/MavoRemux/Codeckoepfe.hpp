// Stateless readers of the format records of the Windows media world (BITMAPINFOHEADER, WAVEFORMATEX) and of
// MPEG-4 Part 2 start codes. None of them throws: short records give neutral values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Streams.hpp"
#include "MavoRemux/Bytes.hpp"
#include "MavoRemux/Medienbehaelter.hpp"

namespace mavo::remux {

// BITMAPINFOHEADER (40 bytes, then codec extra data) and the fourcc vocabulary.
namespace VFW {
// The compression fourcc at offsets 16..19; nothing when shorter than 20 bytes or not ASCII.
std::optional<std::string> fourcc(std::span<const std::uint8_t> kopf);
// Everything after the 40-byte header.
Bytes zusatz(const Bytes& kopf);
// The fourcc upper-cased, then looked up; `other` outside the table.
model::VideoCodec codec(std::string_view fourcc);
}  // namespace VFW

// WAVEFORMATEX, little-endian.
namespace WAVEFORMATEX {
std::int64_t u16(std::span<const std::uint8_t> r, std::size_t offset);
std::int64_t kennung(std::span<const std::uint8_t> r);
std::int64_t kanaele(std::span<const std::uint8_t> r);
std::int64_t abtastrate(std::span<const std::uint8_t> r);
std::int64_t bytesJeSekunde(std::span<const std::uint8_t> r);
std::int64_t blockgroesse(std::span<const std::uint8_t> r);
std::int64_t bittiefe(std::span<const std::uint8_t> r);
// The extension bytes from offset 18, as many as the size at 16 says; empty when they are not all there.
Bytes zusatz(const Bytes& r);
// The audio track a record describes. The record holds at least 16 bytes (readers skip shorter ones).
Spur spur(std::uint64_t nummer, const Bytes& r, bool standard);
}  // namespace WAVEFORMATEX

// MPEG-4 Part 2 elementary stream start codes.
namespace MPEG4Kopf {
// The configuration headers before the first picture; nothing when the data starts with a picture, does not
// start with a start code, or holds no picture.
std::optional<Bytes> konfiguration(const Bytes& daten);
// Whether a video object layer start code (00 00 01 2x) occurs.
bool hatVOL(std::span<const std::uint8_t> daten);
// The coding type (0 I, 1 P, 2 B, 3 S) of every picture, in order.
std::vector<std::uint8_t> vopArten(std::span<const std::uint8_t> daten);
// Where the second picture begins (its start code), for a unit that holds at least two; headers before the
// first picture do not count.
std::optional<std::size_t> zweitesBild(std::span<const std::uint8_t> daten);
// What the first video object layer header says of B-pictures: true when it declares none (low_delay),
// false when it allows them, nothing when there is no such header or it leaves the question open.
std::optional<bool> ohneBBilder(std::span<const std::uint8_t> daten);
// Whether user data marks the stream as a packed bitstream (a DivX build string ending in "p"), in which a
// P-picture and the B-picture shown before it share one stored unit.
bool gepackt(std::span<const std::uint8_t> daten);
}  // namespace MPEG4Kopf

}  // namespace mavo::remux
