// The rows of a query's result, kept so that a grid can go back to any of them after the
// statement that produced them is gone. Rows are packed one after the other (a type byte, then
// the value) in chunks of two mebibytes; past a memory budget the oldest chunks move to an
// unnamed temporary file and come back on demand, so that ten million rows cost the budget and
// not their size. Rows are found through a sparse index (every 32nd row of a chunk), so the
// index costs bits a row, not bytes.
#pragma once

#include "common/Value.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ResultStore
{
public:
    static constexpr std::size_t DefaultBudget = std::size_t(64) << 20;

    explicit ResultStore(int columns, std::size_t budget = DefaultBudget);
    ~ResultStore();
    ResultStore(const ResultStore &) = delete;
    ResultStore &operator=(const ResultStore &) = delete;

    // One value of a row to append, as it lies in the database client's memory until then: a
    // backend reads its rows straight into the store, without a Value a column.
    struct Column
    {
        Value::Type type = Value::Type::Null;
        std::int64_t integer = 0;
        double real = 0;
        const void *bytes = nullptr; // a text's or a blob's, length of them
        std::uint32_t length = 0;
    };
    // Appends a row, one column a column of the store. Throws EngineError where the temporary
    // file is full.
    void append(const Column *row);
    // Appends a row of values, one per column.
    void append(const std::vector<Value> &values);
    std::int64_t size() const { return m_rows; }
    // Puts row index (from 0) into values; false where there is no such row.
    bool read(std::int64_t index, std::vector<Value> &values);
    int columns() const { return m_columns; }
    // Row index, which must be there, as its packed values lie (see PackedRecord.h), without
    // their count; valid until the store is next used.
    std::string_view packedRow(std::int64_t index);

    // Bytes of rows held in memory, and whether some went to the temporary file.
    std::size_t bytesInMemory() const { return m_bytesInMemory; }
    bool spilled() const { return m_file != nullptr; }

    // Gives the memory of closed stores back to the system, where no store is left: the engine
    // calls it once it has rested a while. Until then a query run again fills the memory its last
    // run had, instead of fresh pages that the system must clear first.
    static void releaseSpareMemory();

private:
    static constexpr int MarkEvery = 32;
    // Gives a chunk's memory back, to the pool of free chunks where it has the usual size.
    struct ChunkFree
    {
        std::size_t size;
        void operator()(char *data) const;
    };
    struct Chunk
    {
        std::int64_t firstRow = 0;
        std::int64_t rows = 0;
        std::unique_ptr<char[], ChunkFree> data{nullptr, ChunkFree{0}}; // null once spilled
        std::size_t capacity = 0;
        std::int64_t fileOffset = -1; // where it lies in the temporary file once spilled
        std::size_t bytes = 0;            // bytes used
        std::vector<std::uint32_t> marks; // offset of every MarkEvery-th row
    };
    struct FileCloser
    {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };

    void spillOldest();
    const char *chunkData(std::size_t chunk);
    std::size_t chunkOf(std::int64_t row) const;
    const char *skipRow(const char *at) const;
    // Where row index begins, in the chunk it lies in; the row after it is looked for there next.
    const char *locate(std::int64_t index, std::size_t &chunk);
    // What was read of the chunk: the row after it, where it ends.
    void readUpTo(std::int64_t index, std::size_t chunk, const char *end);

    // Counts the stores alive, for releaseSpareMemory.
    struct Alive
    {
        Alive();
        ~Alive();
        Alive(const Alive &) = delete;
        Alive &operator=(const Alive &) = delete;
    };
    Alive m_alive;
    int m_columns;
    std::size_t m_budget;
    std::vector<Chunk> m_chunks;
    std::int64_t m_rows = 0;
    std::size_t m_bytesInMemory = 0;
    std::size_t m_firstInMemory = 0; // chunks before it are spilled
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::int64_t m_fileEnd = 0;
    std::size_t m_loadedChunk = SIZE_MAX; // a spilled chunk read back, in m_loaded
    std::string m_loaded;
    // Where the last read ended, so that reading on row by row costs no search.
    std::int64_t m_nextRow = -1;
    std::size_t m_nextChunk = 0;
    std::size_t m_nextOffset = 0;
    // Where the last row appended begins in the last chunk: a walk reading on asks for it next.
    std::size_t m_lastRowOffset = 0;
    std::vector<Column> m_row; // a row of values while it is appended
};

} // namespace engine
