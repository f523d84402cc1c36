#pragma once

#include <QObject>

// Carries the index service's notices from its thread to the user-interface thread: emitted
// there, delivered here through a queued connection.
class IndexNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void notice(int code);
};
