#include "app/Application.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/ApplicationTitle.h"
#include "app/CommandLine.h"
#include "app/CredentialReload.h"
#include "app/StreamAddress.h"
#include "app/TForm1.h"
#include "auth/LoginGuard.h"
#include "core/AllocatorArenas.h"
#include "net/Socket.h"
#include "observe/EventLog.h"
#include "observe/Metrics.h"
#include "observe/MetricsExposition.h"
#include "observe/MetricsServer.h"
#include "observe/ServerObserver.h"
#include "observe/StandardErrorSink.h"
#include "server/LabelPattern.h"
#include "server/THTTPServer.h"
#include "ui/ConsoleUi.h"
#include "ui/DesktopUi.h"
#include "ui/HangupSignal.h"
#include "ui/ProgramFile.h"
#include "ui/TerminationSignals.h"
#ifndef _WIN32
#include "rtsp/GMainLoopThread.h"
#include "rtsp/RtspServer.h"
#endif

namespace zv {
namespace {

void PrintAddress(const IpAddress& address, std::span<const std::uint16_t> ports) {
  std::printf("%s\n", AddressLine(address, ports).c_str());
  std::fflush(stdout);
}

// The ports of the cameras that listen, in order.
std::vector<std::uint16_t> PortsTaken(const std::vector<std::optional<std::uint16_t>>& ports) {
  std::vector<std::uint16_t> taken;
  for (const std::optional<std::uint16_t>& port : ports) {
    if (port) taken.push_back(*port);
  }
  return taken;
}

// The metrics' listener, started once the stream's listens, and its address line printed after
// the stream's. Nothing when the options ask for no metrics, or when it cannot listen: then the
// reason has been printed.
struct MetricsStart {
  std::unique_ptr<MetricsServer> server;
  bool failed = false;
};
MetricsStart StartMetrics(const std::string& program, const ProgramSettings& settings,
                          const std::shared_ptr<Metrics>& metrics) {
  if (!settings.metricsPort || !metrics) return {};
  Result<std::unique_ptr<MetricsServer>> listening =
      MetricsServer::Listen(settings.metricsAddress, *settings.metricsPort,
                            [metrics] { return MetricsExposition(metrics->Read()); });
  if (!listening.ok()) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), listening.problem().c_str());
    std::fflush(stderr);
    return {nullptr, true};
  }
  std::unique_ptr<MetricsServer> server = std::move(listening.value());
  server->Start();
  std::printf("Metrics: %s/metrics\n", StreamUrl(settings.metricsAddress, server->Port()).c_str());
  std::fflush(stdout);
  return {std::move(server), false};
}

// The cameras' RTSP servers, started once their HTTP listeners listen (each shows the label its
// HTTP listener shows), and their address line printed after the stream's. Nothing when the
// options ask for no RTSP; `failed` when one cannot listen, whose reason has been printed.
struct RtspStart {
#ifndef _WIN32
  std::unique_ptr<GMainLoopThread> loop;
  std::vector<std::unique_ptr<RtspServer>> servers;
  // The ports they took, in the cameras' order.
  std::vector<std::uint16_t> ports;
#endif
  bool failed = false;
};
RtspStart StartRtsp(const std::string& program, const ProgramSettings& settings,
                    const CameraSet& cameras,
                    const std::vector<std::optional<std::uint16_t>>& httpPorts) {
  RtspStart start;
#ifndef _WIN32
  if (!settings.rtspPort) return start;
  start.loop = std::make_unique<GMainLoopThread>();
  for (std::size_t k = 0; k < httpPorts.size(); ++k) {
    // A camera whose HTTP listener could not start has been reported; it serves no RTSP either.
    if (!httpPorts[k]) continue;
    const int number = static_cast<int>(k) + 1;
    RtspOptions options;
    options.format = settings.stream.format;
    if (!settings.labelPattern.empty()) {
      options.label = ExpandLabel(settings.labelPattern, number, *httpPorts[k]);
    }
    if (settings.stream.framesPerSecond) options.framesPerSecond = *settings.stream.framesPerSecond;
    options.sessionTimeout = settings.rtspSessionTimeout;
    options.faults = settings.stream.faults;
    options.camera = static_cast<std::uint64_t>(number);
    options.logins = settings.stream.http.logins;
    options.events = cameras.Camera(number).Events();
    options.connections = cameras.Camera(number).Connections();
    const auto port = static_cast<std::uint16_t>(
        *settings.rtspPort == 0 ? 0 : *settings.rtspPort + static_cast<int>(k));
    Result<std::unique_ptr<RtspServer>> listening =
        RtspServer::Listen(*start.loop, settings.address, port, options);
    if (!listening.ok()) {
      std::fprintf(
          stderr, "%s\n",
          RtspCannotServeLine(program, settings.address, port, listening.problem()).c_str());
      std::fflush(stderr);
      start.failed = true;
      return start;
    }
    start.ports.push_back(listening.value()->Port());
    start.servers.push_back(std::move(listening.value()));
  }
  std::printf("%s\n", RtspAddressLine(settings.address, start.ports).c_str());
  std::fflush(stdout);
#else
  (void)program;
  (void)settings;
  (void)cameras;
  (void)httpPorts;
#endif
  return start;
}

