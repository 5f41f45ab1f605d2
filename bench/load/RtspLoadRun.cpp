#include "bench/load/RtspLoadRun.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/load/ClockReader.h"
#include "bench/load/FrameAge.h"
#include "bench/load/GreyRows.h"
#include "bench/load/JpegTopDecoder.h"
#include "bench/load/RtpSequence.h"
#include "core/Error.h"
#include "rtsp/GLibHandles.h"

namespace zv::load {
namespace {

using Clock = std::chrono::steady_clock;

// How often the calling thread looks at the pipelines' buses for errors.
constexpr auto kBusPoll = std::chrono::milliseconds(100);

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

Clock::duration SecondsToDuration(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void UnrefElement(GstElement* element) { gst_object_unref(element); }

// An element the client holds one reference to.
using GstObjectHandle = UniqueHandle<PointerHandleTraits<GstElement*, UnrefElement>>;

// One session: its pipeline, and what its streaming thread measures. The streaming thread of
// the depayloader's input (the jitter buffer's) runs both the probe and the appsink's callback;
// the mutex orders them against the calling thread, which notes errors while the session plays
// and takes the result once its pipeline has stopped.
struct Session {
  GstObjectHandle pipeline;
  Clock::time_point start;
  Clock::time_point windowStart;
  Clock::time_point windowEnd;
  int ageEvery = 0;
  const ClockReader* clockReader = nullptr;
  std::optional<JpegTopDecoder> decoder;
  GreyRows grey;
  RtpSequence sequences;
  std::optional<std::uint32_t> lastClock;
  std::mutex mutex;
  RtspSessionResult result;

  void OnPacket(GstBuffer* buffer) {
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) return;
    const std::uint16_t sequence = gst_rtp_buffer_get_seq(&rtp);
    gst_rtp_buffer_unmap(&rtp);
    const std::scoped_lock lock(mutex);
    sequences.Note(sequence);
  }

  void OnFrame(std::span<const std::uint8_t> jpeg, Clock::time_point arrival) {
    const std::scoped_lock lock(mutex);
    if (!result.firstFrameMs) result.firstFrameMs = MillisecondsBetween(start, arrival);
    const std::int64_t index = result.frames++;
    if (arrival < windowStart || arrival >= windowEnd) return;
    ++result.framesInWindow;
    result.bytesInWindow += jpeg.size();
    if (clockReader == nullptr || index % ageEvery != 0) return;
    const ClockReader& reader = *clockReader;
    const auto clock = decoder->Decode(jpeg, reader.Rows(), reader.Left(), reader.Right(), grey)
                           ? reader.Read(grey)
                           : std::nullopt;
    if (!clock) {
      ++result.clocksUnreadable;
      return;
    }
    if (lastClock && static_cast<std::int32_t>(*clock - *lastClock) < 0) ++result.clocksBackwards;
    lastClock = clock;
    result.agesMs.push_back(FrameAgeMs(*clock, arrival));
  }

  void NoteError(std::string what) {
    const std::scoped_lock lock(mutex);
    if (result.error.empty()) result.error = std::move(what);
  }
};

GstPadProbeReturn OnRtpInput(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer data) {
  auto* session = static_cast<Session*>(data);
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
    session->OnPacket(GST_PAD_PROBE_INFO_BUFFER(info));
  } else if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) != 0) {
    gst_buffer_list_foreach(
        GST_PAD_PROBE_INFO_BUFFER_LIST(info),
        [](GstBuffer** buffer, guint /*index*/, gpointer data) -> gboolean {
          static_cast<Session*>(data)->OnPacket(*buffer);
          return TRUE;
        },
        session);
  }
  return GST_PAD_PROBE_OK;
}

GstFlowReturn OnSample(GstAppSink* sink, gpointer data) {
  const Clock::time_point arrival = Clock::now();
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (sample == nullptr) return GST_FLOW_EOS;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map{};
  if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    static_cast<Session*>(data)->OnFrame(std::span<const std::uint8_t>(map.data, map.size),
                                         arrival);
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

// The session's pipeline, its depayloader's input probed and its appsink's frames handed to it.
GstObjectHandle MakePipeline(const std::string& url, Session& session) {
  const std::string description = "rtspsrc location=" + url +
                                  " protocols=tcp latency=0 ! rtpjpegdepay name=depay ! "
                                  "appsink name=sink sync=false enable-last-sample=false";
  GError* parseError = nullptr;
  GstElement* parsed = gst_parse_launch(description.c_str(), &parseError);
  const GErrorHandle error(parseError);
  // A pipeline may come back with an error, when an element of it is missing.
  GstObjectHandle pipeline(parsed != nullptr ? GST_ELEMENT(gst_object_ref_sink(parsed)) : nullptr);
  if (!pipeline.Valid() || error.Valid()) {
    throw Exception("cannot make the pipeline \"" + description +
                    "\": " + (error.Valid() ? error.Get()->message : "no reason given"));
  }
  const GstObjectHandle depay(gst_bin_get_by_name(GST_BIN(pipeline.Get()), "depay"));
  const GstObjectHandle sink(gst_bin_get_by_name(GST_BIN(pipeline.Get()), "sink"));
  if (!depay.Valid() || !sink.Valid()) {
    throw Exception("the pipeline lacks its depayloader or sink");
  }
  GstPad* input = gst_element_get_static_pad(depay.Get(), "sink");
  gst_pad_add_probe(
      input,
      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
      OnRtpInput, &session, nullptr);
  gst_object_unref(input);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = OnSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink.Get()), &callbacks, &session, nullptr);
  return pipeline;
}

