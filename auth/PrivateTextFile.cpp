#include "auth/PrivateTextFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "auth/ReadOnlyFile.h"

namespace zv {
namespace {

// The permission bits as chmod takes them, e.g. "0644".
std::string OctalMode(mode_t permissions) {
  std::string text(4, '0');
  for (int digit = 3; digit >= 0; --digit) {
    text[static_cast<std::size_t>(digit)] = static_cast<char>('0' + (permissions & 07));
    permissions >>= 3;
  }
  return text;
}

std::string SizeText(std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// How the mode bits of group and others open the file to them, the worst first.
std::string_view AccessOfOthers(mode_t others) {
  if ((others & (S_IRGRP | S_IROTH)) != 0) return "readable";
  if ((others & (S_IWGRP | S_IWOTH)) != 0) return "writable";
  return "executable";
}

// How one entry's permissions open the file, the worst first.
std::string_view AccessOf(unsigned permissions) {
  if ((permissions & 04) != 0) return "readable";
  if ((permissions & 02) != 0) return "writable";
  return "executable";
}

// The first entry of `list` with tag `tag` that is granted anything of `permissions` after the
// mask, with only what it is granted of them; nothing when none is.
std::optional<AccessEntry> FirstGranting(const std::vector<AccessEntry>& list, AccessTag tag,
                                         unsigned permissions) {
  unsigned mask = 07;
  for (const AccessEntry& entry : list)
    if (entry.tag == AccessTag::Mask) mask = entry.permissions;
  // Others are not under the mask.
  if (tag == AccessTag::Other) mask = 07;
  for (AccessEntry entry : list) {
    entry.permissions &= mask & permissions;
    if (entry.tag == tag && entry.permissions != 0) return entry;
  }
  return std::nullopt;
}

// A file with an access list (setfacl) beyond its mode is private when others and every group
// can do nothing with it, and the users it names can only read it: that is how an administrator
// lets a service user read a file it does not own (systemd's LoadCredential= copies are such
// files too). A group is refused because it may hold any number of users, now or later. What a
// named user or group, or the owning group, is granted is capped by the mask. With a list, the
// mode's group bits show the mask rather than the owning group, so the mode alone would refuse
// every such file, and its advice (chmod 600, which clears the mask) would take the service
// user's reading away; the advice here names the one change that takes away only what is too
// much.
Status CheckAccessList(const std::string& path, const FileFacts& facts) {
  const std::vector<AccessEntry>& list = facts.accessList;
  if (const std::optional<AccessEntry> other = FirstGranting(list, AccessTag::Other, 07)) {
    return Problem{path + " is " + std::string(AccessOf(other->permissions)) +
                   " by other users (mode " + OctalMode(facts.permissions) +
                   "); make it private to them with: chmod o= " + path};
  }
  if (const std::optional<AccessEntry> group = FirstGranting(list, AccessTag::OwningGroup, 07)) {
    return Problem{path + " is " + std::string(AccessOf(group->permissions)) +
                   " by its group through its access list; take that away with: setfacl -m g::- " +
                   path};
  }
  if (const std::optional<AccessEntry> group = FirstGranting(list, AccessTag::Group, 07)) {
    const std::string id = std::to_string(group->id);
    return Problem{path + " is " + std::string(AccessOf(group->permissions)) + " by group " + id +
                   " through its access list; take that away with: setfacl -x g:" + id + " " +
                   path};
  }
  if (const std::optional<AccessEntry> user = FirstGranting(list, AccessTag::User, 03)) {
    const std::string id = std::to_string(user->id);
    return Problem{path + " is " + std::string(AccessOf(user->permissions)) + " by user " + id +
                   " through its access list; let that user only read it with: setfacl -m u:" + id +
                   ":r " + path};
  }
  return {};
}

}  // namespace

Result<std::string> ReadPrivateTextFile(const std::string& path, std::size_t maxBytes) {
  const SysResult<FileDescriptor> file = OpenReadOnly(path);
  if (!file.ok()) {
    return Problem{path + ": cannot open it: " + SysStatus{file.error}.Message()};
  }
  const SysResult<FileFacts> facts = ExamineFile(file.value);
  if (!facts.ok()) {
    return Problem{path + ": cannot examine it: " + SysStatus{facts.error}.Message()};
  }
  if (!facts.value.regular) {
    return Problem{path + " is not a regular file"};
  }
  const mode_t others = facts.value.permissions & (S_IRWXG | S_IRWXO);
  if (!facts.value.accessList.empty()) {
    if (const Status listed = CheckAccessList(path, facts.value); !listed.ok()) {
      return Problem{std::string(listed.problem())};
    }
  } else if (others != 0) {
    return Problem{path + " is " + std::string(AccessOfOthers(others)) + " by other users (mode " +
                   OctalMode(facts.value.permissions) + "); make it private with: chmod 600 " +
                   path};
  }
  if (facts.value.sizeBytes > maxBytes) {
    return Problem{path + " is larger than " + SizeText(maxBytes)};
  }
  SysResult<std::string> text = ReadAtMost(file.value, maxBytes);
  if (text.error == EFBIG) {
    return Problem{path + " is larger than " + SizeText(maxBytes)};
  }
  if (!text.ok()) {
    return Problem{path + ": cannot read it: " + SysStatus{text.error}.Message()};
  }
  return std::move(text.value);
}

}  // namespace zv