[[noreturn]] void RunWindow(DesktopUi& ui, const std::string& program,
                            const ProgramSettings& settings,
                            const std::shared_ptr<Metrics>& metrics,
                            const CameraSet::EventsFor& eventsFor) {
  TForm1 Form1(ui, settings.address, settings.port, settings.cameras, settings.stream,
               settings.labelPattern, eventsFor);
  // Once the listeners listen, the window names the ports they took and the address is
  // printed, without holding up the window: if one cannot listen, its report needs the message
  // loop.
  CameraSet& cameras = Form1.Cameras();
  const IpAddress address = settings.address;
  // Lives until the process ends, which this function never returns before.
  MetricsStart metricsStart;
  RtspStart rtspStart;
  std::thread([&cameras, &ui, &Form1, &metricsStart, &rtspStart, &program, &settings, &metrics,
               address] {
    const std::vector<std::optional<std::uint16_t>> listening = cameras.WaitUntilListening();
    const std::vector<std::uint16_t> ports = PortsTaken(listening);
    if (!ports.empty()) {
      ui.Synchronize([&] { Form1.ShowListening(ports); });
      PrintAddress(address, ports);
      // Likewise the window goes on without RTSP if its port cannot be had.
      rtspStart = StartRtsp(program, settings, cameras, listening);
#ifndef _WIN32
      if (!rtspStart.ports.empty()) ui.Synchronize([&] { Form1.ShowRtsp(rtspStart.ports); });
#endif
      // The window goes on without the metrics if their port cannot be had; the reason is on
      // standard error.
      metricsStart = StartMetrics(program, settings, metrics);
    }
    // A lone camera has shown its own box; several are told of in one, whatever their number,
    // once those that listen serve and are named.
    if (const std::vector<CameraFailure> failures = cameras.Failures();
        cameras.Count() > 1 && !failures.empty()) {
      const std::string text = CameraFailuresText(failures);
      ui.Synchronize([&] { ui.ShowMessage(text); });
    }
  }).detach();
  Form1.Show();
  ui.RunMessageLoop();
  // Closing the window ends the process at once: no thread is asked to stop or waited for, and
  // every connection ends with the process.
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}

// Serves until the process is ended; returns only if a listener could not start.
int RunWithoutWindow(const std::string& program, const ProgramSettings& settings,
                     const std::shared_ptr<Metrics>& metrics,
                     const CameraSet::EventsFor& eventsFor) {
  ConsoleUi ui;
  CameraSet cameras(ui, settings.address, settings.port, settings.cameras, settings.stream,
                    settings.labelPattern, eventsFor);
  cameras.Start();
  const std::vector<std::optional<std::uint16_t>> listening = cameras.WaitUntilListening();
  const std::vector<std::uint16_t> ports = PortsTaken(listening);
  if (const std::vector<CameraFailure> failures = cameras.Failures(); !failures.empty()) {
    if (cameras.Count() == 1) {
      // The report is on standard error already; this says where, why and what to try.
      std::fprintf(
          stderr, "%s\n",
          CannotServeLine(program, settings.address, settings.port, failures.front().failure.error)
              .c_str());
    } else {
      // Without a window nobody would see which cameras serve: all serve, or the program ends.
      std::fprintf(stderr, "%s\n",
                   CamerasCannotServeLine(program, settings.address, failures).c_str());
    }
    return EXIT_FAILURE;
  }
  PrintAddress(settings.address, ports);
  const RtspStart rtspStart = StartRtsp(program, settings, cameras, listening);
  if (rtspStart.failed) return EXIT_FAILURE;
  const MetricsStart metricsStart = StartMetrics(program, settings, metrics);
  if (metricsStart.failed) return EXIT_FAILURE;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

}  // namespace

