#include "testcard/CardGeometry.h"

#include <memory>
#include <mutex>
#include <vector>

#include "core/Error.h"

namespace zv {

CardGeometry::CardGeometry(FrameSize size)
    : places_(CardPlacesFor(size)), disc_(places_), atlas_(places_.fontEmPx) {}

const CardGeometry& CardGeometry::For(FrameSize size) {
  if (!FrameSizeAllowed(size)) {
    throw Exception("no card can be drawn at " + FrameSizeText(size));
  }
  // A process uses one size, or a few in tests: a list searched under a lock is enough, and
  // each caller keeps the reference it gets. The geometries are never destroyed.
  static std::mutex lock;
  static auto* const made = new std::vector<const CardGeometry*>;
  const std::lock_guard<std::mutex> guard(lock);
  for (const CardGeometry* geometry : *made) {
    if (geometry->Size() == size) return *geometry;
  }
  made->push_back(new CardGeometry(size));
  return *made->back();
}

}  // namespace zv
