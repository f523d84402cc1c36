#pragma once

// An event that can be waited on together with other descriptors (poll()): an eventfd.
// A manual-reset event stays signalled until Reset; an auto-reset event is reset by the one
// waiter that takes it (TryTake after poll() reported it readable).
class QmEvent {
public:
    enum class Mode { ManualReset, AutoReset };

    QmEvent(Mode mode, bool initiallySignalled);
    ~QmEvent();

    QmEvent(const QmEvent&) = delete;
    QmEvent& operator=(const QmEvent&) = delete;

    void Set();
    void Reset();
    // True when signalled; never blocks and never resets.
    bool IsSet() const;
    // Waits up to timeoutMs (-1: without limit). An auto-reset event is reset by a successful
    // wait.
    bool Wait(int timeoutMs);
    // For auto-reset events after poll(): takes the signal, false when another waiter had it.
    bool TryTake();

    int Fd() const { return m_fd; }
    Mode GetMode() const { return m_mode; }

private:
    int m_fd;
    Mode m_mode;
};
