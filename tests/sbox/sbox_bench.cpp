// Link parsing over realistic links, and building plus serialising a whole
// TUN configuration (no file).
#include <benchmark/benchmark.h>

#include "sbox/builders.hpp"
#include "urlparse/urlparse.hpp"

namespace {

using namespace korvane;

const char* const kLinks[] = {
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@edge.example.net:443?type=ws&security=tls"
    "&path=%2Fws%3Fed%3D2048&host=cdn.example.net&sni=cdn.example.net&fp=chrome#%F0%9F%87%A9%F0%9F%87%AA%"
    "20DE",
    "vless://7d9c2b1a-3e4f-4a5b-9c6d-0e1f2a3b4c5d@203.0.113.10:443?type=tcp&security=reality"
    "&pbk=Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw&sid=6ba85179e30d4fc2&sni=www.microsoft.com"
    "&fp=firefox&flow=xtls-rprx-vision#REALITY | fast 🔥",
    "vless://c0ffee00-1234-4abc-8def-0123456789ab@[2001:db8::10]:2083?type=grpc&security=tls&serviceName=g",
    "vmess://"
    "eyJ2IjoiMiIsInBzIjoiU0ciLCJhZGQiOiJzZy5leGFtcGxlLm5ldCIsInBvcnQiOjQ0MywiaWQiOiIwYTFiMmMzZC00ZTVmLT"
    "RhNmItOGM3ZC05ZTBmMWEyYjNjNGQiLCJuZXQiOiJ3cyIsInBhdGgiOiIvdm13cyIsImhvc3QiOiJmcm9udC5leGFtcGxlLm5ldCIsIn"
    "Rs"
    "cyI6InRscyIsInNuaSI6InNnLmV4YW1wbGUubmV0In0=",
};

// The whole corpus in turn, then each link alone.
void BM_ParseLink(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    auto link = urlparse::ParseLink(kLinks[i++ % std::size(kLinks)]);
    if (!link) state.SkipWithError(link.error().Message().c_str());
    benchmark::DoNotOptimize(link);
  }
}
BENCHMARK(BM_ParseLink);

void BM_ParseOneLink(benchmark::State& state) {
  const char* text = kLinks[state.range(0)];
  for (auto _ : state) {
    auto link = urlparse::ParseLink(text);
    if (!link) state.SkipWithError(link.error().Message().c_str());
    benchmark::DoNotOptimize(link);
  }
}
BENCHMARK(BM_ParseOneLink)->DenseRange(0, std::size(kLinks) - 1);

void BM_BuildAndEncodeTunConfig(benchmark::State& state) {
  const auto link = *urlparse::ParseLink(kLinks[0]);
  sbox::TunOptions tun = sbox::DefaultTunOptions();
  tun.CustomDNS = {"9.9.9.9", "149.112.112.112"};
  tun.IncludeApps = {"firefox", "/usr/bin/telegram-desktop"};
  const sbox::Ports ports{.SOCKS = 20808, .HTTP = 20809, .Stats = 20810, .Secret = std::string(64, 'a')};
  for (auto _ : state) {
    auto config = sbox::BuildForLink(link, ports, tun);
    auto text = sbox::EncodeConfig(*config);
    if (!text) state.SkipWithError(text.error().Message().c_str());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_BuildAndEncodeTunConfig);

// The two halves of the above.
void BM_BuildTunConfig(benchmark::State& state) {
  const auto link = *urlparse::ParseLink(kLinks[0]);
  sbox::TunOptions tun = sbox::DefaultTunOptions();
  tun.CustomDNS = {"9.9.9.9", "149.112.112.112"};
  tun.IncludeApps = {"firefox", "/usr/bin/telegram-desktop"};
  const sbox::Ports ports{.SOCKS = 20808, .HTTP = 20809, .Stats = 20810, .Secret = std::string(64, 'a')};
  for (auto _ : state) {
    auto config = sbox::BuildForLink(link, ports, tun);
    benchmark::DoNotOptimize(config);
  }
}
BENCHMARK(BM_BuildTunConfig);

void BM_EncodeTunConfig(benchmark::State& state) {
  const auto link = *urlparse::ParseLink(kLinks[0]);
  sbox::TunOptions tun = sbox::DefaultTunOptions();
  tun.CustomDNS = {"9.9.9.9", "149.112.112.112"};
  tun.IncludeApps = {"firefox", "/usr/bin/telegram-desktop"};
  const sbox::Ports ports{.SOCKS = 20808, .HTTP = 20809, .Stats = 20810, .Secret = std::string(64, 'a')};
  const auto config = *sbox::BuildForLink(link, ports, tun);
  for (auto _ : state) {
    auto text = sbox::EncodeConfig(config);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_EncodeTunConfig);

}  // namespace

BENCHMARK_MAIN();
