// How many memory arenas the C library's allocator keeps for the process's threads.
#pragma once

namespace zv {

// Every connection has a thread of its own, and glibc gives threads up to eight arenas per
// processor; memory freed into one arena is reused only by the threads that allocate from it.
// The disc's shared codes of large frames are made by whichever connection needs a position
// first and freed when newer ones replace them, so with many arenas the process keeps much memory
// freed but not reused: at 1920 x 1080 with 100 clients, about twice what each client needs
// (measured with scripts/format-figures.sh: 1,132 KiB a client with glibc's default, 579 KiB with
// two arenas). The connections' frames allocate almost nothing once they run, and the small
// blocks they do are served by each thread's own cache without an arena's lock, so two arenas
// cost the streams nothing. Does nothing where the allocator has no such setting (Windows).
void LimitAllocatorArenas();

}  // namespace zv
