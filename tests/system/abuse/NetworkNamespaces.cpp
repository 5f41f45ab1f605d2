#include "tests/system/abuse/NetworkNamespaces.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "net/FileDescriptor.h"
#include "testing/ChildProcess.h"

namespace zv::test {
namespace {

constexpr std::chrono::seconds kCommandTimeout{20};

}  // namespace

NetworkNamespaces::NetworkNamespaces() {
  // Named after the process, so that test programs running side by side never meet.
  const std::string id = std::to_string(::getpid());
  server_ = "zv" + id + "s";
  client_ = "zv" + id + "c";
  if (!Ip({"netns", "add", server_})) return;
  made_ = true;
  if (!Ip({"netns", "add", client_})) return;
  // Interface names are at most 15 characters; these are at most 10.
  const std::string serverLink = server_;
  const std::string clientLink = client_;
  if (!Ip({"link", "add", serverLink, "netns", server_, "type", "veth", "peer", "name", clientLink,
           "netns", client_}) ||
      !Ip({"-n", server_, "address", "add", std::string(kServerAddress) + "/30", "dev",
           serverLink}) ||
      !Ip({"-n", client_, "address", "add", "10.200.0.2/30", "dev", clientLink}) ||
      !Ip({"-n", server_, "link", "set", serverLink, "up"}) ||
      !Ip({"-n", client_, "link", "set", clientLink, "up"})) {
    return;
  }
}

NetworkNamespaces::~NetworkNamespaces() {
  if (!made_) return;
  // Removing a namespace removes its end of the veth pair, and with it the other end.
  RunProcess({"ip", "netns", "delete", server_}, kCommandTimeout);
  RunProcess({"ip", "netns", "delete", client_}, kCommandTimeout);
}

bool NetworkNamespaces::Ip(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"ip"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ProcessResult run = RunProcess(argv, kCommandTimeout);
  if (run.started && run.exitCode == 0) return true;
  std::string command;
  for (const std::string& word : argv) command += (command.empty() ? "" : " ") + word;
  problem_ = "'" + command + "' failed: " + (run.started ? run.err : "ip is not installed");
  return false;
}

const std::string& NetworkNamespaces::Name(Side side) const {
  return side == Side::Server ? server_ : client_;
}

bool NetworkNamespaces::RunInside(Side side, const std::function<void()>& work) const {
  const FileDescriptor name(::open(("/run/netns/" + Name(side)).c_str(), O_RDONLY | O_CLOEXEC));
  if (!name.Valid()) return false;
  bool entered = false;
  // setns changes the namespace of the calling thread only, and threads it starts inherit it.
  std::thread([&] {
    entered = ::setns(name.Get(), CLONE_NEWNET) == 0;
    if (entered) work();
  }).join();
  return entered;
}

bool NetworkNamespaces::CutTraffic(Side side) const {
  // One nft command line: a table whose two chains drop everything coming in and going out.
  const std::string rules =
      "add table inet zvcut; "
      "add chain inet zvcut in { type filter hook input priority 0 ; policy drop ; }; "
      "add chain inet zvcut out { type filter hook output priority 0 ; policy drop ; }";
  const ProcessResult run =
      RunProcess({"ip", "netns", "exec", Name(side), "nft", rules}, kCommandTimeout);
  return run.started && run.exitCode == 0;
}

}  // namespace zv::test
