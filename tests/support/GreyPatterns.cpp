#include "tests/support/GreyPatterns.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zv::test {

namespace {

std::uint8_t Clamp(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Calls draw(x, y) for every pixel and stores what it returns.
template <class Draw>
GreyFrame Drawn(Draw draw) {
  GreyFrame frame;
  for (int y = 0; y < kFrameHeightPx; ++y) {
    for (int x = 0; x < kFrameWidthPx; ++x) frame.At(x, y) = draw(x, y);
  }
  return frame;
}

GreyFrame Flat(Random& random) { return GreyFrame(random.Grey()); }

GreyFrame Noise(Random& random) {
  return Drawn([&](int, int) { return random.Grey(); });
}

// A mid grey with a few pixels one to three levels off: small coefficients far apart.
GreyFrame FaintSpeckles(Random& random) {
  const std::uint8_t base = random.Grey();
  const int density = random.Between(1, 64);
  return Drawn([&](int, int) {
    if (random.Below(density) != 0) return base;
    return Clamp(base + random.Between(-3, 3));
  });
}

GreyFrame Gradient(Random& random) {
  const double start = random.Between(-255, 510);
  const double dx = random.Between(-200, 200) / 100.0;
  const double dy = random.Between(-200, 200) / 100.0;
  return Drawn([&](int x, int y) { return Clamp(start + dx * x + dy * y); });
}

// In every MCU a step between two levels, vertical, horizontal or diagonal, at any offset.
GreyFrame SharpEdges(Random& random) {
  GreyFrame frame;
  for (int index = 0; index < kMcuCount; ++index) {
    const int left = (index % kMcuColumns) * kMcuPx;
    const int top = (index / kMcuColumns) * kMcuPx;
    const std::uint8_t before = random.ExtremeOrGrey();
    const std::uint8_t after = random.ExtremeOrGrey();
    const int kind = random.Below(3);
    const int offset = random.Below(kMcuPx);
    for (int y = 0; y < kMcuPx; ++y) {
      for (int x = 0; x < kMcuPx; ++x) {
        const int along = kind == 0 ? x : kind == 1 ? y : (x + y) / 2;
        frame.At(left + x, top + y) = along < offset ? before : after;
      }
    }
  }
  return frame;
}

// Discs and lines whose edges are covered partly, as a renderer smooths them: sixteen samples
// per pixel.
GreyFrame AntiAliased(Random& random) {
  GreyFrame frame(random.Grey());
  const int shapes = random.Between(4, 24);
  for (int shape = 0; shape < shapes; ++shape) {
    const double cx = random.Between(0, kFrameWidthPx * 4) / 4.0;
    const double cy = random.Between(0, kFrameHeightPx * 4) / 4.0;
    const double radius = random.Between(4, 800) / 8.0;
    const double width = random.Between(4, 40) / 8.0;  // lines only
    const double angle = random.Between(0, 359) * std::numbers::pi / 180.0;
    const bool disc = random.Below(2) == 0;
    const std::uint8_t ink = random.ExtremeOrGrey();
    const int x0 = std::max(0, static_cast<int>(cx - radius) - 1);
    const int x1 = std::min(kFrameWidthPx - 1, static_cast<int>(cx + radius) + 1);
    const int y0 = std::max(0, static_cast<int>(cy - radius) - 1);
    const int y1 = std::min(kFrameHeightPx - 1, static_cast<int>(cy + radius) + 1);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        int covered = 0;
        for (int sample = 0; sample < 16; ++sample) {
          const double px = x + (sample % 4 + 0.5) / 4.0 - cx;
          const double py = y + (sample / 4 + 0.5) / 4.0 - cy;
          const bool inside =
              disc ? px * px + py * py <= radius * radius
                   : std::abs(px * std::sin(angle) - py * std::cos(angle)) <= width / 2 &&
                         px * px + py * py <= radius * radius;
          covered += inside ? 1 : 0;
        }
        const double mix = covered / 16.0;
        frame.At(x, y) = Clamp(frame.At(x, y) * (1 - mix) + ink * mix);
      }
    }
  }
  return frame;
}

// Black and white cells of one to eight pixels, at any phase: the largest AC coefficients.
GreyFrame Checkerboard(Random& random) {
  const int cell = random.Between(1, 8);
  const int phaseX = random.Below(16);
  const int phaseY = random.Below(16);
  const std::uint8_t dark = random.Below(2) == 0 ? 0 : random.Grey();
  const std::uint8_t light = random.Below(2) == 0 ? 255 : random.Grey();
  return Drawn([&](int x, int y) {
    return ((x + phaseX) / cell + (y + phaseY) / cell) % 2 == 0 ? dark : light;
  });
}

GreyFrame Stripes(Random& random) {
  const int period = random.Between(2, 16);
  const int phase = random.Below(period);
  const bool vertical = random.Below(2) == 0;
  return Drawn([&](int x, int y) {
    const int along = (vertical ? x : y) + phase;
    return along % period < period / 2 ? std::uint8_t{0} : std::uint8_t{255};
  });
}

// Every 8 x 8 block flat, most of them black or white: DC differences of every size, up to
// the largest, between blocks of an MCU and from one MCU to the next.
GreyFrame DcJumps(Random& random) {
  GreyFrame frame;
  for (int top = 0; top < kFrameHeightPx; top += 8) {
    for (int left = 0; left < kFrameWidthPx; left += 8) {
      const std::uint8_t level = random.ExtremeOrGrey();
      for (int y = top; y < top + 8; ++y) {
        for (int x = left; x < left + 8; ++x) frame.At(x, y) = level;
      }
    }
  }
  return frame;
}

// Blocks that are one or two cosine patterns of the transform, often of high frequency: a few
// coefficients far into the coding order, with long runs of zeros before them, and often the
// last coefficient of a block.
GreyFrame SparseFrequencies(Random& random) {
  GreyFrame frame;
  for (int top = 0; top < kFrameHeightPx; top += 8) {
    for (int left = 0; left < kFrameWidthPx; left += 8) {
      const double base = random.Between(64, 192);
      const int terms = random.Between(1, 2);
      int u[2] = {};
      int v[2] = {};
      double amplitude[2] = {};
      for (int term = 0; term < terms; ++term) {
        u[term] = random.Below(2) == 0 ? 7 : random.Below(8);
        v[term] = random.Below(2) == 0 ? 7 : random.Below(8);
        amplitude[term] = random.Between(-60, 60);
      }
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          double value = base;
          for (int term = 0; term < terms; ++term) {
            value += amplitude[term] * std::cos((2 * x + 1) * u[term] * std::numbers::pi / 16) *
                     std::cos((2 * y + 1) * v[term] * std::numbers::pi / 16);
          }
          frame.At(left + x, top + y) = Clamp(value);
        }
      }
    }
  }
  return frame;
}

}  // namespace

const std::vector<Pattern>& Patterns() {
  static const std::vector<Pattern> patterns = {
      {"flat", Flat, false},
      {"noise", Noise, false},
      {"faint speckles", FaintSpeckles, false},
      {"gradient", Gradient, false},
      {"sharp edges", SharpEdges, false},
      {"anti-aliased shapes", AntiAliased, false},
      {"checkerboard", Checkerboard, true},
      {"stripes", Stripes, true},
      {"DC jumps", DcJumps, true},
      {"sparse frequencies", SparseFrequencies, true},
  };
  return patterns;
}

}  // namespace zv::test
