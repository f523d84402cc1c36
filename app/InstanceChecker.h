#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One running copy of the program per user and data root. A starting copy takes a lock file and
// holds it until it has registered as the running instance (after login); a copy started meanwhile
// waits for the lock, then finds the registered instance and hands its command line over a local
// socket.
class CInstanceChecker : public QObject {
    Q_OBJECT
public:
    // The program's own unique name; the lock file and socket names derive from it.
    static constexpr const char* kUniqueName = "711ECF4D-7A82-467c-87AB-A07BA4283E40";

    explicit CInstanceChecker(QObject* parent = nullptr);
    ~CInstanceChecker() override;

    // Waits for the single-instance lock. False when the lock file cannot be used at all.
    bool TakeLock();
    void ReleaseLock();

    // True when a registered instance answers on the socket.
    bool IsOtherRunning() const;

    // Brings the running instance forward and, when the command line is not empty, hands it
    // over. Returns the running instance's answer (1 accepted, 0 refused), or -1 when nothing
    // answered.
    int ActivateOther(const QString& commandLine) const;

    // Becomes the running instance: listen on the socket, then release the lock.
    bool Register();
    bool IsRegistered() const;

    QString LockPath() const;
    QString SocketPath() const;

signals:
    // Any copy that contacts this instance asks for the main window to come forward.
    void activateRequested();
    // A whole hand-off message; the handler returns the answer for the other copy through
    // `*result` (1 accepted, 0 refused).
    void commandLineReceived(quint32 identifier, const QByteArray& data, int* result);

private:
    void OnNewConnection();
    void OnReadable(QLocalSocket* socket);

    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};
