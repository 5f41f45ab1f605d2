#include "core/TMemoryStream.h"

#include <atomic>

namespace zv {

std::uint64_t TMemoryStream::NewStamp() {
  // One counter for all streams, so that no two writes anywhere share a stamp; at 64 bits it
  // never wraps. Only uniqueness matters, not the order between threads.
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace zv
