#include "DataTestSupport.h"

#include "data/DatabaseWorker.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>

#include <stdexcept>
#include <vector>

namespace {

// A caller of the worker that nobody awaits, as a save begun by a screen on its way out.
QCoro::Task<> postAndMark(DatabaseWorker &worker, int sleepMs, bool &resumed)
{
    co_await worker.post([sleepMs] { QThread::msleep(sleepMs); });
    resumed = true;
}

}

// Each job and its answer cross between threads: under ThreadSanitizer (scripts/test
// --thread) these tests also check that the hand-off orders the plain memory both sides
// touch.
class DatabaseWorkerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jobsRunInOrderOnTheWorkerAndAnswerOnTheCaller()
    {
        DatabaseWorker worker;
        QThread *const caller = QThread::currentThread();
        std::vector<int> ran;  // written by the jobs only, read here once they answered
        auto job = [&ran](int value) {
            return [&ran, value] {
                ran.push_back(value);
                return QThread::currentThread();
            };
        };
        std::vector<QCoro::Task<QThread *>> answers;
        for (int value = 0; value < 50; ++value)
            answers.push_back(worker.post(job(value)));
        for (QCoro::Task<QThread *> &answer : answers) {
            QThread *const jobThread = QCoro::waitFor(std::move(answer));
            QVERIFY(jobThread != caller);
            QCOMPARE(QThread::currentThread(), caller);
        }
        std::vector<int> expected(50);
        for (int value = 0; value < 50; ++value)
            expected[size_t(value)] = value;
        QCOMPARE(ran, expected);
    }

    void answersCarryValuesAndExceptions()
    {
        DatabaseWorker worker;
        auto words = [] { return QStringList{QStringLiteral("một"), QStringLiteral("hai")}; };
        QCOMPARE(QCoro::waitFor(worker.post(words)), (QStringList{QStringLiteral("một"), QStringLiteral("hai")}));

        auto failing = []() -> int { throw std::runtime_error("disk I/O error"); };
        QCOMPARE(errorText(worker.post(failing)), QStringLiteral("disk I/O error"));
        auto failingVoid = [] { throw std::runtime_error("database is locked"); };
        QCOMPARE(errorText(worker.post(failingVoid)), QStringLiteral("database is locked"));
        // The worker goes on after a failed job.
        auto answer = [] { return 42; };
        QCOMPARE(QCoro::waitFor(worker.post(answer)), 42);
    }

    // The client's last step: callers left waiting are resumed while the event loop can
    // still deliver their answers, within the limit given.
    void finishPendingResumesCallersNobodyAwaits()
    {
        using namespace std::chrono_literals;
        DatabaseWorker worker;
        QElapsedTimer idle;
        idle.start();
        QVERIFY(worker.finishPending(5s));  // nothing in flight: at once
        QVERIFY(idle.elapsed() < 1000);

        bool resumed = false;
        postAndMark(worker, 50, resumed);
        QVERIFY(!resumed);
        QVERIFY(worker.finishPending(5s));
        QVERIFY(resumed);

        bool slowResumed = false;
        postAndMark(worker, 500, slowResumed);
        QVERIFY(!worker.finishPending(50ms));
        QVERIFY(!slowResumed);
        QVERIFY(worker.finishPending(5s));
        QVERIFY(slowResumed);
    }
};

QTEST_GUILESS_MAIN(DatabaseWorkerTest)
#include "DatabaseWorkerTest.moc"
