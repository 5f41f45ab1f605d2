// One entry of a file's POSIX access list (ACL), as the system keeps it beside the mode.
#pragma once

#include <cstdint>

namespace zv {

// Whom an entry is for. The owner, the owning group and others are the three the mode bits show
// too; named users and groups exist only in the list, and the mask caps what they, and the
// owning group, are granted.
enum class AccessTag { Owner, User, OwningGroup, Group, Mask, Other };

struct AccessEntry {
  AccessTag tag = AccessTag::Other;
  // What it grants, as the mode's bits for others: 4 read, 2 write, 1 execute.
  unsigned permissions = 0;
  // The user or group named, for User and Group entries.
  std::uint32_t id = 0;
};

}  // namespace zv
