#pragma once

#include <set>
#include <string>

// What each system supplies to output_file.cpp: app/output/posix/output_file.cpp and
// app/output/win32/output_file.cpp. Each returns 0, or -1 with errno set.
namespace zarnok::output::native {

// The process's umask (0 where files have no permission bits).
int CurrentUmask();

// Gives the new file `fd` that replaces `target` the mode `target` has, or, for a new file, the
// mode `mask` allows.
int KeepMode(int fd, const std::string& target, int mask);

// Makes the written file `fd` durable, where the system does that file by file; `alone`: it is
// the only file of its set.
int SyncFile(int fd, bool alone);

// Makes every file written in `directories` durable, where the system does that for a whole file
// system at once; nothing when the set is `alone`.
int SyncFileSystems(const std::set<std::string>& directories, bool alone);

// Renames `from` to `to`, replacing `to`.
int Rename(const std::string& from, const std::string& to);

}  // namespace zarnok::output::native
