// A scrape of the program's metrics over loopback, read into its samples, and promtool's
// verdict on one.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zv::test {

struct Scrape {
  std::string text;
  // Each sample's value, by its name with its labels as written ("a_total{reason=\"x\"}").
  std::map<std::string, double> samples;

  [[nodiscard]] std::optional<double> Value(const std::string& sample) const;
};

// GET /metrics; nothing unless it was answered 200 with a body.
std::optional<Scrape> ScrapeMetrics(std::uint16_t port);

// Scrapes until `wanted` holds for a scrape, and returns it; nothing after `timeout`.
std::optional<Scrape> WaitForScrape(std::uint16_t port,
                                    const std::function<bool(const Scrape&)>& wanted,
                                    std::chrono::milliseconds timeout);

// promtool check metrics on `text` (given on its input from a file in `directory`): empty when
// it passes, otherwise what it said.
std::string PromtoolCheck(const std::string& text, const std::filesystem::path& directory);

}  // namespace zv::test
