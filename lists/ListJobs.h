#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

class QThreadPool;

// Work of the call lists that can take longer than a frame (building a list or the ordered
// copy behind a view) runs here, one job after another on one thread of its own, so that the
// window keeps answering. A job takes the index connection's lock itself; the user-interface
// thread never waits for a job.
namespace list_jobs {

QThreadPool& Pool();

// Runs `work` on the list thread, then `done` on the thread of `context` while it lives.
void Run(QObject* context, std::function<void()> work, std::function<void()> done);

// Blocks until every job has finished (shut-down, tests, benchmarks).
void WaitForAll();

// A number unique among the lists, views and tables of the process, for table names.
uint32_t NewIdentity();

// "SNX2_view%X" and its kind.
std::string TableName(const char* format, uint32_t identity);

}  // namespace list_jobs
