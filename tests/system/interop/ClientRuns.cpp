#include "tests/system/interop/ClientRuns.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string_view>

#include "tests/system/interop/CardCheck.h"
#include "tests/system/interop/PngFile.h"
#include "tests/system/interop/RawVideoFile.h"

namespace zv::test {
namespace {

// Chromium takes its screenshot or dumps the page once the page has loaded; should that never
// happen, it gives up waiting after this long and does it anyway.
constexpr int kPageLoadLimitMs = 15000;

}  // namespace

ProcessResult DecodeWithFfmpeg(const std::string& url, const std::filesystem::path& output,
                               int frames, const std::vector<std::string>& inputOptions) {
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "warning"};
  argv.insert(argv.end(), inputOptions.begin(), inputOptions.end());
  const std::vector<std::string> rest{
      "-i",        url,           "-frames:v", std::to_string(frames),
      "-fps_mode", "passthrough", "-pix_fmt",  "yuvj420p",
      "-f",        "rawvideo",    "-y",        output.string()};
  argv.insert(argv.end(), rest.begin(), rest.end());
  // RTP carries the times the frames were drawn, and a frame drawn late comes closer than a
  // period to the next: in the muxer's default time base, one period, the two would share a
  // time, which it warns of. The demuxer's own time base keeps them apart.
  if (url.starts_with("rtsp://")) {
    argv.insert(argv.end() - 1, {"-enc_time_base", "-1"});
  }
  return RunProcess(argv, kClientTimeout);
}

ProcessResult DecodeWithGstreamer(const std::string& url, const std::filesystem::path& output,
                                  int frames) {
  // An RTSP camera's JPEGs come out of its RTP packets (over TCP, so that none is lost); an HTTP
  // camera's out of its multipart stream.
  std::vector<std::string> argv{"gst-launch-1.0", "-q", "-e"};
  const std::vector<std::string> source =
      url.starts_with("rtsp://")
          ? std::vector<std::string>{"rtspsrc", "location=" + url, "protocols=tcp", "!",
                                     "rtpjpegdepay"}
          : std::vector<std::string>{"souphttpsrc", "location=" + url, "!", "multipartdemux"};
  argv.insert(argv.end(), source.begin(), source.end());
  const std::vector<std::string> rest{"!",
                                      "jpegdec",
                                      "!",
                                      "identity",
                                      "eos-after=" + std::to_string(frames + 1),
                                      "!",
                                      "videoconvert",
                                      "!",
                                      "video/x-raw,format=RGB",
                                      "!",
                                      "filesink",
                                      "location=" + output.string()};
  argv.insert(argv.end(), rest.begin(), rest.end());
  return RunProcess(argv, kClientTimeout);
}

::testing::AssertionResult GstreamerSaidNothingWrong(const std::string& errors) {
  for (const std::string_view word : {"WARN", "ERROR", "CRITICAL"}) {
    if (errors.find(word) != std::string::npos) {
      return ::testing::AssertionFailure() << "gst-launch said:\n" << errors;
    }
  }
  return ::testing::AssertionSuccess();
}

std::string PageShowing(const std::string& url) {
  return "<!DOCTYPE html>\n<html><head><style>\n"
         "html, body { margin: 0; padding: 0; overflow: hidden; background: #808080; }\n"
         "img { display: block; }\n"
         "</style></head>\n<body><img src=\"" +
         url + "\" alt=\"\"></body></html>\n";
}

