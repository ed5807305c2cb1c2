// An exclusive lock on a file of the peers' folder, held from construction to destruction, shared by
// every test process of the run (LockFileEx under Windows, flock natively). Tests that change or
// depend on one of the scripted peer's fixed, unscoped paths take it, so two processes never see
// each other's routes.
#pragma once

#include <string>

class PeerFileLock {
  public:
    explicit PeerFileLock(const std::string& path);
    ~PeerFileLock();
    PeerFileLock(const PeerFileLock&) = delete;
    PeerFileLock& operator=(const PeerFileLock&) = delete;

  private:
    void* handle_ = nullptr;  // the open file (HANDLE, or the descriptor + 1)
};
