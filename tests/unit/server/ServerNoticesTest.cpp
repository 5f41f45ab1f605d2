// The listener's lines about running out and refusing clients, word for word.
#include <gtest/gtest.h>

#include <cerrno>

#include "server/ServerNotices.h"

namespace zv {
namespace {

// The two shortages end differently: without descriptors new clients wait until others leave,
// while without threads the new client has already been closed.
TEST(ServerNotices, ShortageSaysWhatRanOutAndWhatToRaise) {
  struct Case {
    Shortage shortage;
    // Chooses the advice as well as the name in brackets: EMFILE is the process's own limit, so
    // the line points to ulimit -n, while ENFILE is the whole system's, so it points to
    // fs.file-max.
    int error;
    std::size_t open;
    // A count of 1 is left out of the text; 1200 adds "(1200 times since the last line)" after the
    // open connections.
    std::int64_t times;
    const char* expected;
  };
  const Case cases[] = {
      {Shortage::Descriptors, EMFILE, 1019, 1,
       "out of file descriptors (EMFILE) with 1019 connections open; raise the limit "
       "(ulimit -n, or LimitNOFILE= for the service); new clients wait until others leave"},
      {Shortage::Descriptors, ENFILE, 12, 1,
       "out of file descriptors (ENFILE) with 12 connections open; raise the system's limit "
       "(sysctl fs.file-max); new clients wait until others leave"},
      {Shortage::Descriptors, EMFILE, 60, 1200,
       "out of file descriptors (EMFILE) with 60 connections open (1200 times since the last "
       "line); raise the limit (ulimit -n, or LimitNOFILE= for the service); new clients wait "
       "until others leave"},
      {Shortage::Threads, EAGAIN, 37, 1,
       "out of threads (EAGAIN) with 37 connections open; raise the limit (ulimit -u, or "
       "TasksMax= for the service); the new client was closed"},
      {Shortage::Threads, EAGAIN, 37, 4,
       "out of threads (EAGAIN) with 37 connections open (4 times since the last line); raise "
       "the limit (ulimit -u, or TasksMax= for the service); the new client was closed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortageNotice(c.shortage, c.error, c.open, c.times), c.expected);
  }
}

// Here the count is part of the sentence: 1 reads "a connection" and says nothing of a last line,
// while 52 reads "52 connections" and ends with "since the last line".
TEST(ServerNotices, RefusalNamesTheOptionAndCounts) {
  struct Case {
    Refusal reason;
    // The option's configured value, printed right after its name; it is not a number of clients.
    std::size_t limit;
    std::int64_t times;
    const char* expected;
  };
  const Case cases[] = {
      {Refusal::MaxClients, 100, 1, "refused a connection over --max-clients 100"},
      {Refusal::MaxClients, 100, 52,
       "refused 52 connections over --max-clients 100 since the last line"},
      {Refusal::MaxClientsPerAddress, 2, 1,
       "refused a connection over --max-clients-per-address 2"},
      {Refusal::MaxClientsPerAddress, 2, 7,
       "refused 7 connections over --max-clients-per-address 2 since the last line"},
  };
  for (const Case& c : cases) EXPECT_EQ(RefusalNotice(c.reason, c.limit, c.times), c.expected);
}

// The time down stays in whole milliseconds, 2500 ms and not 2.5 s. Only a count of one takes the
// singular, so 0 gives "0 connections".
TEST(ServerNotices, RebootSaysThePortTheTimeDownAndTheConnectionsReset) {
  EXPECT_EQ(RebootNotice(8082, std::chrono::milliseconds(2500), 0),
            "reboot fault: port 8082 closed for 2500 ms, 0 connections reset");
  EXPECT_EQ(RebootNotice(9000, std::chrono::milliseconds(10), 1),
            "reboot fault: port 9000 closed for 10 ms, 1 connection reset");
}

}  // namespace
}  // namespace zv
