// zv_rtsp_load: a load client of the card over RTSP. It plays many sessions of
// rtsp://127.0.0.1:PORT/ at once over TCP through GStreamer's rtspsrc and rtpjpegdepay, and
// reports, over a window after a warm-up, the sessions' frame rates, lost packets, frame ages
// read from the clock drawn on the frames, and the server's processor time and memory beside its
// own.
//   zv_rtsp_load --port 8554 --sessions 100 --seconds 20 --pid "$(pidof zembroview)"
// Exits with status 0 if every session connected and none failed, 1 if not, 2 on a usage error,
// 3 if the run could not be set up.
#include <gst/gst.h>

#include <cstdio>
#include <exception>
#include <string>
#include <variant>

#include "bench/load/LoadCommon.h"
#include "bench/load/RtspLoadOptions.h"
#include "bench/load/RtspLoadReport.h"
#include "bench/load/RtspLoadRun.h"

int main(int argc, char** argv) {
  try {
    const auto parsed = zv::load::ParseRtspLoadOptions(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) return *status == 0 ? 0 : 2;
    const auto& options = std::get<zv::load::RtspLoadOptions>(parsed);
    GError* error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error) == FALSE) {
      std::fprintf(stderr, "zv_rtsp_load: GStreamer: %s\n",
                   error != nullptr ? error->message : "cannot initialise");
      g_clear_error(&error);
      return 3;
    }
    zv::load::RaiseDescriptorLimit();
    zv::load::RtspLoadResults results;
    {
      zv::load::RtspLoadRun run(options);
      results = run.Run();
    }
    const std::string report = options.format == zv::load::ReportFormat::Json
                                   ? zv::load::JsonReport(options, results)
                                   : zv::load::TextReport(options, results);
    std::fputs(report.c_str(), stdout);
    return results.Failed() ? 1 : 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zv_rtsp_load: %s\n", error.what());
    return 3;
  }
}
