#include "tests/system/interop/CardCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "core/Constants.h"
#include "testcard/DrawTestCard.h"
#include "testcard/TBitmap.h"

namespace zv::test {

namespace {

constexpr double kDiscCentreX = 320.0;
constexpr double kDiscCentreY = 200.0;
constexpr double kDiscRadius = 150.0;

// A half-open box of pixels: left <= x < right, top <= y < bottom.
struct Box {
  int left;
  int top;
  int right;
  int bottom;
  [[nodiscard]] bool Contains(int x, int y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
};

// The text cells with some room for blur. The ground check leaves them out and the text
// checks look inside them. The rate's cell is right-aligned and its width follows the rate, so
// the whole bottom of the lower black quadrant is set aside for it.
constexpr Box kNumberCell{6, 346, 260, 400};
constexpr Box kClockCell{380, 6, 634, 60};
constexpr Box kRateCell{320, 346, 640, 400};
// Where the glyphs themselves lie: the cells' font is 46 pixels high from its top.
constexpr Box kNumberInk{10, 350, 250, 396};
constexpr Box kClockInk{380, 10, 634, 56};
constexpr Box kRateInk{380, 350, 640, 396};

enum class Tone { Dark, Light, Between };

int Luma(Color c) { return (299 * c.r + 587 * c.g + 114 * c.b) / 1000; }

// Compression leaves black and white a little off their ideal values, and edges blurred; the
// thresholds sit well inside the gap between them.
Tone ToneOf(Color c) {
  const int luma = Luma(c);
  if (luma < 64) return Tone::Dark;
  if (luma > 192) return Tone::Light;
  return Tone::Between;
}

// The card has no colour: red, green and blue stay together unless the client mixed up the
// chroma.
bool IsNeutral(Color c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 32; }

const char* ToneName(Tone tone) {
  switch (tone) {
    case Tone::Dark:
      return "dark";
    case Tone::Light:
      return "light";
    case Tone::Between:
      break;
  }
  return "grey";
}

std::string Describe(Color c) {
  return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Collects what is wrong, with the first few examples of each kind.
class Findings {
 public:
  void Add(const std::string& what) {
    ++count_;
    if (count_ <= kListed) text_ << "\n  " << what;
  }
  [[nodiscard]] bool Empty() const { return count_ == 0; }
  [[nodiscard]] ::testing::AssertionResult Result() const {
    if (count_ == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << count_ << " difference(s) from the test card:" << text_.str();
  }

 private:
  static constexpr int kListed = 12;
  int count_ = 0;
  std::ostringstream text_;
};

// The pixel at `radius` from the disc's centre in the direction `degrees`, counted
// anticlockwise from the right as on a clock face seen on the screen.
Color AtPolar(const DecodedImage& frame, double radius, double degrees) {
  const double radians = degrees * std::numbers::pi / 180.0;
  const int x = static_cast<int>(std::floor(kDiscCentreX + radius * std::cos(radians)));
  const int y = static_cast<int>(std::floor(kDiscCentreY - radius * std::sin(radians)));
  return frame.At(std::clamp(x, 0, frame.width - 1), std::clamp(y, 0, frame.height - 1));
}

// With its quarters' first edge at `phase` degrees, the disc is black from there for a quarter
// turn, white for the next, and so on.
bool DarkAt(double degrees, double phase) {
  return std::fmod(degrees - phase + 720.0, 180.0) < 90.0;
}

// Every pixel outside the disc and the text cells: black top-left and bottom-right, white
// elsewhere. The quadrants meet between columns 319 and 320 and between rows 199 and 200, on the
// compressor's block boundaries, so their edges stay sharp and only the pixels next to them are
// left out; a picture moved by a pixel or two fails.
void CheckGround(const DecodedImage& frame, Findings& findings) {
  constexpr double kClearOfDisc = kDiscRadius + 4.0;
  constexpr double kClearOfEdge = 1.0;
  for (int y = 0; y < frame.height; ++y) {
    const double dy = y + 0.5 - kDiscCentreY;
    if (std::abs(dy) < kClearOfEdge) continue;
    // Row by row through the buffer: this runs on every pixel of every frame.
    const std::uint8_t* row = &frame.rgb[static_cast<std::size_t>(y) * frame.width * 3];
    for (int x = 0; x < frame.width; ++x) {
      const double dx = x + 0.5 - kDiscCentreX;
      if (std::abs(dx) < kClearOfEdge || dx * dx + dy * dy < kClearOfDisc * kClearOfDisc) continue;
      if (kNumberCell.Contains(x, y) || kClockCell.Contains(x, y) || kRateCell.Contains(x, y)) {
        continue;
      }
      const Tone expected = (dx < 0) == (dy < 0) ? Tone::Dark : Tone::Light;
      const Color c{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
      if (ToneOf(c) != expected || !IsNeutral(c)) {
        findings.Add("ground at (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                     Describe(c) + ", not " + ToneName(expected));
      }
    }
  }
}

// The quarters: finds the angle the disc has turned to from one ring of samples, then checks
// rings from near the centre to near the rim against it, away from the quarters' edges.
void CheckDiscQuarters(const DecodedImage& frame, Findings& findings) {
  constexpr double kFitRadius = 90.0;
  int bestPhase = 0;
  int bestMatches = -1;
  std::array<Tone, 360> fitRing{};
  for (int degrees = 0; degrees < 360; ++degrees) {
    fitRing[degrees] = ToneOf(AtPolar(frame, kFitRadius, degrees));
  }
  for (int phase = 0; phase < 180; ++phase) {
    int matches = 0;
    for (int degrees = 0; degrees < 360; ++degrees) {
      const Tone expected = DarkAt(degrees, phase) ? Tone::Dark : Tone::Light;
      matches += fitRing[degrees] == expected;
    }
    if (matches > bestMatches) {
      bestMatches = matches;
      bestPhase = phase;
    }
  }

  constexpr std::array<double, 5> kRadii{30.0, 60.0, 90.0, 120.0, 140.0};
  // Blur and the outlines drawn along the edges reach a few pixels, and the fitted angle is
  // within half a degree.
  constexpr double kEdgeClearancePx = 4.0;
  for (const double radius : kRadii) {
    const double clearance = 1.0 + kEdgeClearancePx / radius * 180.0 / std::numbers::pi;
    for (int degrees = 0; degrees < 360; ++degrees) {
      const double fromEdge = std::fmod(degrees - bestPhase + 720.0, 90.0);
      if (std::min(fromEdge, 90.0 - fromEdge) < clearance) continue;
      const Tone expected = DarkAt(degrees, bestPhase) ? Tone::Dark : Tone::Light;
      const Color c = AtPolar(frame, radius, degrees);
      if (ToneOf(c) != expected || !IsNeutral(c)) {
        findings.Add("disc at radius " + std::to_string(static_cast<int>(radius)) + ", " +
                     std::to_string(degrees) + " degrees is " + Describe(c) + ", not " +
                     ToneName(expected) + " (quarters fitted at " + std::to_string(bestPhase) +
                     " degrees)");
      }
    }
  }
}

// The rim: crossing it, one meets a change from the quarter to the ground or, where both have
// the same colour, the quarter's outline in the other colour. Either way, dark and light both
// appear. The outline is one pixel wide and not smoothed, so its pixels touch only at their
// corners on the diagonals, where a ray can slip between them: each step along the ray looks at
// the pixels around it too.
void CheckDiscRim(const DecodedImage& frame, Findings& findings) {
  constexpr int kMinContrast = 128;
  for (int degrees = 0; degrees < 360; ++degrees) {
    const double radians = degrees * std::numbers::pi / 180.0;
    int darkest = 255;
    int lightest = 0;
    for (double radius = kDiscRadius - 5.0; radius <= kDiscRadius + 5.0; radius += 0.5) {
      const int x = static_cast<int>(std::floor(kDiscCentreX + radius * std::cos(radians)));
      const int y = static_cast<int>(std::floor(kDiscCentreY - radius * std::sin(radians)));
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int luma = Luma(frame.At(std::clamp(x + dx, 0, frame.width - 1),
                                         std::clamp(y + dy, 0, frame.height - 1)));
          darkest = std::min(darkest, luma);
          lightest = std::max(lightest, luma);
        }
      }
    }
    if (lightest - darkest < kMinContrast) {
      findings.Add("no rim at " + std::to_string(degrees) + " degrees: luma " +
                   std::to_string(darkest) + " to " + std::to_string(lightest));
    }
  }
}

struct Ink {
  int pixels = 0;      // of the ink's tone
  int background = 0;  // of the opposite tone
  int leftmost = 0;    // columns of the ink, valid when pixels > 0
  int rightmost = 0;
};

Ink FindInk(const DecodedImage& frame, Box box, Tone ink) {
  Ink found;
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      const Tone tone = ToneOf(frame.At(x, y));
      if (tone == Tone::Between) continue;
      if (tone != ink) {
        ++found.background;
        continue;
      }
      found.leftmost = found.pixels == 0 ? x : std::min(found.leftmost, x);
      found.rightmost = found.pixels == 0 ? x : std::max(found.rightmost, x);
      ++found.pixels;
    }
  }
  return found;
}

// A text's ink: enough of it, on more background than ink, starting or ending where the text is
// anchored.
void CheckText(const DecodedImage& frame, const std::string& name, Box box, Tone ink,
               std::optional<std::pair<int, int>> leftmostRange,
               std::optional<std::pair<int, int>> rightmostRange, Findings& findings) {
  // Even a lone "1" at this size has some hundred pixels of ink.
  constexpr int kMinInk = 40;
  const Ink found = FindInk(frame, box, ink);
  if (found.pixels < kMinInk || found.background <= found.pixels) {
    findings.Add(name + ": " + std::to_string(found.pixels) + " pixels of " + ToneName(ink) +
                 " ink on " + std::to_string(found.background) + " of background");
    return;
  }
  if (leftmostRange &&
      (found.leftmost < leftmostRange->first || found.leftmost > leftmostRange->second)) {
    findings.Add(name + " starts at x = " + std::to_string(found.leftmost));
  }
  if (rightmostRange &&
      (found.rightmost < rightmostRange->first || found.rightmost > rightmostRange->second)) {
    findings.Add(name + " ends at x = " + std::to_string(found.rightmost));
  }
}

}  // namespace

::testing::AssertionResult ShowsTestCard(const DecodedImage& frame) {
  if (!frame.ok) return ::testing::AssertionFailure() << "no picture: " << frame.error;
  if (frame.width != kFrameWidthPx || frame.height != kFrameHeightPx) {
    return ::testing::AssertionFailure()
           << "the picture is " << frame.width << " x " << frame.height << ", not " << kFrameWidthPx
           << " x " << kFrameHeightPx;
  }
  if (frame.rgb.size() != static_cast<std::size_t>(frame.width) * frame.height * 3) {
    return ::testing::AssertionFailure() << "the picture holds " << frame.rgb.size() << " bytes";
  }
  Findings findings;
  CheckGround(frame, findings);
  CheckDiscQuarters(frame, findings);
  CheckDiscRim(frame, findings);
  // Every digit's left side bearing is under 5 pixels, and so is the right one of "s"; that of
  // "1", the widest, is under 8.
  CheckText(frame, "frame number", kNumberInk, Tone::Dark, std::pair{10, 20}, std::nullopt,
            findings);
  CheckText(frame, "clock", kClockInk, Tone::Dark, std::nullopt, std::pair{615, 631}, findings);
  CheckText(frame, "rate", kRateInk, Tone::Light, std::nullopt, std::pair{630, 639}, findings);
  return findings.Result();
}

DecodedImage DrawnCard(std::int32_t frameNumber) {
  TBitmap bitmap(kFrameWidthPx, kFrameHeightPx);
  bitmap.Canvas().SetFont(kCardFontFamily, kCardFontEmPx);
  DrawTestCard(bitmap, 0, frameNumber, 0);
  DecodedImage card;
  card.ok = true;
  card.width = kFrameWidthPx;
  card.height = kFrameHeightPx;
  card.rgb.resize(static_cast<std::size_t>(kFrameWidthPx) * kFrameHeightPx * 3);
  std::uint8_t* out = card.rgb.data();
  for (int y = 0; y < kFrameHeightPx; ++y) {
    // The bitmap's pixels are blue, green, red, unused.
    const std::uint8_t* row = bitmap.Pixels() + static_cast<std::size_t>(y) * bitmap.Stride();
    for (int x = 0; x < kFrameWidthPx; ++x, out += 3) {
      out[0] = row[x * 4 + 2];
      out[1] = row[x * 4 + 1];
      out[2] = row[x * 4];
    }
  }
  return card;
}

int NumberCellMismatches(const DecodedImage& frame, const DecodedImage& reference,
                         int referenceRowsDown) {
  int mismatches = 0;
  for (int y = kNumberInk.top; y < kNumberInk.bottom; ++y) {
    const int referenceY = std::clamp(y + referenceRowsDown, 0, reference.height - 1);
    for (int x = kNumberInk.left; x < kNumberInk.right; ++x) {
      const bool inkThere = Luma(reference.At(x, referenceY)) < 128;
      const bool inkHere = Luma(frame.At(x, y)) < 128;
      mismatches += inkThere != inkHere;
    }
  }
  return mismatches;
}

namespace {

// Compression moves a few pixels of the glyphs' edges across the middle grey.
constexpr int kAllowedMismatches = 40;

bool IsFullFrame(const DecodedImage& frame) {
  return frame.ok && frame.width == kFrameWidthPx && frame.height == kFrameHeightPx;
}

::testing::AssertionResult NotAFullFrame(const DecodedImage& frame) {
  return ::testing::AssertionFailure()
         << "not a " << kFrameWidthPx << " x " << kFrameHeightPx << " picture: " << frame.error;
}

}  // namespace

::testing::AssertionResult ShowsFrameNumber(const DecodedImage& frame, std::int32_t frameNumber) {
  if (!IsFullFrame(frame)) return NotAFullFrame(frame);
  const int mismatches = NumberCellMismatches(frame, DrawnCard(frameNumber));
  if (mismatches <= kAllowedMismatches) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << mismatches << " pixels of the frame number's cell differ from frame " << frameNumber
         << " as drawn";
}

::testing::AssertionResult ShowsSameNumberAs(const DecodedImage& frame,
                                             const DecodedImage& reference) {
  if (!IsFullFrame(frame)) return NotAFullFrame(frame);
  if (!IsFullFrame(reference)) return NotAFullFrame(reference) << " (the reference)";
  const int mismatches = NumberCellMismatches(frame, reference);
  if (mismatches <= kAllowedMismatches) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << mismatches << " pixels of the frame number's cell differ from the reference";
}

::testing::AssertionResult ShowsNumberedCards(RawVideoFile& frames, std::size_t count,
                                              const FrameNumberCheck& showsNumber) {
  if (!frames.Opened()) return ::testing::AssertionFailure() << "no output file";
  if (!frames.EndsOnAFrame()) return ::testing::AssertionFailure() << "a frame is cut short";
  if (frames.FrameCount() != count) {
    return ::testing::AssertionFailure() << frames.FrameCount() << " frames, not " << count;
  }
  for (std::size_t index = 0; index < count; ++index) {
    const DecodedImage frame = frames.Frame(index);
    const auto number = static_cast<std::int32_t>(index + 1);
    if (const auto card = ShowsTestCard(frame); !card) {
      return ::testing::AssertionFailure() << "frame " << number << ": " << card.message();
    }
    if (const auto shown = showsNumber(frame, number); !shown) {
      return ::testing::AssertionFailure() << "frame " << number << ": " << shown.message();
    }
    if (index == 1 && showsNumber(frame, number - 1)) {
      return ::testing::AssertionFailure() << "frames 1 and 2 cannot be told apart";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zv::test
