#pragma once

// The Prometheus text exposition format, version 0.0.4: families with their HELP and TYPE lines,
// samples with escaped label values.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trevalon {

inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

using MetricLabels = std::vector<std::pair<std::string_view, std::string>>;

class MetricsText {
  public:
    // Opens a family; `type` is "counter" or "gauge". A counter's name ends in "_total".
    void Family(std::string_view name, std::string_view type, std::string_view help);
    void Sample(std::string_view name, std::uint64_t value, const MetricLabels& labels = {});
    void Sample(std::string_view name, double value, const MetricLabels& labels = {});

    const std::string& Text() const { return text_; }

  private:
    void Name(std::string_view name, const MetricLabels& labels);

    std::string text_;
};

}  // namespace trevalon