int RunApplication(int argc, char** argv) {
  LimitAllocatorArenas();
  UseStartingConsole();
  EndOnTerminationSignals();
  IgnoreSigPipe();
  const char* argv0 = argc > 0 ? argv[0] : "zembroview";
  const std::string program(FileNameOf(argv0));
  const CommandLineResult parsed = ParseCommandLine(program, ProgramArguments(argc, argv));
  if (!parsed.settings) {
    std::fputs(parsed.out.c_str(), stdout);
    std::fputs(parsed.err.c_str(), stderr);
    return parsed.exitStatus;
  }
  ProgramSettings settings = *parsed.settings;

  // One observer of the server's events for the whole program, or one per camera when there are
  // several, so that their lines and counts name the camera, when a log or the metrics are asked
  // for; without them the server's events go nowhere.
  std::shared_ptr<Metrics> metrics;
  if (settings.metricsPort) {
    // The password checks waiting for their turn, from the login guard of --auth-file; without
    // one the gauge reads 0.
    std::function<std::size_t()> checksWaiting;
    if (const std::shared_ptr<LoginGuard> logins = settings.stream.http.logins) {
      checksWaiting = [logins] { return logins->ChecksWaiting(); };
    }
    metrics = std::make_shared<Metrics>(ZV_VERSION, std::move(checksWaiting), settings.cameras,
                                        settings.stream.faults ? FaultCounts::On : FaultCounts::Off,
                                        settings.rtspPort ? RtspCounts::On : RtspCounts::Off);
  }
  std::shared_ptr<EventLog> log;
  if (settings.log) {
    log = std::make_shared<EventLog>(*settings.log, std::make_shared<StandardErrorSink>());
    settings.stream.refusalReport = RefusalReport::EventsLog;
  }
  CameraSet::EventsFor eventsFor;
  if ((log || metrics) && settings.cameras == 1) {
    settings.stream.events = std::make_shared<ServerObserver>(log, metrics);
  } else if (log || metrics) {
    eventsFor = [log, metrics](int number) -> std::shared_ptr<ServerEvents> {
      return std::make_shared<ServerObserver>(log, metrics, number);
    };
  }
  // The listener's lines name the program as it was started, as every other line does.
  settings.stream.notice = [program](const std::string& line) {
    const std::string whole = program + ": " + line + "\n";
    std::fputs(whole.c_str(), stderr);
    std::fflush(stderr);
  };

  // With a password file, SIGHUP reads it again; without one it ends the program, as by
  // default. Set up before the window or the listener starts a thread.
  std::optional<HangupWatch> reloads;
  if (!settings.authFile.empty()) {
    reloads.emplace([&settings, &program] {
      for (const std::string& line :
           ReloadCredentials(*settings.stream.http.logins, settings.authFile, program)) {
        std::fprintf(stderr, "%s\n", line.c_str());
      }
      std::fflush(stderr);
    });
  }

  if (settings.window == WindowChoice::WhereThereIsADisplay) {
    const DesktopOpening desktop = OpenDesktopSession(argv0, ApplicationTitle(ProgramPath(argv0)));
    if (desktop.ui) RunWindow(*desktop.ui, program, settings, metrics, eventsFor);
    if (!desktop.failure.empty()) {
      std::fprintf(stderr, "%s: %s; serving without a window\n", program.c_str(),
                   desktop.failure.c_str());
      std::fflush(stderr);
    }
  }
  return RunWithoutWindow(program, settings, metrics, eventsFor);
}

}  // namespace zv
