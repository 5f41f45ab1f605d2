// Two network namespaces of a test's own, joined by a veth pair: a private wire between a server
// side and a client side, whose traffic the test can cut as a pulled cable would. Only
// addresses inside these namespaces are used (10.200.0.1 on the server side, 10.200.0.2 on the
// client side), and both namespaces, with their link, are removed when the object goes.
// Making them needs root, or CAP_NET_ADMIN and CAP_SYS_ADMIN.
#pragma once

#include <functional>
#include <string>

namespace zv::test {

class NetworkNamespaces {
 public:
  enum class Side { Server, Client };

  static constexpr const char* kServerAddress = "10.200.0.1";

  NetworkNamespaces();
  ~NetworkNamespaces();
  NetworkNamespaces(const NetworkNamespaces&) = delete;
  NetworkNamespaces& operator=(const NetworkNamespaces&) = delete;

  // Whether both namespaces and their link are up; if not, Problem() says why.
  [[nodiscard]] bool Ready() const { return problem_.empty(); }
  [[nodiscard]] const std::string& Problem() const { return problem_; }

  // Runs `work` on a thread of its own that has entered the side's namespace, and waits for it.
  // Sockets made there, and threads started there, belong to that namespace for good.
  bool RunInside(Side side, const std::function<void()>& work) const;

  // Drops every packet the side sends or receives from now on, without a word to either end.
  bool CutTraffic(Side side) const;

 private:
  [[nodiscard]] const std::string& Name(Side side) const;
  // Runs `ip` with `arguments`; on failure records the command and what it said.
  bool Ip(const std::vector<std::string>& arguments);

  std::string server_;
  std::string client_;
  std::string problem_;
  bool made_ = false;
};

}  // namespace zv::test
