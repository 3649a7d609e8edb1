// The scratch buffer of text replacement: when it takes, keeps and resizes its
// block, and that it gives the block back.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include "runtime/grow_buffer.h"
#include "runtime/memory_probes.h"

namespace {

// A buffer that already holds `size` bytes of 'o' in a block of `capacity`
// (no block when capacity is 0), as earlier appends would have left it.
void Prepare(GrowBuffer &buffer, int32_t capacity, int32_t size)
{
    if (capacity == 0)
        return;
    // Prepare's own HeapAlloc runs before any HeapCallLog exists, so it never shows up in a test's
    // log. Only the first `size` bytes are filled; the rest of the block is left as the heap gave
    // it.
    buffer.data = static_cast<char *>(HeapAlloc(GetProcessHeap(), 0, capacity));
    memset(buffer.data, 'o', size);
    buffer.capacity = capacity;
    buffer.size = size;
}

// The rows follow one rule: when the bytes no longer fit, or the block would be more than 256
// bytes larger than needed, the buffer asks for need + 128. For example, 10 + 129 = 139 overflows
// 138, so it asks for 267, and 100 + 20 = 120 leaves 880 spare in 1000, so it shrinks to 248.
TEST(GrowBuffer, AppendKeepsABlockWithin256BytesOfNeedElseAsksFor128Spare)
{
    enum Expect { Nothing, Take, Resize };
    struct Row {
        int32_t capacity, size, count;
        Expect call;
        int32_t capacityAfter;
    } rows[] = {
        {0, 0, 0, Nothing, 0},
        {0, 0, -3, Nothing, 0},
        {0, 0, 1, Take, 129},
        {0, 0, 10, Take, 138},
        {138, 10, 128, Nothing, 138},    // exactly full
        {138, 10, 129, Resize, 267},     // one byte short
        {138, 10, 0, Nothing, 138},
        {300, 0, 44, Nothing, 300},      // 256 bytes too large: kept
        {300, 0, 43, Resize, 171},       // 257 bytes too large: shrunk
        {1000, 900, 50, Nothing, 1000},
        {1000, 100, 20, Resize, 248},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("capacity " + std::to_string(row.capacity) + " size " + std::to_string(row.size) +
                     " append " + std::to_string(row.count));
        // A negative count builds an empty string, so `sizeAfter` and the expected contents treat
        // it as appending nothing.
        const std::string bytes(row.count > 0 ? row.count : 0, 'n');
        void *finalBlock = nullptr;
        // The log is created inside the scope but must outlive the buffer, so that it catches the
        // destructor's HeapFree and can still be read afterwards.
        std::optional<HeapCallLog> destructorLog;
        {
            GrowBuffer buffer;
            Prepare(buffer, row.capacity, row.size);
            void *before = buffer.data;
            HeapCallLog appendLog;
            ASSERT_TRUE(appendLog.Applied());
            EXPECT_TRUE(buffer.Append(bytes.data(), row.count));
            // Stopping here keeps the allocations made by the checks below out of the log.
            appendLog.Stop();

            const int32_t sizeAfter = row.size + static_cast<int32_t>(bytes.size());
            EXPECT_EQ(buffer.capacity, row.capacityAfter);
            EXPECT_EQ(buffer.size, sizeAfter);
            if (row.call == Nothing) {
                EXPECT_EQ(appendLog.Count(), 0u);
                EXPECT_EQ(buffer.data, before);
            } else {
                ASSERT_EQ(appendLog.Count(), 1u);
                EXPECT_EQ(appendLog[0].kind, row.call == Take ? HeapCallLog::Alloc : HeapCallLog::ReAlloc);
                // The size requested must equal the new capacity, with flags zero.
                EXPECT_EQ(appendLog[0].size, static_cast<SIZE_T>(row.capacityAfter));
                EXPECT_EQ(appendLog[0].flags, 0u);
                EXPECT_EQ(buffer.data, appendLog[0].result);
            }
            if (sizeAfter > 0) {
                EXPECT_EQ(std::string(buffer.data, sizeAfter), std::string(row.size, 'o') + bytes);
            }
            finalBlock = buffer.data;
            // `appendLog` was built after `buffer`, so it is destroyed first. That leaves this log
            // to see only the buffer's own release.
            destructorLog.emplace();   // watches the buffer go out of scope
        }
        HeapCallLog &log = *destructorLog;
        log.Stop();
        // A block exists only if one was prepared or taken. Rows with an empty buffer and a count
        // of zero or less never get one.
        if (finalBlock) {
            ASSERT_EQ(log.Count(), 1u);
            EXPECT_EQ(log[0].kind, HeapCallLog::Free);
            EXPECT_EQ(log[0].block, finalBlock);
        } else {
            EXPECT_EQ(log.Count(), 0u);
        }
    }
}

TEST(GrowBuffer, RefusedAppendLeavesTheBufferAsItWas)
{
    struct Row {
        int32_t capacity, size, count;
    } rows[] = {{0, 0, 5}, {138, 10, 200}, {600, 0, 10}};
    for (const Row &row : rows) {
        SCOPED_TRACE("capacity " + std::to_string(row.capacity) + " append " + std::to_string(row.count));
        GrowBuffer buffer;
        Prepare(buffer, row.capacity, row.size);
        char *data = buffer.data;
        const std::string bytes(row.count, 'n');
        {
            HeapCallLog log;
            // Refusing both calls covers every row's need: a first take, a grow, or a shrink such
            // as 600 down to 138.
            log.refuseAlloc = log.refuseReAlloc = true;
            EXPECT_FALSE(buffer.Append(bytes.data(), row.count));
            // Exactly one call shows the refused Append gives up without trying another route.
            EXPECT_EQ(log.Count(), 1u);
        }
        EXPECT_EQ(buffer.data, data);
        EXPECT_EQ(buffer.capacity, row.capacity);
        EXPECT_EQ(buffer.size, row.size);
        if (data) {
            EXPECT_EQ(std::string(data, row.size), std::string(row.size, 'o'));
        }
    }
}

TEST(GrowBuffer, ReleaseGivesTheBlockBackAndEmptiesTheBuffer)
{
    GrowBuffer buffer;
    // From empty, three bytes take a 131-byte block (3 + 128).
    ASSERT_TRUE(buffer.Append("abc", 3));
    char *data = buffer.data;
    HeapCallLog log;
    buffer.Release();
    buffer.Release();   // a second release has nothing left to free
    log.Stop();
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log[0].kind, HeapCallLog::Free);
    EXPECT_EQ(log[0].block, data);
    // Release resets all three fields, so the buffer is as if newly constructed.
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0);
    EXPECT_EQ(buffer.size, 0);
}

}  // namespace
