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
  std::shared_ptr<const DiscMcus::McuCodes> base;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto found = entries_.find(disc);
    if (found != entries_.end()) return found->second;
    base = newestCodes_;
  }
  // Coded outside the lock: it takes up to milliseconds, and other positions must not wait.
  auto codes = std::make_shared<DiscMcus::McuCodes>();
  auto made = std::make_shared<const DiscMcus>(layout_, tables_, disc, base.get(), *codes);
  const std::lock_guard<std::mutex> guard(lock_);
  const auto [at, inserted] = entries_.emplace(disc, made);
  if (!inserted) return at->second;
  newestCodes_ = std::move(codes);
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
  std::size_t newest = 0;
  if (newestCodes_ != nullptr) {
    newest = newestCodes_->codes.capacity() * sizeof(McuCode) +
             newestCodes_->store.WordCount() * sizeof(std::uint64_t);
  }
  return bytes_ + newest;
}

}  // namespace zv
