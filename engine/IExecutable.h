#pragma once

// Work that CQuorThread runs on its own thread.
class IExecutable {
public:
    virtual void Execute() = 0; // the thread's body; returns when the work has ended
    virtual void Stop() = 0;    // asks Execute to end and waits for it

protected:
    ~IExecutable() = default; // never deleted through this interface
};
