// Runs another process for a test: a private runtime folder, and the
// vl_ipc_peer helper started, awaited and killed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vltest {

// Points VL_RUNTIME_DIR at a fresh private folder for its lifetime, so
// parallel tests never share sockets or lock files; removes it at the end.
class RuntimeDirScope {
public:
    RuntimeDirScope();
    ~RuntimeDirScope();
    RuntimeDirScope(const RuntimeDirScope&) = delete;
    RuntimeDirScope& operator=(const RuntimeDirScope&) = delete;
    const std::string& Path() const { return path_; }
    // Every file left under the folder (relative paths), for leak checks.
    std::vector<std::string> Files() const;

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// The vl_ipc_peer program beside the test binary.
std::string PeerProgram();

class IpcPeer {
public:
    IpcPeer() = default;
    ~IpcPeer();
    IpcPeer(const IpcPeer&) = delete;
    IpcPeer& operator=(const IpcPeer&) = delete;

    // Starts `program` with `args` and waits (up to 10 s) for it to print
    // "ready". False when it could not start or did not get ready.
    bool Start(const std::vector<std::string>& args, const std::string& program = PeerProgram());
    // SIGKILL and reap; true when it was running. Its output stays readable
    // (its children may still write there).
    bool Kill();
    // Waits for the process to end by itself; its exit status or -1 on time-out.
    int WaitExit(int timeoutMs);
    // The "ready" line itself.
    const std::string& ReadyLine() const { return ready_; }
    // The next line the peer printed after "ready" (empty on time-out).
    std::string ReadLine(int timeoutMs);
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
    std::string ready_;
};

}  // namespace vltest
