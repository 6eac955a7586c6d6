// The wire's costs per message, to size the server's budget for them:
//   Decode_*: bytes to a message, with the table's checks (what each side
//             does for every packet it receives);
//   Encode_*: a message to bytes;
// on a client's move ("m"), a tick's positions for 2,000 units and a full
// start-data message of 1,024 detailed records ("i").
#include <benchmark/benchmark.h>

#include "net/codec.h"
#include "net/protocol.h"

namespace {

Message Move() { return Message("m", 45.f); }

Message Positions() {
  Message m("");
  for (uint32_t id = 1; id <= 2000; ++id) {
    m.values.emplace_back(id);
    m.values.emplace_back(0.5f * id);
    m.values.emplace_back(142.f);
  }
  return m;
}

Message Records() {
  Message m("i");
  const auto& entry = *net::Entries("i", net::Direction::To_Client)[0];
  for (uint32_t r = 0; r < 1024; ++r)
    for (const net::Field& f : entry.group) {
      switch (f.wire) {
        case net::Wire::Int:
          m.values.emplace_back(int32_t{10});
          break;
        case net::Wire::UInt:
          m.values.emplace_back(r + 1);
          break;
        case net::Wire::Float:
          m.values.emplace_back(1.5f);
          break;
        case net::Wire::String:
          m.values.emplace_back(std::string(r % 8 ? "" : "Вася"));
          break;
        case net::Wire::Bool:
          m.values.emplace_back(true);
          break;
        default:
          m.values.emplace_back(int64_t{0});
          break;
      }
    }
  return m;
}

void Decode(benchmark::State& state, const Message& m, net::Direction d) {
  std::vector<uint8_t> bytes;
  net::Encode(m, &bytes, nullptr);
  Message out;
  for (auto _ : state) {
    std::string why;
    bool ok = net::Decode(bytes, d, &out, &why) && net::Validate(out, d, &why);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Encode(benchmark::State& state, const Message& m) {
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    bytes.clear();
    benchmark::DoNotOptimize(net::Encode(m, &bytes, nullptr));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Decode_Move(benchmark::State& s) { Decode(s, Move(), net::Direction::To_Server); }
void Decode_Positions(benchmark::State& s) { Decode(s, Positions(), net::Direction::To_Client); }
void Decode_Records(benchmark::State& s) { Decode(s, Records(), net::Direction::To_Client); }
void Encode_Move(benchmark::State& s) { Encode(s, Move()); }
void Encode_Positions(benchmark::State& s) { Encode(s, Positions()); }
void Encode_Records(benchmark::State& s) { Encode(s, Records()); }

BENCHMARK(Decode_Move);
BENCHMARK(Decode_Positions);
BENCHMARK(Decode_Records);
BENCHMARK(Encode_Move);
BENCHMARK(Encode_Positions);
BENCHMARK(Encode_Records);

}  // namespace

BENCHMARK_MAIN();
