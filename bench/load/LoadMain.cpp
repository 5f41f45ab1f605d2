// zv_load: a load client of the stream. It opens many connections to 127.0.0.1 at once, reads
// them flat out or at a set frame rate, checks every part, and reports frame rates, times to
// first frame, frame ages and the server's processor time and memory.
//   zv_load --port 8082 --clients 300 --fps 25 --seconds 20 --pid "$(pidof zembroview)"
//   zv_load --ports 8082,8083,8084 --clients 3000 --fps 25 --seconds 20
// spreads the clients over the cameras of those ports, client i on the (i mod 3)th.
// Exits with status 0 if every part was well formed and no connection failed, 1 if not, 2 on a
// usage error, 3 if the run could not be set up.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <variant>

#include "bench/load/LoadCommon.h"
#include "bench/load/LoadOptions.h"
#include "bench/load/LoadReport.h"
#include "bench/load/LoadRun.h"
#include "net/Socket.h"

int main(int argc, char** argv) {
  try {
    const auto parsed = zv::load::ParseLoadOptions(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) return *status == 0 ? 0 : 2;
    const auto& options = std::get<zv::load::LoadOptions>(parsed);
    zv::IgnoreSigPipe();
    zv::load::RaiseDescriptorLimit();
    zv::load::LoadRun run(options);
    const zv::load::LoadResults results = run.Run();
    const std::string report = options.format == zv::load::ReportFormat::Json
                                   ? zv::load::JsonReport(options, results)
                                   : zv::load::TextReport(options, results);
    std::fputs(report.c_str(), stdout);
    return results.Failed() ? 1 : 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zv_load: %s\n", error.what());
    return 3;
  }
}
