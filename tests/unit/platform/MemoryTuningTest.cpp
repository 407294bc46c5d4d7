#include "platform/MemoryTuning.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Allocates `count` blocks of `size` bytes, each written to so it is resident.
std::vector<void *> touchedBlocks(int count, std::size_t size)
{
    std::vector<void *> blocks;
    for (int i = 0; i < count; ++i) {
        void *block = std::malloc(size);
        std::memset(block, 0x5A, size);
        blocks.push_back(block);
    }
    return blocks;
}

// Frees every block but the last, which pins the top of the heap so nothing below it is
// trimmed on its own.
void freeAllButLast(std::vector<void *> &blocks)
{
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
        std::free(blocks[i]);
    blocks.erase(blocks.begin(), blocks.end() - 1);
}

constexpr qint64 MB = 1024 * 1024;

}

class MemoryTuningTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
#if !defined(Q_OS_LINUX) || !defined(__GLIBC__)
        QSKIP("the allocator's caches are tuned on Linux with glibc only");
#endif
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer's allocator replaces glibc's, whose caches these tests measure");
#endif
        MemoryTuning::limitAllocatorCaches();
    }

    // An image-sized block freed after a larger one was freed first (which by default raises
    // glibc's threshold and keeps such blocks in the heap) still goes back to the system.
    void freedLargeBlocksLeaveAtOnce()
    {
        std::free(touchedBlocks(1, 8 * MB).front());
        const qint64 before = residentBytes();
        std::vector<void *> images = touchedBlocks(80, 600 * 1024);
        QVERIFY(residentBytes() - before > 40 * MB);
        freeAllButLast(images);
        QVERIFY2(residentBytes() - before < 8 * MB, qPrintable(QString::number((residentBytes() - before) / MB)));
        std::free(images.front());
    }

    // Small blocks freed below a block still in use stay with the allocator until the
    // release hands them back.
    void releaseReturnsFreedSmallBlocks()
    {
        std::vector<void *> blocks = touchedBlocks(40000, 2000);
        freeAllButLast(blocks);
        const qint64 held = residentBytes();
        MemoryTuning::releaseFreeMemory();
        QVERIFY2(held - residentBytes() > 40 * MB, qPrintable(QString::number((held - residentBytes()) / MB)));
        std::free(blocks.front());
    }
};

QTEST_GUILESS_MAIN(MemoryTuningTest)
#include "MemoryTuningTest.moc"
