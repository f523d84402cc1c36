/*
 * Keeps one copy running with two files that share a base name: a locked file that puts starting
 * copies in a queue, and a local socket that marks the registered one. A starting copy takes the
 * lock, probes the socket, then either hands its command line over or registers, which gives the
 * lock up. In the registered copy each connection first raises the window, then its bytes are
 * gathered on the socket object until a message is whole, handled and answered with four bytes.
 */
#include "app/InstanceChecker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>
#include <QtEndian>
#include <cerrno>

#include "app/HandOff.h"
#include "core/AppFolders.h"
#include "core/QmLogger.h"

namespace {

constexpr int kAnswerTimeoutMs = 10000;

QString RuntimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // Both copies must resolve the same folder, or they look for different files and never meet.
    if (!runtime.isEmpty())
        return QString::fromLocal8Bit(runtime);
    return QString::fromStdString(GetDataRoot());
}

// One running copy per user and data root: a copy on another data root (SONNEX_DATA_ROOT) is
// another installation's program and must not hand its work to this one.
QString BaseName() {
    // Twelve hex digits keep the socket path short however long the data root is; Linux allows
    // about 108 bytes. Under /run/user/1000 the whole path comes to 83.
    const QByteArray root =
        QCryptographicHash::hash(QByteArray::fromStdString(NormalisePath(GetDataRoot())),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    return QStringLiteral("Sonnex-%1-%2-%3")
        .arg(QLatin1String(CInstanceChecker::kUniqueName))
        .arg(getuid())
        .arg(QLatin1String(root));
}

}  // namespace

CInstanceChecker::CInstanceChecker(QObject* parent) : QObject(parent) {}

CInstanceChecker::~CInstanceChecker() {
    ReleaseLock();
}

QString CInstanceChecker::LockPath() const {
    return RuntimeFolder() + "/" + BaseName() + ".lock";
}

QString CInstanceChecker::SocketPath() const {
    return RuntimeFolder() + "/" + BaseName() + ".socket";
}

bool CInstanceChecker::TakeLock() {
    if (m_lockFd >= 0)
        return true;
    const QByteArray path = LockPath().toLocal8Bit();
    // Close-on-exec matters because a child that inherited the descriptor would keep the lock
    // alive after this process died.
    m_lockFd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        return false;
    // Blocks until the holder unlocks or ends; a signal merely restarts the wait.
    while (flock(m_lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(m_lockFd);
            m_lockFd = -1;
            return false;
        }
    }
    return true;
}

void CInstanceChecker::ReleaseLock() {
    if (m_lockFd < 0)
        return;
    flock(m_lockFd, LOCK_UN);
    close(m_lockFd);
    m_lockFd = -1;
}

// Ask while holding the lock, or another copy could register right after the answer. The probe
// itself already makes the running copy emit activateRequested.
bool CInstanceChecker::IsOtherRunning() const {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    const bool connected = socket.waitForConnected(2000);
    socket.abort();
    return connected;
}

int CInstanceChecker::ActivateOther(const QString& commandLine) const {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(2000))
        return -1;
    // Connecting was enough to bring the window forward, so no answer is awaited.
    if (commandLine.isEmpty()) {
        socket.disconnectFromServer();
        return 1;
    }
    socket.write(HandOffMessage::Encode(commandLine));
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
        return -1;
    QByteArray answer;
    // The answer may come in pieces, and each wait gets the full timeout anew.
    while (answer.size() < 4 && socket.waitForReadyRead(kAnswerTimeoutMs))
        answer += socket.readAll();
    socket.disconnectFromServer();
    if (answer.size() < 4)
        return -1;
    return static_cast<int>(qFromLittleEndian<quint32>(answer.constData()));
}

// Call with the lock held and no other copy found, since the socket file is removed
// unconditionally. After a failure the lock is kept and the call can be repeated.
bool CInstanceChecker::Register() {
    if (m_server)
        return true;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that ended without cleaning up answers nobody: replace it.
    QLocalServer::removeServer(SocketPath());
    if (!server->listen(SocketPath())) {
        MainLog()->Log("System - *** ERROR *** Cannot listen on '%s': %s\n",
                       SocketPath().toLocal8Bit().constData(),
                       server->errorString().toLocal8Bit().constData());
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &CInstanceChecker::OnNewConnection);
    // Only now, with the socket listening, may a waiting copy go on and probe it.
    ReleaseLock();
    return true;
}

bool CInstanceChecker::IsRegistered() const {
    return m_server != nullptr;
}

void CInstanceChecker::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        emit activateRequested();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came before the connection above would not be announced again.
        if (socket->bytesAvailable() > 0)
            OnReadable(socket);
    }
}

void CInstanceChecker::OnReadable(QLocalSocket* socket) {
    QByteArray buffer = socket->property("handOff").toByteArray() + socket->readAll();
    // WholeSize gives nothing for a short header too, so the size check tells the cases apart: 5
    // bytes wait for more, 8 with a bad length are refused.
    if (buffer.size() >= HandOffMessage::kHeaderSize && !HandOffMessage::WholeSize(buffer)) {
        MainLog()->Log(
            "System - *** ERROR *** Refused a command line hand-off of %lld bytes "
            "with a bad length.\n",
            static_cast<long long>(buffer.size()));
        socket->abort();
        return;
    }
    const auto whole = HandOffMessage::WholeSize(buffer);
    if (!whole || buffer.size() < *whole) {
        socket->setProperty("handOff", buffer);  // wait for the rest
        return;
    }
    // Cleared before the handler runs, which may open a message box and let this method be entered
    // again.
    socket->setProperty("handOff", QByteArray());
    const auto message = HandOffMessage::Decode(buffer.left(*whole));
    int result = 0;
    // The handler must be connected directly: the result is a local read right after. It stays 0,
    // refused, when decoding fails.
    if (message)
        emit commandLineReceived(message->identifier, message->data, &result);
    QByteArray answer(4, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(result), answer.data());
    socket->write(answer);
    socket->flush();
}