ProcessResult RunHeadlessChromium(const std::filesystem::path& profile,
                                  const std::vector<std::string>& arguments, FrameSize window) {
  std::vector<std::string> argv{
      "chromium",
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--hide-scrollbars",
      "--user-data-dir=" + profile.string(),
      "--window-size=" + std::to_string(window.widthPx) + "," + std::to_string(window.heightPx),
      "--timeout=" + std::to_string(kPageLoadLimitMs)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProcess(argv, kBrowserTimeout);
}

namespace {

// What ffmpeg's RTSP reader says of datagrams that never came, or came too late: the packets
// missed, the wait for them given up, a frame's packets that do not belong together (its end
// lost, or its start), and the frame dropped for want of them; and its log's note that it said
// the same again.
bool SaysOnlyWhatWasLost(const std::string& errors) {
  static constexpr std::array<std::string_view, 6> kLossWords{
      "RTP: missed ",    "max delay reached",          "dropping old packet received too late",
      "dropping frame.", "RTP timestamps don't match", "Last message repeated "};
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    if (std::none_of(kLossWords.begin(), kLossWords.end(), [&](std::string_view words) {
          return line.find(words) != std::string::npos;
        })) {
      return false;
    }
  }
  return true;
}

::testing::AssertionResult FfmpegReadsCards(const std::string& url,
                                            const std::filesystem::path& directory, int frames,
                                            const std::vector<std::string>& inputOptions,
                                            const FrameNumberCheck& showsNumber, FrameSize size,
                                            std::size_t missingAtMost) {
  const std::filesystem::path output = directory / "frames.yuv";
  const ProcessResult decode = DecodeWithFfmpeg(url, output, frames, inputOptions);
  if (!decode.started) return ::testing::AssertionFailure() << "ffmpeg is not installed";
  if (decode.timedOut) return ::testing::AssertionFailure() << "ffmpeg timed out: " << decode.err;
  const bool quietEnough =
      decode.err.empty() || (missingAtMost > 0 && SaysOnlyWhatWasLost(decode.err));
  if (decode.exitCode != 0 || !quietEnough) {
    return ::testing::AssertionFailure()
           << "ffmpeg ended with " << decode.exitCode << " saying: " << decode.err;
  }
  RawVideoFile decoded(output, RawPixelFormat::Yuv420FullRange, size.widthPx, size.heightPx);
  return ShowsNumberedCards(decoded, static_cast<std::size_t>(frames), showsNumber, missingAtMost);
}

}  // namespace

::testing::AssertionResult FfmpegReadsNumberedCards(const std::string& url,
                                                    const std::filesystem::path& directory,
                                                    int frames,
                                                    const std::vector<std::string>& inputOptions,
                                                    const FrameNumberCheck& showsNumber,
                                                    FrameSize size) {
  return FfmpegReadsCards(url, directory, frames, inputOptions, showsNumber, size, 0);
}

::testing::AssertionResult FfmpegReadsNumberedCardsWithLosses(
    const std::string& url, const std::filesystem::path& directory, int frames,
    std::size_t missingAtMost, const std::vector<std::string>& inputOptions) {
  return FfmpegReadsCards(url, directory, frames, inputOptions, {}, {}, missingAtMost);
}

::testing::AssertionResult ChromiumShowsTheCard(const std::string& url,
                                                const std::filesystem::path& directory,
                                                FrameSize size) {
  const std::filesystem::path page = directory / "page.html";
  const std::filesystem::path screenshot = directory / "screenshot.png";
  {
    std::ofstream out(page);
    out << PageShowing(url);
    if (!out.good()) return ::testing::AssertionFailure() << "cannot write " << page;
  }
  const ProcessResult browser =
      RunHeadlessChromium(directory / "profile",
                          {"--screenshot=" + screenshot.string(), "file://" + page.string()}, size);
  if (!browser.started) return ::testing::AssertionFailure() << "chromium is not installed";
  if (browser.timedOut)
    return ::testing::AssertionFailure() << "chromium timed out: " << browser.err;
  // Chromium logs its failures to reach D-Bus and the like on its error output whatever
  // happens, so that is not checked; the screenshot is what counts.
  if (browser.exitCode != 0) {
    return ::testing::AssertionFailure()
           << "chromium ended with " << browser.exitCode << ": " << browser.err;
  }
  const DecodedImage shot = ReadPng(screenshot);
  if (!shot.ok) return ::testing::AssertionFailure() << shot.error << "\n" << browser.err;
  return ShowsTestCard(shot, size);
}

}  // namespace zv::test
