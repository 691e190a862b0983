#pragma once

#include <sys/types.h>

#include <string>

namespace orvo::test {

// Every processor of the machine kept busy by stress-ng (Debian's package
// stress-ng) while the object lives, for a case whose fault shows only when
// the window and its web process wait their turn for a processor. The load
// runs as a child of the test process, which stops it and waits for its end
// when the object goes, however the case ends; it also ends with the test
// process, and after a while of its own should both be stopped.
//
// Where it cannot start, running() is false and trouble() says why.
class CpuLoad {
  public:
    CpuLoad();
    ~CpuLoad();
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& trouble() const { return trouble_; }

  private:
    pid_t pid_ = -1;
    std::string trouble_;
};

}  // namespace orvo::test
