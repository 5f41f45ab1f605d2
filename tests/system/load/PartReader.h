// Reads the stream from a connected socket, keeping only the bytes not read yet, so that a
// client may read for as long as a soak lasts in constant memory. Reads block as the socket
// does (a LoopbackClient's gives up after kIoTimeout).
#pragma once

#include <string>

#include "net/FileDescriptor.h"
#include "tests/system/load/StreamBytes.h"

namespace zv::test {

class PartReader {
 public:
  // `socket` must outlive the reader, and nothing else may read from it.
  explicit PartReader(const FileDescriptor& socket) : socket_(socket) {}

  // Each is false on end of stream, error, time-out or malformed bytes.
  bool ReadHead(std::string& head);
  bool ReadPart(StreamPart& part);

 private:
  // Parses the next item with `parse`, receiving more bytes until it is complete.
  template <class Parse>
  bool ReadItem(Parse&& parse);
  bool Fill();

  const FileDescriptor& socket_;
  std::string buffer_;
  std::size_t begin_ = 0;
};

}  // namespace zv::test
