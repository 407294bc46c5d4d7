#include "DataTestSupport.h"

#include "data/DatabaseWorker.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <stdexcept>
#include <vector>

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
};

QTEST_GUILESS_MAIN(DatabaseWorkerTest)
#include "DatabaseWorkerTest.moc"