// The first error or end of stream on the pipeline's bus since the last look, as text; the
// other messages before it are dropped.
std::optional<std::string> TakeTrouble(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message =
      gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
  gst_object_unref(bus);
  if (message == nullptr) return std::nullopt;
  std::string text = "the stream ended";
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    text = error != nullptr ? error->message : "an error";
    g_clear_error(&error);
    g_free(debug);
  }
  gst_message_unref(message);
  return text;
}

}  // namespace

struct RtspLoadRun::State {
  RtspLoadOptions options;
  std::optional<ClockReader> clockReader;
  // Sessions stay where they are: their pipelines' callbacks hold their addresses.
  std::vector<std::unique_ptr<Session>> sessions;
};

RtspLoadRun::RtspLoadRun(const RtspLoadOptions& options) : state_(std::make_unique<State>()) {
  state_->options = options;
  if (options.ReadsClocks()) state_->clockReader.emplace(options.frameFormat);
  const std::string url = options.Url();
  for (int i = 0; i < options.sessions; ++i) {
    auto session = std::make_unique<Session>();
    session->ageEvery = options.ageEvery;
    if (state_->clockReader) {
      session->clockReader = &*state_->clockReader;
      session->decoder.emplace();
    }
    session->pipeline = MakePipeline(url, *session);
    state_->sessions.push_back(std::move(session));
  }
}

RtspLoadRun::~RtspLoadRun() {
  // Each pipeline stops before its session goes, so that no callback outlives it.
  for (const std::unique_ptr<Session>& session : state_->sessions) {
    if (session->pipeline.Valid()) gst_element_set_state(session->pipeline.Get(), GST_STATE_NULL);
  }
}

RtspLoadResults RtspLoadRun::Run() {
  const RtspLoadOptions& options = state_->options;
  RtspLoadResults results;
  if (options.serverPid > 0) results.serverIdle = SampleProcess(options.serverPid);

  // The window is set before any session starts, from the moment they all are asked to play:
  // the streaming threads read it without a lock.
  const Clock::time_point start = Clock::now();
  const Clock::time_point windowStart = start + SecondsToDuration(options.warmupSeconds);
  const Clock::time_point windowEnd = windowStart + SecondsToDuration(options.seconds);
  for (const std::unique_ptr<Session>& session : state_->sessions) {
    session->windowStart = windowStart;
    session->windowEnd = windowEnd;
  }
  for (const std::unique_ptr<Session>& session : state_->sessions) {
    session->start = Clock::now();
    if (gst_element_set_state(session->pipeline.Get(), GST_STATE_PLAYING) ==
        GST_STATE_CHANGE_FAILURE) {
      session->NoteError("the pipeline would not play");
    }
  }

  const auto watch = [&](Clock::time_point until) {
    for (;;) {
      for (const std::unique_ptr<Session>& session : state_->sessions) {
        if (std::optional<std::string> trouble = TakeTrouble(session->pipeline.Get())) {
          session->NoteError(std::move(*trouble));
        }
      }
      const Clock::time_point now = Clock::now();
      if (now >= until) return;
      std::this_thread::sleep_for(std::min<Clock::duration>(until - now, kBusPoll));
    }
  };
  watch(windowStart);
  if (options.serverPid > 0) results.serverStart = SampleProcess(options.serverPid);
  const double clientCpuAtStart = CpuSecondsOfThisProcess();
  const Clock::time_point measuredFrom = Clock::now();
  watch(windowEnd);
  // The server and the client are sampled while every session still plays.
  if (options.serverPid > 0) results.serverEnd = SampleProcess(options.serverPid);
  results.clientCpuSeconds = CpuSecondsOfThisProcess() - clientCpuAtStart;
  results.windowSeconds = std::chrono::duration<double>(Clock::now() - measuredFrom).count();
  if (const std::optional<ProcessSample> self = SampleProcess(::getpid())) {
    results.clientResidentKiB = self->residentKiB;
  }

  // Stopped together, each in a thread of its own: each sends its TEARDOWN and waits a little
  // for the answer.
  {
    std::vector<std::jthread> stopping;
    stopping.reserve(state_->sessions.size());
    for (const std::unique_ptr<Session>& session : state_->sessions) {
      stopping.emplace_back([pipeline = session->pipeline.Get()] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
      });
    }
  }
  for (const std::unique_ptr<Session>& session : state_->sessions) {
    const std::scoped_lock lock(session->mutex);
    session->result.packetsLost = session->sequences.Lost();
    session->result.packetsOutOfOrder = session->sequences.OutOfOrder();
    results.sessions.push_back(std::move(session->result));
  }
  return results;
}

}  // namespace zv::load
