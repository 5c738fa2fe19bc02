#pragma once

#include <sys/types.h>

#include <vector>

// Keeps every core but one busy for its lifetime: one spinning child process
// per other online core, killed and reaped on destruction (and killed by the
// kernel should this process die first). Processes, not threads, so the
// caller's thread count stays its own.
class CpuLoad {
  public:
    CpuLoad();
    ~CpuLoad();
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

    int processes() const { return static_cast<int>(m_children.size()); }

  private:
    std::vector<pid_t> m_children;
};
