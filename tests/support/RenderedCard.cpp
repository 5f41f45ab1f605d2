/*
 * Renders a card, or the background with a disc, into a new zeroed CardPixels through its
 * full-frame window.
 */
#include "tests/support/RenderedCard.h"

#include "testcard/CardGeometry.h"

namespace zv::test {

CardPixels RenderCard(const CardScene& scene) {
  CardPixels frame;
  RenderCardScene(scene, frame.Window());
  return frame;
}

CardPixels RenderDisc(const DiscPoints& disc) {
  CardPixels frame;
  RenderBackgroundAndDisc(CardGeometry::Default(), disc, frame.Window());
  return frame;
}

}  // namespace zv::test
