/*
 * Reduces the results of one run to a summary and prints it as aligned text or as one JSON object.
 * Both reports start from the same summary, so their figures agree, and take the window's length
 * and the memory readings straight from the results. A figure that lacks its samples stays an
 * empty optional: the text leaves it out or says so, while the JSON keeps the key with null.
 */
#include "bench/load/RtspLoadReport.h"

#include <algorithm>

namespace zv::load {

RtspLoadSummary Summarise(const RtspLoadResults& results) {
  RtspLoadSummary summary;
  // The floor keeps a window of length 0 from dividing by zero: 0 frames then give a rate of 0
  // instead of NaN.
  const double seconds = std::max(results.windowSeconds, 1e-9);
  summary.sessions = static_cast<int>(results.sessions.size());
  std::vector<double> firstFrames;
  std::vector<double> ages;
  for (std::size_t i = 0; i < results.sessions.size(); ++i) {
    const RtspSessionResult& session = results.sessions[i];
    if (session.Connected()) {
      ++summary.connected;
      firstFrames.push_back(*session.firstFrameMs);
    }
    if (!session.error.empty()) {
      // Independent of the connected count: a session that played and then broke is in both, one
      // that stayed silent without an error is in neither.
      ++summary.failed;
      // First by session number, not by time.
      if (summary.firstError.empty()) {
        summary.firstError = "session " + std::to_string(i) + ": " + session.error;
      }
    }
    summary.framesInWindow += session.framesInWindow;
    // Pushed for a session without frames too, so the list has one entry for each session.
    summary.sessionFps.push_back(static_cast<double>(session.framesInWindow) / seconds);
    // Ages are pooled, so the percentiles weigh each frame alike and a session with more readings
    // counts for more.
    ages.insert(ages.end(), session.agesMs.begin(), session.agesMs.end());
    summary.clocksUnreadable += session.clocksUnreadable;
    summary.clocksBackwards += session.clocksBackwards;
    summary.packetsLost += session.packetsLost;
    summary.packetsOutOfOrder += session.packetsOutOfOrder;
    summary.bytesInWindow += session.bytesInWindow;
  }
  // The reports take the front as minimum and the back as maximum. After this a position no longer
  // tells which session it was.
  std::sort(summary.sessionFps.begin(), summary.sessionFps.end());
  // Taken before the ages are moved away below, after which the vector's size could not be relied
  // on.
  summary.agesMeasured = static_cast<std::int64_t>(ages.size());
  summary.firstFrameMs = SpreadOf(std::move(firstFrames));
  summary.frameAgeMs = SpreadOf(std::move(ages));
  // Processor time is a running total, so both ends are needed. 2.0 s at the start and 12.0 s at
  // the end of a 20 s window are 10 s of work, or 50 % of one core.
  if (results.serverStart && results.serverEnd && results.windowSeconds > 0.0) {
    const double cpu = results.serverEnd->cpuSeconds - results.serverStart->cpuSeconds;
    summary.serverCpuPercent = 100.0 * cpu / results.windowSeconds;
    // The same 10 s over 1,000 frames make 10 ms a frame; with no frames there is nothing to
    // divide by.
    if (summary.framesInWindow > 0) {
      summary.serverCpuMsPerFrame = 1000.0 * cpu / static_cast<double>(summary.framesInWindow);
    }
  }
  // Compares with the sample from before the sessions, not the window's start, by when the
  // sessions already hold memory. The result is negative if the server gave memory back: 10000 to
  // 9800 KiB over two sessions is -100.
  if (results.serverIdle && results.serverEnd && summary.connected > 0) {
    summary.serverResidentKiBPerSession =
        static_cast<double>(results.serverEnd->residentKiB - results.serverIdle->residentKiB) /
        summary.connected;
  }
  if (results.windowSeconds > 0.0) {
    summary.clientCpuPercent = 100.0 * results.clientCpuSeconds / results.windowSeconds;
  }
  return summary;
}

// Lines whose figures are missing are left out, so the number of lines varies; scripts should read
// the JSON instead.
std::string TextReport(const RtspLoadOptions& options, const RtspLoadResults& results) {
  const RtspLoadSummary summary = Summarise(results);
  std::string out;
  // Prints the warm-up as asked for but the window as it was measured, which can differ a little
  // from the requested seconds.
  Append(out,
         "sessions         %d of %d connected over TCP to %s; %.1f s warm-up, %.1f s measured\n",
         summary.connected, summary.sessions, options.Url().c_str(), options.warmupSeconds,
         results.windowSeconds);
  Append(out, "frames           %lld in the window, %.1f frames/s in all\n",
         static_cast<long long>(summary.framesInWindow),
         static_cast<double>(summary.framesInWindow) / std::max(results.windowSeconds, 1e-9));
  if (!summary.sessionFps.empty()) {
    Append(out, "per-session fps  min %.2f  median %.2f  max %.2f\n", summary.sessionFps.front(),
           Median(summary.sessionFps), summary.sessionFps.back());
  }
  if (summary.firstFrameMs) {
    Append(out, "first frame      p50 %.0f ms  max %.0f ms\n", summary.firstFrameMs->p50,
           summary.firstFrameMs->max);
  }
  // With clock reading off the whole line is dropped. Otherwise both branches leave it open and
  // the counts below finish it, so unreadable clocks still show when no age was measured.
  if (options.ReadsClocks()) {
    if (summary.frameAgeMs) {
      Append(out, "frame age        p50 %.0f ms  p99 %.0f ms  max %.0f ms", summary.frameAgeMs->p50,
             summary.frameAgeMs->p99, summary.frameAgeMs->max);
    } else {
      out += "frame age        none measured";
    }
    Append(out, "  (%lld frames read, every %d; %lld clocks unreadable, %lld backwards)\n",
           static_cast<long long>(summary.agesMeasured), options.ageEvery,
           static_cast<long long>(summary.clocksUnreadable),
           static_cast<long long>(summary.clocksBackwards));
  }
  Append(out, "rtp packets      %lld lost, %lld out of order\n",
         static_cast<long long>(summary.packetsLost),
         static_cast<long long>(summary.packetsOutOfOrder));
  Append(out, "bytes            %llu in the window (%.1f MB/s)\n",
         static_cast<unsigned long long>(summary.bytesInWindow),
         static_cast<double>(summary.bytesInWindow) / 1e6 / std::max(results.windowSeconds, 1e-9));
  // Without a processor figure, a line appears only if a process was named, so a run without --pid
  // prints nothing about it.
  if (summary.serverCpuPercent) {
    Append(out, "server cpu       %.1f %% of one core", *summary.serverCpuPercent);
    if (summary.serverCpuMsPerFrame) Append(out, ", %.3f ms a frame", *summary.serverCpuMsPerFrame);
    out += "\n";
  } else if (options.serverPid > 0) {
    Append(out, "server           process %d could not be sampled\n", options.serverPid);
  }
  // Needs no sample from the window's start, so memory can be reported even when processor time is
  // not.
  if (results.serverIdle && results.serverEnd) {
    Append(out, "server rss       %lld KiB idle, %lld KiB at the window's end",
           static_cast<long long>(results.serverIdle->residentKiB),
           static_cast<long long>(results.serverEnd->residentKiB));
    if (summary.serverResidentKiBPerSession) {
      Append(out, ", %.1f KiB a session", *summary.serverResidentKiBPerSession);
    }
    out += "\n";
  }
  Append(out, "client cpu       %.1f %% of one core, rss %lld KiB\n", summary.clientCpuPercent,
         static_cast<long long>(results.clientResidentKiB));
  // The two counts can overlap: a session refused before its first frame is in both.
  Append(out, "errors           %d sessions without a frame, %d failed\n",
         summary.sessions - summary.connected, summary.failed);
  if (!summary.firstError.empty()) out += "first error      " + summary.firstError + "\n";
  return out;
}

// Writes the same keys whatever was measured, so a script can look one up without testing for it
// first.
std::string JsonReport(const RtspLoadOptions& options, const RtspLoadResults& results) {
  const RtspLoadSummary summary = Summarise(results);
  std::string out;
  Append(out,
         "{\"sessions\":%d,\"connected\":%d,\"failed\":%d,\"warmup_s\":%.3f,\"seconds\":%.3f,"
         "\"frames\":%lld",
         summary.sessions, summary.connected, summary.failed, options.warmupSeconds,
         results.windowSeconds, static_cast<long long>(summary.framesInWindow));
  // front() and back() of an empty vector are undefined, so a run without sessions gets nulls.
  if (summary.sessionFps.empty()) {
    out += ",\"session_fps_min\":null,\"session_fps_median\":null,\"session_fps_max\":null";
  } else {
    Append(out, ",\"session_fps_min\":%.3f,\"session_fps_median\":%.3f,\"session_fps_max\":%.3f",
           summary.sessionFps.front(), Median(summary.sessionFps), summary.sessionFps.back());
  }
  out += ",\"session_fps\":[";
  for (std::size_t i = 0; i < summary.sessionFps.size(); ++i) {
    // The comma goes before each element but the first, which leaves none trailing.
    Append(out, i == 0 ? "%.3f" : ",%.3f", summary.sessionFps[i]);
  }
  out += "]";
  // Nothing is written between the bracket and this call: the helper brings the leading comma and
  // extends the given name, as in age_ms_p50.
  AppendSpread(out, "first_frame_ms", summary.firstFrameMs);
  AppendSpread(out, "age_ms", summary.frameAgeMs);
  Append(out,
         ",\"age_every\":%d,\"ages_measured\":%lld,\"clocks_unreadable\":%lld,"
         "\"clocks_backwards\":%lld,\"packets_lost\":%lld,\"packets_out_of_order\":%lld,"
         "\"bytes\":%llu",
         options.ageEvery, static_cast<long long>(summary.agesMeasured),
         static_cast<long long>(summary.clocksUnreadable),
         static_cast<long long>(summary.clocksBackwards),
         static_cast<long long>(summary.packetsLost),
         static_cast<long long>(summary.packetsOutOfOrder),
         static_cast<unsigned long long>(summary.bytesInWindow));
  AppendOptional(out, "server_cpu_percent", summary.serverCpuPercent);
  AppendOptional(out, "server_cpu_ms_per_frame", summary.serverCpuMsPerFrame);
  // Turns a missing sample into an empty optional, which is then written as null and not as a
  // misleading 0.
  const auto rss = [](const std::optional<ProcessSample>& sample) {
    return sample ? std::optional<double>(static_cast<double>(sample->residentKiB)) : std::nullopt;
  };
  AppendOptional(out, "server_rss_idle_kib", rss(results.serverIdle));
  AppendOptional(out, "server_rss_end_kib", rss(results.serverEnd));
  AppendOptional(out, "server_rss_kib_per_session", summary.serverResidentKiBPerSession);
  // Plain numbers, never null: the client's figures stay 0 if they were not measured.
  Append(out, ",\"client_cpu_s\":%.4f,\"client_cpu_percent\":%.3f,\"client_rss_kib\":%lld",
         results.clientCpuSeconds, summary.clientCpuPercent,
         static_cast<long long>(results.clientResidentKiB));
  // The message comes from GStreamer and may hold quotes, so it is written through JsonString,
  // which also supplies the surrounding quotes.
  out += ",\"first_error\":" + JsonString(summary.firstError) + "}\n";
  return out;
}

}  // namespace zv::load
