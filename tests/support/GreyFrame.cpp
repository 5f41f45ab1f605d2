#include "tests/support/GreyFrame.h"

namespace zv::test {

GreyFrame RenderCard(const CardScene& scene) {
  GreyFrame frame;
  RenderCardScene(scene, frame.Window());
  return frame;
}

GreyFrame RenderDisc(const DiscPoints& disc) {
  GreyFrame frame;
  RenderBackgroundAndDisc(disc, frame.Window());
  return frame;
}

}  // namespace zv::test
