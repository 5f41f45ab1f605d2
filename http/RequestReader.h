// Reads a request head from a connection, within a size and a time limit, so that no client can
// hold a worker or its memory for longer or more than that, whatever it sends.
#pragma once

#include <chrono>

#include "http/HttpRequestParser.h"
#include "http/RequestHeadAssembler.h"
#include "http/RequestRoute.h"
#include "net/FileDescriptor.h"

namespace zv {

struct RequestRead {
  RequestEnd end = RequestEnd::Closed;
  RequestHead head;
};

// Reads until the head is complete, is malformed, passes kRequestHeadLimitBytes, or `timeLimit`
// has passed since the call; bytes after the head are left unread or dropped.
RequestRead ReadRequestHead(const FileDescriptor& socket, std::chrono::milliseconds timeLimit);

}  // namespace zv
