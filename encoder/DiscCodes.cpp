#include "encoder/DiscCodes.h"

#include <cstdint>

namespace zv {

std::size_t DiscCodes::PointsHash::operator()(const DiscPoints& disc) const {
  // FNV-1a over the eight coordinates, which are small.
  std::uint64_t hash = 14695981039346656037ull;
  for (const int value : disc.xy) {
    hash = (hash ^ static_cast<std::uint32_t>(value)) * 1099511628211ull;
  }
  return static_cast<std::size_t>(hash);
}

DiscCodes::DiscCodes(const McuLayout& layout, const JpegTables& tables, std::size_t budgetBytes)
    : layout_(layout), tables_(tables), budgetBytes_(budgetBytes) {}

std::shared_ptr<const DiscMcus> DiscCodes::Find(const DiscPoints& disc) {
  // The entry made last is the base of a new one: the connections draw near the current tick,
  // so it is the position closest to the one wanted, and only what differs is coded again.
  std::shared_ptr<const DiscMcus> base;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto found = entries_.find(disc);
    if (found != entries_.end()) return found->second;
    if (!order_.empty()) base = entries_.at(order_.back());
  }
  // Coded outside the lock: it takes a millisecond or more, and other positions must not wait.
  auto made = std::make_shared<const DiscMcus>(layout_, tables_, disc, base.get());
  const std::lock_guard<std::mutex> guard(lock_);
  const auto [at, inserted] = entries_.emplace(disc, made);
  if (!inserted) return at->second;
  order_.push_back(disc);
  bytes_ += made->Bytes();
  while (bytes_ > budgetBytes_ && order_.size() > 1) {
    const auto oldest = entries_.find(order_.front());
    bytes_ -= oldest->second->Bytes();
    entries_.erase(oldest);
    order_.pop_front();
  }
  return made;
}

std::size_t DiscCodes::Count() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

std::size_t DiscCodes::Bytes() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return bytes_;
}

}  // namespace zv
