#include "tests/support/RenderedCard.h"

namespace zv::test {

CardPixels RenderCard(const CardScene& scene) {
  CardPixels frame;
  RenderCardScene(scene, frame.Window());
  return frame;
}

CardPixels RenderDisc(const DiscPoints& disc) {
  CardPixels frame;
  RenderBackgroundAndDisc(disc, frame.Window());
  return frame;
}

}  // namespace zv::test
