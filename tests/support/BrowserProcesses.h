#pragma once

#include <sys/types.h>

#include <chrono>
#include <vector>

// The process groups of the headless browsers that parent has started
// (children of parent whose command line drives a browser over its DevTools
// pipe; each leads a group of its own).
std::vector<pid_t> BrowserGroupsOf(pid_t parent);

// Waits up to limit for parent to have a browser running; its group, or 0.
pid_t AwaitBrowserGroup(pid_t parent, std::chrono::milliseconds limit);

// How many processes, zombies included, are members of group.
int MembersOfGroup(pid_t group);
