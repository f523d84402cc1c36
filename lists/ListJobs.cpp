#include "lists/ListJobs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <atomic>
#include <cstdio>

namespace list_jobs {

QThreadPool& Pool() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool();
        // One at a time, in order: they share one connection and follow on each other.
        made->setMaxThreadCount(1);
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

void Run(QObject* context, std::function<void()> work, std::function<void()> done) {
    QPointer<QObject> guard(context);
    Pool().start([guard, work = std::move(work), done = std::move(done)]() mutable {
        work();
        if (!QCoreApplication::instance())
            return;
        // Delivered through the application object: the context may go while the job runs,
        // and it is only looked at again on its own thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done)] {
                if (guard && done)
                    done();
            },
            Qt::QueuedConnection);
    });
}

void WaitForAll() {
    Pool().waitForDone();
}

uint32_t NewIdentity() {
    static std::atomic<uint32_t> next{0x1000};
    return next.fetch_add(1);
}

std::string TableName(const char* format, uint32_t identity) {
    char name[64];
    std::snprintf(name, sizeof name, format, identity);
    return name;
}

}  // namespace list_jobs
