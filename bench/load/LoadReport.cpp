/*
 * Turns the raw measurements of a run into derived figures and prints them, either as aligned
 * lines of text or as one line of JSON. Both reports begin by calling Summarise, so their rates
 * and spreads come from the same arithmetic, and they take plain counters straight from the
 * results. Figures that could not be measured stay empty in the summary; the text then drops the
 * line or says so, while the JSON keeps its keys for the client rates and the server's memory and
 * gives them null.
 */
#include "bench/load/LoadReport.h"

#include <algorithm>

#include "bench/load/ReportText.h"

namespace zv::load {

// Reads the results without changing them. Optional fields are set only where their divisor or
// both of their samples exist, so callers must test them before use.
LoadSummary Summarise(const LoadResults& results) {
  LoadSummary summary;
  // The floor keeps the rates finite when a run has no measurable length.
  const double seconds = std::max(results.elapsedSeconds, 1e-9);
  for (const std::int64_t frames : results.framesPerClient) {
    summary.frames += frames;
    summary.clientFps.push_back(static_cast<double>(frames) / seconds);
  }
  // The reports rely on this order: they take front() as the minimum and back() as the maximum.
  // The position in the list therefore no longer tells which client a rate belongs to.
  std::sort(summary.clientFps.begin(), summary.clientFps.end());
  summary.framesPerSecond = static_cast<double>(summary.frames) / seconds;
  summary.firstFrameMs = SpreadOf(results.firstFrameMs);
  // LoadRun notes a time only when a connection's very first part is good, so a connection that
  // began with a bad part counts here too. With 12 connections opened and 10 times noted, this is
  // 2.
  summary.connectionsWithoutFrame =
      results.connectionsOpened - static_cast<std::int64_t>(results.firstFrameMs.size());
  summary.frameAgeMs =
      SpreadOf(std::vector<double>(results.frameAgesMs.begin(), results.frameAgesMs.end()));
  // The sums are pooled over all connections before dividing, so a connection weighs by the frames
  // it spans: 400 ms over 100 frames gives 4 ms a frame. Zero frames would mean dividing by zero.
  if (results.clockStepFrames > 0) {
    summary.clockStepMsPerFrame =
        static_cast<double>(results.clockStepMs) / static_cast<double>(results.clockStepFrames);
  }
  // Processor time is the difference of two samples, so one sample alone yields nothing.
  if (results.serverStart && results.serverEnd) {
    const double cpu = results.serverEnd->cpuSeconds - results.serverStart->cpuSeconds;
    summary.serverCpuSeconds = cpu;
    // The difference can be zero when the server did too little to register; the rate then stays
    // empty. 3000 frames for 1.5 s of processor time give 2000 frames per cpu-second.
    if (cpu > 0.0) summary.serverFramesPerCpuSecond = static_cast<double>(summary.frames) / cpu;
  }
  return summary;
}

std::string TextReport(const LoadOptions& options, const LoadResults& results) {
  const LoadSummary summary = Summarise(results);
  std::string out;
  // The first line is put together from up to three pieces, and its newline comes from whichever
  // branch on pacing is taken.
  Append(out, "clients          %d, %.1f s, ", options.clients, results.elapsedSeconds);
  if (options.ports.size() > 1) Append(out, "spread over %zu ports, ", options.ports.size());
  if (options.Paced()) {
    Append(out, "each paced at %.2f frames/s\n", options.framesPerSecond);
  } else {
    out += "each flat out\n";
  }
  Append(out, "frames           %lld, %.1f frames/s in all\n",
         static_cast<long long>(summary.frames), summary.framesPerSecond);
  // A run without clients has no rates, and front() and back() must not be called on an empty
  // vector.
  if (!summary.clientFps.empty()) {
    Append(out, "per-client fps   min %.2f  median %.2f  max %.2f\n", summary.clientFps.front(),
           Median(summary.clientFps), summary.clientFps.back());
  }
  // Without a spread the whole line goes, the count of connections included.
  if (summary.firstFrameMs) {
    Append(out, "first frame      p50 %.2f ms  p99 %.2f ms  max %.2f ms  (connections: %lld",
           summary.firstFrameMs->p50, summary.firstFrameMs->p99, summary.firstFrameMs->max,
           static_cast<long long>(results.connectionsOpened));
    if (summary.connectionsWithoutFrame > 0) {
      Append(out, ", %lld without a frame",
             static_cast<long long>(summary.connectionsWithoutFrame));
    }
    out += ")\n";
  }
  if (options.measureAge) {
    if (summary.frameAgeMs) {
      Append(out, "frame age        p50 %.0f ms  p99 %.0f ms  max %.0f ms", summary.frameAgeMs->p50,
             summary.frameAgeMs->p99, summary.frameAgeMs->max);
    } else {
      out += "frame age        none measured";
    }
    // The unreadable count covers clocks read for ages and for steps alike, so when both are asked
    // for, the same number appears on this line and on the clock step line.
    Append(out, "  (%zu frames read, %lld clocks unreadable)\n", results.frameAgesMs.size(),
           static_cast<long long>(results.unreadableClocks));
  }
  if (options.clockStepEvery > 0) {
    if (summary.clockStepMsPerFrame) {
      Append(out, "clock step       %.4f ms a frame", *summary.clockStepMsPerFrame);
    } else {
      out += "clock step       none measured";
    }
    Append(out, "  (every %d frames, %lld clocks read, %lld unreadable)\n", options.clockStepEvery,
           static_cast<long long>(results.clocksRead),
           static_cast<long long>(results.unreadableClocks));
  }
  // A megabyte is 10^6 bytes here, and the elapsed time has the same floor as in Summarise.
  Append(out, "bytes            %llu (%.1f MB/s)\n", static_cast<unsigned long long>(results.bytes),
         static_cast<double>(results.bytes) / 1e6 / std::max(results.elapsedSeconds, 1e-9));
  // Summarise sets serverCpuSeconds under this same condition, which is why it can be dereferenced
  // without a test of its own. Change the two together.
  if (results.serverStart && results.serverEnd) {
    Append(out, "server cpu       %.2f s", *summary.serverCpuSeconds);
    if (summary.serverFramesPerCpuSecond) {
      // The cost of a frame is the reciprocal of the rate in milliseconds: 2000 frames per
      // cpu-second are 0.5 ms a frame.
      Append(out, ", %.3f ms a frame, %.0f frames per cpu-second",
             1000.0 / *summary.serverFramesPerCpuSecond, *summary.serverFramesPerCpuSecond);
    }
    Append(out, "\nserver rss       %lld KiB at start, %lld KiB at end\n",
           static_cast<long long>(results.serverStart->residentKiB),
           static_cast<long long>(results.serverEnd->residentKiB));
  } else if (options.serverPid > 0) {
    // Reached when a process was named but at least one of its two samples is missing; without a
    // process nothing is printed.
    Append(out, "server           process %d could not be sampled\n", options.serverPid);
  }
  Append(out, "client cpu       %.2f s\n", results.clientCpuSeconds);
  Append(out, "errors           %lld malformed parts, %lld connection failures\n",
         static_cast<long long>(results.malformedParts),
         static_cast<long long>(results.connectionFailures));
  if (!results.firstError.empty()) out += "first error      " + results.firstError + "\n";
  return out;
}

// Appends the object piece by piece. Every piece after the first brings its own leading comma, so
// a new field must do the same and must go before the closing brace.
std::string JsonReport(const LoadOptions& options, const LoadResults& results) {
  const LoadSummary summary = Summarise(results);
  std::string out;
  Append(out,
         "{\"clients\":%d,\"ports\":%zu,\"paced_fps\":%.3f,\"seconds\":%.3f,\"frames\":%lld,"
         "\"fps\":%.3f",
         options.clients, options.ports.size(), options.framesPerSecond, results.elapsedSeconds,
         static_cast<long long>(summary.frames), summary.framesPerSecond);
  // Null keeps the three keys present for scripts when there are no clients; the array that
  // follows is then empty.
  if (summary.clientFps.empty()) {
    out += ",\"client_fps_min\":null,\"client_fps_median\":null,\"client_fps_max\":null";
  } else {
    Append(out, ",\"client_fps_min\":%.3f,\"client_fps_median\":%.3f,\"client_fps_max\":%.3f",
           summary.clientFps.front(), Median(summary.clientFps), summary.clientFps.back());
  }
  out += ",\"client_fps\":[";
  for (std::size_t i = 0; i < summary.clientFps.size(); ++i) {
    // The comma goes before every element but the first, so two rates give [1.000,2.000].
    Append(out, i == 0 ? "%.3f" : ",%.3f", summary.clientFps[i]);
  }
  out += "]";
  Append(out, ",\"connections\":%lld,\"connections_without_frame\":%lld",
         static_cast<long long>(results.connectionsOpened),
         static_cast<long long>(summary.connectionsWithoutFrame));
  AppendSpread(out, "first_frame_ms", summary.firstFrameMs);
  AppendSpread(out, "age_ms", summary.frameAgeMs);
  Append(out, ",\"ages_measured\":%zu,\"clocks_unreadable\":%lld,\"bytes\":%llu",
         results.frameAgesMs.size(), static_cast<long long>(results.unreadableClocks),
         static_cast<unsigned long long>(results.bytes));
  Append(out, ",\"clocks_read\":%lld", static_cast<long long>(results.clocksRead));
  AppendOptional(out, "clock_step_ms_per_frame", summary.clockStepMsPerFrame);
  AppendOptional(out, "server_cpu_s", summary.serverCpuSeconds);
  AppendOptional(out, "server_frames_per_cpu_s", summary.serverFramesPerCpuSecond);
  if (results.serverStart && results.serverEnd) {
    Append(out, ",\"server_rss_start_kib\":%lld,\"server_rss_end_kib\":%lld",
           static_cast<long long>(results.serverStart->residentKiB),
           static_cast<long long>(results.serverEnd->residentKiB));
  } else {
    out += ",\"server_rss_start_kib\":null,\"server_rss_end_kib\":null";
  }
  Append(out, ",\"client_cpu_s\":%.4f,\"malformed_parts\":%lld,\"connection_failures\":%lld",
         results.clientCpuSeconds, static_cast<long long>(results.malformedParts),
         static_cast<long long>(results.connectionFailures));
  // No quotes are written around the value here, so JsonString has to supply them. Unlike in the
  // text report, the field is present even when there was no error.
  out += ",\"first_error\":" + JsonString(results.firstError) + "}\n";
  return out;
}

}  // namespace zv::load
