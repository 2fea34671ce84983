// Messages read per second by the syslog reading, one benchmark per header form that senders use.

#include <string_view>

#include <benchmark/benchmark.h>

#include "engine/reception/syslog_reader.h"

namespace trevalon {
namespace {

// Reads the same text with the same sender address once per iteration, so each iteration times one
// ReadSyslogMessage call on one header form and nothing else.
void ReadForm(benchmark::State& state, std::string_view raw) {
    for (auto _ : state) {
        SyslogReading reading = ReadSyslogMessage(raw, "192.0.2.7");
        // DoNotOptimize keeps the compiler from dropping the call, whose result is otherwise
        // unused.
        benchmark::DoNotOptimize(reading);
    }
    // One item per iteration, so the items-per-second counter is the messages read per second.
    state.SetItemsProcessed(state.iterations());
}

// Each capture registers ReadForm under its own name with the literal as raw; a string literal
// lasts for the whole run, so the string_view stays valid.
BENCHMARK_CAPTURE(ReadForm, Strict,
                  "<38>Oct 11 22:14:15 web01 sshd[4721]: Accepted publickey for alice from "
                  "10.1.2.3 port 52144 ssh2: ED25519 SHA256:Vb0Hq7gSxkq");
BENCHMARK_CAPTURE(ReadForm, Rfc3339InBsdLayout,
                  "<190>2026-10-11T22:14:15.123+00:00 edge-fw1 pf[77]: relay 000 block in on em0 "
                  "proto tcp from 198.51.100.9:4431 to 10.0.0.5:22");
BENCHMARK_CAPTURE(ReadForm, YearAndColon,
                  "<166>Oct 11 2026 22:14:15: %ASA-6-302013: Built inbound TCP connection 1 for "
                  "outside:198.51.100.9/4431 to inside:10.0.0.5/22");
BENCHMARK_CAPTURE(ReadForm, CiscoSequenceAndMarker,
                  "<189>123: *Mar  1 00:01:02.345: %SYS-5-CONFIG_I: Configured from console by "
                  "vty0 (10.0.0.9)");
BENCHMARK_CAPTURE(ReadForm, MissingHostName,
                  "<13>Oct 11 22:14:15 su: FAILED SU (to root) alice on pts/0 from 10.1.2.3");
BENCHMARK_CAPTURE(ReadForm, NoHeader,
                  "<189>date=2026-10-11 time=22:14:15 devname=\"FGT60E\" logid=\"0000000013\" "
                  "type=\"traffic\" subtype=\"forward\" srcip=10.0.0.5 dstip=198.51.100.9");
BENCHMARK_CAPTURE(ReadForm, Rfc5424,
                  "<165>1 2026-10-11T22:14:15.003+02:00 mymachine.example.com evntslog 4711 ID47 "
                  "[exampleSDID@32473 iut=\"3\" eventSource=\"Application\" eventID=\"1011\"] "
                  "An application event log entry");

}  // namespace
}  // namespace trevalon
