#include "tests/system/interop/CardCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Constants.h"
#include "testcard/CardPlaces.h"
#include "testcard/DrawTestCard.h"
#include "testcard/TBitmap.h"
#include "tests/system/interop/CardRegions.h"

namespace zv::test {

namespace {

// The disc's radius on the 640 x 400 card, for which the rings the quarters are checked on were
// chosen; other sizes scale them with the disc.
constexpr double kDesignDiscRadiusPx = kDiscRadiusPx;

// Below this em, the glyphs' strokes are two pixels wide or thinner: anti-aliasing and
// compression leave few of their pixels at the ink's full tone. Every pixel off the background's
// tone then counts as ink, an anchored end may lie a pixel further out, blurred, and numbers are
// compared by their grey levels rather than by which side of the middle grey each pixel is on.
constexpr int kThinStrokesBelowEmPx = 24;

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

std::string SizeText(FrameSize size) {
  return std::to_string(size.widthPx) + " x " + std::to_string(size.heightPx);
}

bool Contains(const PixelBox& box, int x, int y) {
  return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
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
Color AtPolar(const DecodedImage& frame, const CardRegions& card, double radius, double degrees) {
  const double radians = degrees * std::numbers::pi / 180.0;
  const int x = static_cast<int>(std::floor(card.discCentreX + radius * std::cos(radians)));
  const int y = static_cast<int>(std::floor(card.discCentreY - radius * std::sin(radians)));
  return frame.At(std::clamp(x, 0, frame.width - 1), std::clamp(y, 0, frame.height - 1));
}

// With its quarters' first edge at `phase` degrees, the disc is black from there for a quarter
// turn, white for the next, and so on.
bool DarkAt(double degrees, double phase) {
  return std::fmod(degrees - phase + 720.0, 180.0) < 90.0;
}

// Every pixel outside the disc and the text cells: black top-left and bottom-right, white
// elsewhere. Blur reaches only the pixels next to the quadrants' edges, which are left out, so a
// picture moved by a pixel or two fails. At 640 x 400 the edges lie on the compressor's block
// boundaries; where they cut through blocks, at other sizes, the step still stays this sharp at
// the qualities the stream is read at.
void CheckGround(const DecodedImage& frame, const CardRegions& card, Findings& findings) {
  const double clearOfDisc = card.discRadiusPx + 4.0;
  constexpr double kClearOfEdge = 1.0;
  for (int y = 0; y < frame.height; ++y) {
    const double fromSplitY = y + 0.5 - card.splitY;
    if (std::abs(fromSplitY) < kClearOfEdge) continue;
    const double dy = y + 0.5 - card.discCentreY;
    // Row by row through the buffer: this runs on every pixel of every frame.
    const std::uint8_t* row = &frame.rgb[static_cast<std::size_t>(y) * frame.width * 3];
    for (int x = 0; x < frame.width; ++x) {
      const double fromSplitX = x + 0.5 - card.splitX;
      if (std::abs(fromSplitX) < kClearOfEdge) continue;
      const double dx = x + 0.5 - card.discCentreX;
      if (dx * dx + dy * dy < clearOfDisc * clearOfDisc) continue;
      if (Contains(card.numberCell, x, y) || Contains(card.clockCell, x, y) ||
          Contains(card.rateCell, x, y)) {
        continue;
      }
      const Tone expected = (fromSplitX < 0) == (fromSplitY < 0) ? Tone::Dark : Tone::Light;
      const Color c{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
      if (ToneOf(c) != expected || !IsNeutral(c)) {
        findings.Add("ground at (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                     Describe(c) + ", not " + ToneName(expected));
      }
    }
  }
}

// The quarters: finds the angle the disc has turned to from one ring of samples, then checks
// rings from near the centre to near the rim against it, away from the quarters' edges. The
// rings are those of the 640 x 400 card's disc, scaled with it.
void CheckDiscQuarters(const DecodedImage& frame, const CardRegions& card, Findings& findings) {
  const double scale = card.discRadiusPx / kDesignDiscRadiusPx;
  const double fitRadius = 90.0 * scale;
  int bestPhase = 0;
  int bestMatches = -1;
  std::array<Tone, 360> fitRing{};
  for (int degrees = 0; degrees < 360; ++degrees) {
    fitRing[degrees] = ToneOf(AtPolar(frame, card, fitRadius, degrees));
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

  constexpr std::array<double, 5> kDesignRadii{30.0, 60.0, 90.0, 120.0, 140.0};
  // Blur and the outlines drawn along the edges reach a few pixels, and the fitted angle is
  // within half a degree. On a small disc the inner rings lie so near the edges that little or
  // nothing of them is checked.
  constexpr double kEdgeClearancePx = 4.0;
  // On a small disc the outer ring would reach the rim's outline.
  const double outermost = card.discRadiusPx - kEdgeClearancePx;
  for (const double designRadius : kDesignRadii) {
    const double radius = designRadius * scale;
    if (radius > outermost) continue;
    const double clearance = 1.0 + kEdgeClearancePx / radius * 180.0 / std::numbers::pi;
    for (int degrees = 0; degrees < 360; ++degrees) {
      const double fromEdge = std::fmod(degrees - bestPhase + 720.0, 90.0);
      if (std::min(fromEdge, 90.0 - fromEdge) < clearance) continue;
      const Tone expected = DarkAt(degrees, bestPhase) ? Tone::Dark : Tone::Light;
      const Color c = AtPolar(frame, card, radius, degrees);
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
// appear. The outline is one pixel wide at every size and not smoothed, so its pixels touch only
// at their corners on the diagonals, where a ray can slip between them: each step along the ray
// looks at the pixels around it too.
void CheckDiscRim(const DecodedImage& frame, const CardRegions& card, Findings& findings) {
  constexpr int kMinContrast = 128;
  for (int degrees = 0; degrees < 360; ++degrees) {
    const double radians = degrees * std::numbers::pi / 180.0;
    int darkest = 255;
    int lightest = 0;
    for (double radius = card.discRadiusPx - 5.0; radius <= card.discRadiusPx + 5.0;
         radius += 0.5) {
      const int x = static_cast<int>(std::floor(card.discCentreX + radius * std::cos(radians)));
      const int y = static_cast<int>(std::floor(card.discCentreY - radius * std::sin(radians)));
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

bool HasThinStrokes(int fontEmPx) { return fontEmPx < kThinStrokesBelowEmPx; }

struct Ink {
  int pixels = 0;      // of the ink's tone
  int background = 0;  // of the opposite tone
  int leftmost = 0;    // columns of the ink, valid when pixels > 0
  int rightmost = 0;
};

// The ink of a text in `box`: pixels of the ink's tone, or with thin strokes every pixel off the
// background's tone.
Ink FindInk(const DecodedImage& frame, const PixelBox& box, Tone ink, bool thinStrokes) {
  const Tone background = ink == Tone::Dark ? Tone::Light : Tone::Dark;
  Ink found;
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      const Tone tone = ToneOf(frame.At(x, y));
      if (tone == background) {
        ++found.background;
        continue;
      }
      if (tone != ink && !thinStrokes) continue;
      found.leftmost = found.pixels == 0 ? x : std::min(found.leftmost, x);
      found.rightmost = found.pixels == 0 ? x : std::max(found.rightmost, x);
      ++found.pixels;
    }
  }
  return found;
}

// A text's ink: enough of it, on more background than ink, starting or ending where the text is
// anchored.
void CheckText(const DecodedImage& frame, const CardRegions& card, const std::string& name,
               const PixelBox& box, Tone ink, std::optional<std::pair<int, int>> leftmostRange,
               std::optional<std::pair<int, int>> rightmostRange, Findings& findings) {
  // Even a lone "1" of the 640 x 400 card's 40-pixel font has some hundred pixels of ink; the
  // least asked for goes with the glyphs' area.
  constexpr int kDesignMinInk = 40;
  constexpr int kDesignEmPx = static_cast<int>(kCardFontEmPx);
  // A "1" of the smallest card's 4-pixel font has three.
  constexpr int kLeastMinInk = 2;
  const int minInk = std::max(
      kLeastMinInk, kDesignMinInk * card.fontEmPx * card.fontEmPx / (kDesignEmPx * kDesignEmPx));
  const bool thinStrokes = HasThinStrokes(card.fontEmPx);
  const int blurPx = thinStrokes ? 1 : 0;
  const Ink found = FindInk(frame, box, ink, thinStrokes);
  if (found.pixels < minInk || found.background <= found.pixels) {
    findings.Add(name + ": " + std::to_string(found.pixels) + " pixels of " + ToneName(ink) +
                 " ink on " + std::to_string(found.background) + " of background");
    return;
  }
  if (leftmostRange &&
      (found.leftmost < leftmostRange->first - blurPx || found.leftmost > leftmostRange->second)) {
    findings.Add(name + " starts at x = " + std::to_string(found.leftmost));
  }
  if (rightmostRange && (found.rightmost < rightmostRange->first ||
                         found.rightmost > rightmostRange->second + blurPx)) {
    findings.Add(name + " ends at x = " + std::to_string(found.rightmost));
  }
}

// Whether the card can be drawn at `size`, and the frame is a whole picture of that size.
::testing::AssertionResult IsPictureOfSize(const DecodedImage& frame, FrameSize size) {
  if (!FrameSizeAllowed(size)) {
    return ::testing::AssertionFailure() << "no card is drawn at " << SizeText(size);
  }
  if (!frame.ok) return ::testing::AssertionFailure() << "no picture: " << frame.error;
  if (frame.width != size.widthPx || frame.height != size.heightPx) {
    return ::testing::AssertionFailure() << "the picture is " << frame.width << " x "
                                         << frame.height << ", not " << SizeText(size);
  }
  if (frame.rgb.size() != static_cast<std::size_t>(frame.width) * frame.height * 3) {
    return ::testing::AssertionFailure() << "the picture holds " << frame.rgb.size() << " bytes";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult ShowsTestCard(const DecodedImage& frame, FrameSize size) {
  if (auto whole = IsPictureOfSize(frame, size); !whole) return whole;
  const CardRegions card = CardRegionsFor(size);
  Findings findings;
  CheckGround(frame, card, findings);
  CheckDiscQuarters(frame, card, findings);
  CheckDiscRim(frame, card, findings);
  CheckText(frame, card, "frame number", card.numberInk, Tone::Dark,
            std::pair{card.numberLeftmostMin, card.numberLeftmostMax}, std::nullopt, findings);
  CheckText(frame, card, "clock", card.clockInk, Tone::Dark, std::nullopt,
            std::pair{card.clockRightmostMin, card.clockRightmostMax}, findings);
  CheckText(frame, card, "rate", card.rateInk, Tone::Light, std::nullopt,
            std::pair{card.rateRightmostMin, card.rateRightmostMax}, findings);
  return findings.Result();
}

DecodedImage DrawnCard(std::int32_t frameNumber, FrameSize size) {
  TBitmap bitmap(size.widthPx, size.heightPx);
  DrawTestCard(bitmap, 0, frameNumber, 0);
  DecodedImage card;
  card.ok = true;
  card.width = size.widthPx;
  card.height = size.heightPx;
  card.rgb.resize(static_cast<std::size_t>(size.widthPx) * size.heightPx * 3);
  std::uint8_t* out = card.rgb.data();
  for (int y = 0; y < size.heightPx; ++y) {
    // The bitmap's pixels are blue, green, red, unused.
    const std::uint8_t* row = bitmap.Pixels() + static_cast<std::size_t>(y) * bitmap.Stride();
    for (int x = 0; x < size.widthPx; ++x, out += 3) {
      out[0] = row[x * 4 + 2];
      out[1] = row[x * 4 + 1];
      out[2] = row[x * 4];
    }
  }
  return card;
}

int NumberCellMismatches(const DecodedImage& frame, const DecodedImage& reference,
                         int referenceRowsDown) {
  const FrameSize size{frame.width, frame.height};
  if (!FrameSizeAllowed(size) || reference.width != frame.width ||
      reference.height != frame.height) {
    return std::numeric_limits<int>::max();
  }
  const PixelBox cell = CardRegionsFor(size).numberInk;
  int mismatches = 0;
  for (int y = cell.top; y < cell.bottom; ++y) {
    const int referenceY = std::clamp(y + referenceRowsDown, 0, reference.height - 1);
    for (int x = cell.left; x < cell.right; ++x) {
      const bool inkThere = Luma(reference.At(x, referenceY)) < 128;
      const bool inkHere = Luma(frame.At(x, y)) < 128;
      mismatches += inkThere != inkHere;
    }
  }
  return mismatches;
}

namespace {

// Compression moves a few pixels of the glyphs' edges across the middle grey: up to 40 of the
// 640 x 400 card's. Smaller cards have fewer, as their glyphs' outlines are shorter; larger ones
// more, in step with the glyphs' area rather than their outlines, as the blocks along the edges
// blur more of the larger strokes (at quality 75, ten digits at 1920 x 1080 move some 200 pixels
// against 28 at 640 x 400, and another number differs in some 900).
int AllowedMismatches(FrameSize size) {
  constexpr int kDesignAllowedMismatches = 40;
  const int scaled = ScaleCardLength(size, kDesignAllowedMismatches);
  if (scaled <= kDesignAllowedMismatches) return scaled;
  return static_cast<int>(
      std::lround(static_cast<double>(scaled) * scaled / kDesignAllowedMismatches));
}

// Thin glyphs, compared by grey level: the largest difference between two pixels of the cells,
// and the sum of the differences.
struct GreyDifference {
  int largest = 0;
  std::int64_t sum = 0;
};

GreyDifference NumberCellDifference(const DecodedImage& frame, const DecodedImage& reference,
                                    const PixelBox& cell) {
  GreyDifference difference;
  for (int y = cell.top; y < cell.bottom; ++y) {
    for (int x = cell.left; x < cell.right; ++x) {
      const int apart = std::abs(Luma(frame.At(x, y)) - Luma(reference.At(x, y)));
      difference.largest = std::max(difference.largest, apart);
      difference.sum += apart;
    }
  }
  return difference;
}

// Compression leaves thin glyphs' pixels within some fifty levels of their values as drawn at
// the qualities the stream is read at, while another digit puts some pixels ninety or more
// levels off, except at the smallest sizes, whose few-pixel digits can differ by less.
constexpr int kThinGlyphsMostApart = 64;

::testing::AssertionResult ThinNumberMatches(const DecodedImage& frame,
                                             const DecodedImage& reference, const PixelBox& cell,
                                             const std::string& what) {
  const GreyDifference difference = NumberCellDifference(frame, reference, cell);
  if (difference.largest <= kThinGlyphsMostApart) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "a pixel of the frame number's cell is "
                                       << difference.largest << " levels off " << what;
}

// The numbers that a few pixels of thin glyphs showing `number` could be taken for: those
// either side of it, and those that differ from it in one digit.
std::vector<std::int32_t> LookAlikes(std::int32_t number) {
  std::vector<std::int32_t> numbers;
  const auto add = [&numbers, number](std::int64_t other) {
    if (other >= 0 && other <= std::numeric_limits<std::int32_t>::max() && other != number) {
      numbers.push_back(static_cast<std::int32_t>(other));
    }
  };
  add(static_cast<std::int64_t>(number) - 1);
  add(static_cast<std::int64_t>(number) + 1);
  const std::string digits = std::to_string(number);
  const std::size_t first = digits.find_first_of("0123456789");
  for (std::size_t at = first; at < digits.size(); ++at) {
    for (char digit = '0'; digit <= '9'; ++digit) {
      // A leading zero would draw another text, not another number.
      if (digit == digits[at] || (at == first && digit == '0' && digits.size() > first + 1)) {
        continue;
      }
      std::string other = digits;
      other[at] = digit;
      add(std::stoll(other));
    }
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

// Thin glyphs showing `frameNumber`: near enough to it as drawn, and nearer to it than to any
// number they could be taken for, which at the smallest sizes may be nearly as near.
::testing::AssertionResult ShowsThinFrameNumber(const DecodedImage& frame, std::int32_t frameNumber,
                                                FrameSize size) {
  const PixelBox cell = CardRegionsFor(size).numberInk;
  const std::string what = "frame " + std::to_string(frameNumber) + " as drawn";
  const DecodedImage drawn = DrawnCard(frameNumber, size);
  if (auto near = ThinNumberMatches(frame, drawn, cell, what); !near) return near;
  const std::int64_t own = NumberCellDifference(frame, drawn, cell).sum;
  for (const std::int32_t other : LookAlikes(frameNumber)) {
    const std::int64_t apart = NumberCellDifference(frame, DrawnCard(other, size), cell).sum;
    if (apart <= own) {
      return ::testing::AssertionFailure()
             << "the frame number's cell is as near to frame " << other << " as drawn (" << apart
             << " levels in all) as to frame " << frameNumber << " (" << own << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

bool IsFullFrame(const DecodedImage& frame, FrameSize size) {
  return frame.ok && frame.width == size.widthPx && frame.height == size.heightPx &&
         FrameSizeAllowed(size);
}

::testing::AssertionResult NotAFullFrame(const DecodedImage& frame, FrameSize size) {
  return ::testing::AssertionFailure() << "not a " << SizeText(size) << " picture: " << frame.error;
}

}  // namespace

::testing::AssertionResult ShowsFrameNumber(const DecodedImage& frame, std::int32_t frameNumber,
                                            FrameSize size) {
  if (!IsFullFrame(frame, size)) return NotAFullFrame(frame, size);
  if (HasThinStrokes(CardRegionsFor(size).fontEmPx)) {
    return ShowsThinFrameNumber(frame, frameNumber, size);
  }
  const int mismatches = NumberCellMismatches(frame, DrawnCard(frameNumber, size));
  if (mismatches <= AllowedMismatches(size)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << mismatches << " pixels of the frame number's cell differ from frame " << frameNumber
         << " as drawn";
}

::testing::AssertionResult ShowsSameNumberAs(const DecodedImage& frame,
                                             const DecodedImage& reference, FrameSize size) {
  if (!IsFullFrame(frame, size)) return NotAFullFrame(frame, size);
  if (!IsFullFrame(reference, size)) return NotAFullFrame(reference, size) << " (the reference)";
  const CardRegions card = CardRegionsFor(size);
  if (HasThinStrokes(card.fontEmPx)) {
    return ThinNumberMatches(frame, reference, card.numberInk, "the reference");
  }
  const int mismatches = NumberCellMismatches(frame, reference);
  if (mismatches <= AllowedMismatches(size)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << mismatches << " pixels of the frame number's cell differ from the reference";
}

::testing::AssertionResult ShowsNumberedCards(RawVideoFile& frames, std::size_t count,
                                              const FrameNumberCheck& showsNumber,
                                              std::size_t missingAtMost) {
  if (!frames.Opened()) return ::testing::AssertionFailure() << "no output file";
  if (!frames.EndsOnAFrame()) return ::testing::AssertionFailure() << "a frame is cut short";
  if (frames.FrameCount() != count) {
    return ::testing::AssertionFailure() << frames.FrameCount() << " frames, not " << count;
  }
  const FrameSize size = frames.Size();
  const FrameNumberCheck shows =
      showsNumber ? showsNumber : [size](const DecodedImage& frame, std::int32_t number) {
        return ShowsFrameNumber(frame, number, size);
      };
  const auto highest = static_cast<std::int32_t>(count + missingAtMost);
  // How far either side a frame that shows none of the numbers it may is read, to say what it
  // shows instead.
  constexpr std::int32_t kLookedAround = 50;
  std::int32_t previous = 0;
  for (std::size_t index = 0; index < count; ++index) {
    const DecodedImage frame = frames.Frame(index);
    if (const auto card = ShowsTestCard(frame, size); !card) {
      if (missingAtMost == 0) {
        return ::testing::AssertionFailure() << "frame " << index + 1 << ": " << card.message();
      }
      return ::testing::AssertionFailure()
             << "frame " << index + 1 << " of the output, after frame " << previous << ": "
             << card.message();
    }
    // The frame's number is the first above the last one's that it shows; the frames still to
    // come need numbers above it, within the highest allowed.
    const auto later = static_cast<std::int32_t>(count - index - 1);
    std::int32_t number = previous + 1;
    ::testing::AssertionResult shown = shows(frame, number);
    while (!shown && number < highest - later) shown = shows(frame, ++number);
    if (!shown) {
      if (missingAtMost == 0) {
        return ::testing::AssertionFailure() << "frame " << number << ": " << shown.message();
      }
      // Which number it does show, if any near, says whether frames were lost or came back.
      std::string actually = "none near";
      for (std::int32_t other = std::max(1, previous - kLookedAround);
           other <= number + kLookedAround; ++other) {
        if (other != number && shows(frame, other)) actually = std::to_string(other);
      }
      return ::testing::AssertionFailure()
             << "frame " << index + 1 << " of the output, after frame " << previous
             << ", shows none of the numbers up to " << number << " (" << missingAtMost
             << " frames may be missing) but " << actually << ": " << shown.message();
    }
    if (index == 1 && shows(frame, previous)) {
      return ::testing::AssertionFailure()
             << "frames " << previous << " and " << number << " cannot be told apart";
    }
    previous = number;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zv::test
