// The real clients as the tests run them: ffmpeg and a GStreamer pipeline decoding a stream into
// a file of raw frames, and headless Chromium loading a page.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testcard/FrameSize.h"
#include "testing/ChildProcess.h"
#include "tests/system/interop/CardCheck.h"

namespace zv::test {

// For a client to read its frames, on a busy machine, beside a sanitizer build.
inline constexpr std::chrono::seconds kClientTimeout{120};
// Chromium is slow to start on a busy machine, more so beside a sanitizer build.
inline constexpr std::chrono::seconds kBrowserTimeout{60};

// ffmpeg reads `frames` frames of `url` and writes them to `output` as raw YUV 4:2:0 of JPEG's
// full range, the decoder's own format, so that no conversion runs and warns; passthrough keeps
// every frame exactly once whatever the timestamps say. `inputOptions` go before the input.
// It says only warnings and errors.
ProcessResult DecodeWithFfmpeg(const std::string& url, const std::filesystem::path& output,
                               int frames, const std::vector<std::string>& inputOptions = {});

// souphttpsrc, multipartdemux and jpegdec read `frames` frames of `url`, written to `output` as
// raw RGB. multipartdemux takes the boundary from the Content-Type that souphttpsrc passes on,
// so a wrong or missing boundary would leave it with nothing to split. identity ends the stream
// after a fixed number of decoded frames; it lets through one fewer than its count, and -e lets
// that end reach the file before gst-launch exits. An rtsp:// URL is read with rtspsrc and
// rtpjpegdepay instead of souphttpsrc and multipartdemux.
ProcessResult DecodeWithGstreamer(const std::string& url, const std::filesystem::path& output,
                                  int frames);

// Whether a quiet (-q) gst-launch said nothing of GStreamer's warnings and errors, nor GLib's
// criticals.
::testing::AssertionResult GstreamerSaidNothingWrong(const std::string& errors);

// A page with the image at `url` at its top-left corner, at its natural size, with no margin or
// scroll bar around it. The grey behind it is on no frame of the card, so an image that is
// missing, smaller or moved shows.
std::string PageShowing(const std::string& url);

// Headless Chromium with a fresh profile in `profile`, and no background traffic or updates:
// the only connections it makes are those the page asks for. Its window, and so a screenshot,
// is `window` in size. It waits for the page to load (which an <img> of a stream allows after
// its first part) for at most 15 s, then does what `arguments` ask, e.g. --screenshot=FILE or
// --dump-dom, with the page's URL last.
ProcessResult RunHeadlessChromium(const std::filesystem::path& profile,
                                  const std::vector<std::string>& arguments, FrameSize window = {});

// ffmpeg reads `frames` frames of `url` into a file in `directory`, exits with 0 and says
// nothing at warning level, and the frames show the card at `size` numbered from 1, in order,
// as `showsNumber` reads the numbers (by default ShowsFrameNumber at `size`).
::testing::AssertionResult FfmpegReadsNumberedCards(
    const std::string& url, const std::filesystem::path& directory, int frames,
    const std::vector<std::string>& inputOptions = {}, const FrameNumberCheck& showsNumber = {},
    FrameSize size = {});

// The same over RTP on UDP, which may lose datagrams: up to `missingAtMost` of the session's
// frames may be missing (ShowsNumberedCards), and ffmpeg may warn of the packets it lost and the
// frames it dropped for them, though of nothing else.
::testing::AssertionResult FfmpegReadsNumberedCardsWithLosses(
    const std::string& url, const std::filesystem::path& directory, int frames,
    std::size_t missingAtMost, const std::vector<std::string>& inputOptions = {});

// Headless Chromium shows `url` in an <img> on a page in `directory`, in a window of `size`,
// and its screenshot shows the card at that size.
::testing::AssertionResult ChromiumShowsTheCard(const std::string& url,
                                                const std::filesystem::path& directory,
                                                FrameSize size = {});

}  // namespace zv::test
