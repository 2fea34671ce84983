// Webhook deliveries to a loopback HTTPS receiver (the tests' Python one, certificate verified
// against its own CA file): deliveries per second over kept-alive connections, and the latency
// of one delivery from building its request to the 2xx answer, p50 and p99. With more threads,
// each keeps its own connection, as the pool's threads do.
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/webhook/webhook_delivery_job.h"
#include "engine/webhook/webhook_presets.h"
#include "tests/engine/webhook/webhook_test_peer.h"

namespace trevalon {
namespace {

testing::WebhookTestPeer& Receiver() {
    static testing::WebhookTestPeer receiver(true, true);
    return receiver;
}

void BM_WebhookDeliveryOverHttps(benchmark::State& state) {
    testing::WebhookTestPeer& receiver = Receiver();
    AlarmMethodSettings settings;
    settings.enable = true;
    settings.ip = receiver.BaseUrl() + "/hook";
    settings.webhook.caFile = receiver.CaFile();
    settings.webhook.body = std::string(WebhookPresetTemplate(WebhookPreset::Slack));
    WebhookFields fields;
    fields.time = "2026-12-10 10:15:02";
    fields.source = "router1";
    fields.facility = "Local Use Zero";
    fields.severity = "Informational";
    fields.message = " link \"ge-0/0/1\" down";
    fields.rule = "1";
    fields.text = "router1 Local Use Zero Informational " + fields.message;
    std::vector<double> latencies;
    std::int64_t failed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        WebhookDeliveryJob item(BuildWebhookRequest(settings, fields));
        item.Execute();
        latencies.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        failed += item.Succeeded() ? 0 : 1;
    }
    state.SetItemsProcessed(state.iterations());
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        // Per thread, averaged over the threads rather than summed.
        state.counters["p50_us"] =
            benchmark::Counter(latencies[latencies.size() / 2], benchmark::Counter::kAvgThreads);
        state.counters["p99_us"] = benchmark::Counter(latencies[latencies.size() * 99 / 100],
                                                      benchmark::Counter::kAvgThreads);
    }
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_WebhookDeliveryOverHttps)->Threads(1)->Threads(4)->UseRealTime()->MinTime(3.0);

}  // namespace
}  // namespace trevalon
