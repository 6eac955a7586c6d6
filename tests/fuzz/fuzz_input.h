// The shape the game-level fuzz targets read their input in: a run of
// packets, each one byte (its low two bits the steps to run after the
// packet, its top bit the second player as sender, or for the game's
// target the unreliable channel), a u16 length and that
// many bytes, as a link would deliver them between fixed steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct Fuzz_Packet {
  int steps_after = 0;
  int from_second = 0;
  std::span<const uint8_t> bytes;
};

inline std::vector<Fuzz_Packet> Split_Fuzz_Input(const uint8_t* data, size_t size) {
  std::vector<Fuzz_Packet> out;
  size_t i = 0;
  while (i + 3 <= size && out.size() < 64) {
    Fuzz_Packet p;
    p.steps_after = data[i] & 3;
    p.from_second = data[i] >> 7;
    size_t n = data[i + 1] | (size_t(data[i + 2]) << 8);
    i += 3;
    if (n > size - i) n = size - i;
    p.bytes = std::span<const uint8_t>(data + i, n);
    i += n;
    out.push_back(p);
  }
  return out;
}

// The bytes of one packet in that shape, for writing seeds.
inline void Append_Fuzz_Packet(std::vector<uint8_t>& out, int steps_after,
                               const std::vector<uint8_t>& bytes, bool from_second = false) {
  out.push_back(static_cast<uint8_t>((steps_after & 3) | (from_second ? 0x80 : 0)));
  out.push_back(static_cast<uint8_t>(bytes.size() & 0xff));
  out.push_back(static_cast<uint8_t>(bytes.size() >> 8));
  out.insert(out.end(), bytes.begin(), bytes.end());
}
