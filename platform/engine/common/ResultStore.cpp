// ResultStore: packing rows, the sparse index, and spilling chunks to a temporary file.
#include "common/ResultStore.h"

#include "common/EngineError.h"
#include "common/Packed.h"
#include "common/PackedRecord.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifndef _WIN32
#include <unistd.h>
#endif

namespace engine {

namespace {

constexpr std::size_t ChunkSize = std::size_t(2) << 20;
constexpr std::size_t FirstChunkSize = std::size_t(64) << 10;

// The directory of temporary files: TMPDIR, as every program here honours it, else /tmp.
std::string temporaryDirectory()
{
    const char *tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

// An unnamed file in the temporary directory: unlinked at once, so that nothing is left behind
// however the program ends. Null, with errno set, where it cannot be made.
std::FILE *unnamedTemporaryFile(const std::string &directory)
{
#ifdef _WIN32
    (void)directory;
    return std::tmpfile();
#else
    std::string name = directory + "/datbrowser-XXXXXX";
    const int fd = ::mkstemp(&name[0]);
    if (fd < 0)
        return nullptr;
    ::unlink(name.c_str());
    std::FILE *file = ::fdopen(fd, "w+b");
    if (!file)
        ::close(fd);
    return file;
#endif
}

// Chunks are aligned to and sized like a huge page, so that filling them costs few page faults.
constexpr std::size_t ChunkAlignment = std::size_t(2) << 20;

// Chunks of the usual size that a store let go of (spilled, or closed): the next chunk of any store
// takes one of them before it asks the system, so that a result read past its budget, or run again,
// fills memory that is already there instead of fresh pages the system must clear. At most a
// budget's worth is kept, and nothing once no store is left and the engine has rested.
std::vector<char *> &freeChunks()
{
    // Never destroyed: a store let go of during the process's end still finds it.
    static auto *chunks = new std::vector<char *>;
    return *chunks;
}

constexpr std::size_t MaxFreeChunks = ResultStore::DefaultBudget / ChunkSize;

char *allocateChunk(std::size_t size)
{
    if (size == ChunkSize && !freeChunks().empty()) {
        char *data = freeChunks().back();
        freeChunks().pop_back();
        return data;
    }
    if (size < ChunkAlignment) {
        void *data = std::malloc(size);
        if (!data)
            throw std::bad_alloc();
        return static_cast<char *>(data);
    }
    void *data = std::aligned_alloc(ChunkAlignment, (size + ChunkAlignment - 1) / ChunkAlignment * ChunkAlignment);
    if (!data)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(data, size, MADV_HUGEPAGE);
#endif
    return static_cast<char *>(data);
}

int &storesAlive()
{
    static int alive = 0;
    return alive;
}

} // namespace

ResultStore::Alive::Alive()
{
    ++storesAlive();
}

ResultStore::Alive::~Alive()
{
    --storesAlive();
}

void ResultStore::releaseSpareMemory()
{
    if (storesAlive() > 0 || freeChunks().empty())
        return;
    for (char *chunk : freeChunks())
        std::free(chunk);
    freeChunks().clear();
    freeChunks().shrink_to_fit();
}

ResultStore::ResultStore(int columns, std::size_t budget)
    : m_columns(columns)
    , m_budget(budget)
    , m_row(std::size_t(columns))
{
}

ResultStore::~ResultStore() = default;

void ResultStore::ChunkFree::operator()(char *data) const
{
    if (size == ChunkSize && freeChunks().size() < MaxFreeChunks) {
        freeChunks().push_back(data);
        return;
    }
    std::free(data);
}

void ResultStore::append(const std::vector<Value> &values)
{
    Column *row = m_row.data();
    for (int i = 0; i < m_columns; ++i) {
        Column &column = row[i];
        const Value &value = values[std::size_t(i)];
        column.type = value.type;
        column.integer = value.integer;
        column.real = value.real;
        column.bytes = value.bytes.data();
        column.length = std::uint32_t(value.bytes.size());
    }
    append(row);
}

// Packs row after the rows so far.
void ResultStore::append(const Column *row)
{
    std::size_t size = 0;
    for (int i = 0; i < m_columns; ++i) {
        switch (row[i].type) {
        case Value::Type::Integer:
        case Value::Type::Float:
            size += 9;
            break;
        case Value::Type::Text:
        case Value::Type::Blob:
            size += 5 + row[i].length;
            break;
        case Value::Type::Null:
            size += 1;
            break;
        }
    }
    if (m_chunks.empty() || m_chunks.back().capacity - m_chunks.back().bytes < size) {
        // The first chunk is small: a result of a few rows costs no huge page.
        const std::size_t unit = m_chunks.empty() ? FirstChunkSize : ChunkSize;
        const std::size_t capacity = (size + unit - 1) / unit * unit;
        while (m_bytesInMemory + capacity > m_budget && m_firstInMemory < m_chunks.size())
            spillOldest();
        Chunk chunk;
        chunk.firstRow = m_rows;
        chunk.data = {allocateChunk(capacity), ChunkFree{capacity}};
        chunk.capacity = capacity;
        m_bytesInMemory += capacity;
        m_chunks.push_back(std::move(chunk));
    }
    Chunk &chunk = m_chunks.back();
    if (chunk.rows % MarkEvery == 0)
        chunk.marks.push_back(std::uint32_t(chunk.bytes));
    m_lastRowOffset = chunk.bytes;
    // As PackedRecord.h packs a value. Through locals: a write through the row's bytes could
    // otherwise be any member, read again after it.
    char *at = chunk.data.get() + chunk.bytes;
    const int columns = m_columns;
    for (int i = 0; i < columns; ++i) {
        const Column column = row[i];
        *at++ = char(column.type);
        switch (column.type) {
        case Value::Type::Integer:
            pack(at, column.integer);
            break;
        case Value::Type::Float:
            pack(at, column.real);
            break;
        case Value::Type::Text:
        case Value::Type::Blob:
            pack(at, column.length);
            if (column.length) // an empty blob's bytes are null
                std::memcpy(at, column.bytes, column.length);
            at += column.length;
            break;
        case Value::Type::Null:
            break;
        }
    }
    chunk.bytes += size;
    ++chunk.rows;
    ++m_rows;
}

// The oldest chunk still in memory goes to the temporary file; the one being filled never does.
void ResultStore::spillOldest()
{
    Chunk &chunk = m_chunks[m_firstInMemory];
    const std::string directory = temporaryDirectory();
    // Where the file cannot take the chunk, nothing is lost: the chunk stays in memory, and the
    // rows stored so far stay readable.
    auto failed = [&] {
        const std::string reason = std::strerror(errno ? errno : ENOSPC);
        throw EngineError(StoreFullCode, problem::ResultTooLarge{directory, std::to_string(m_rows), reason});
    };
    if (!m_file) {
        errno = 0;
        m_file.reset(unnamedTemporaryFile(directory));
        if (!m_file)
            failed();
    }
    errno = 0;
    if (std::fseek(m_file.get(), long(m_fileEnd), SEEK_SET) != 0
        || std::fwrite(chunk.data.get(), 1, chunk.bytes, m_file.get()) != chunk.bytes
        || std::fflush(m_file.get()) != 0)
        failed();
    chunk.fileOffset = m_fileEnd;
    m_fileEnd += std::int64_t(chunk.bytes);
    m_bytesInMemory -= chunk.capacity;
    chunk.data.reset();
    ++m_firstInMemory;
}

const char *ResultStore::chunkData(std::size_t index)
{
    const Chunk &chunk = m_chunks[index];
    if (chunk.fileOffset < 0)
        return chunk.data.get();
    if (m_loadedChunk != index) {
        m_loadedChunk = SIZE_MAX;
        m_loaded.resize(chunk.bytes);
        if (std::fseek(m_file.get(), long(chunk.fileOffset), SEEK_SET) != 0
            || std::fread(&m_loaded[0], 1, chunk.bytes, m_file.get()) != chunk.bytes)
            throw EngineError(StoreReadCode, problem::ResultUnreadable{});
        m_loadedChunk = index;
    }
    return m_loaded.data();
}

std::size_t ResultStore::chunkOf(std::int64_t row) const
{
    const auto after = std::upper_bound(m_chunks.begin(), m_chunks.end(), row,
                                        [](std::int64_t r, const Chunk &chunk) { return r < chunk.firstRow; });
    assert(after != m_chunks.begin());
    return std::size_t(after - m_chunks.begin()) - 1;
}

const char *ResultStore::skipRow(const char *at) const
{
    for (int i = 0; i < m_columns; ++i)
        at = skipValue(at);
    return at;
}

const char *ResultStore::locate(std::int64_t index, std::size_t &chunk)
{
    // A walk reads the row after the one it read last: it goes on from there.
    if (index == m_nextRow && m_nextOffset < m_chunks[m_nextChunk].bytes) {
        chunk = m_nextChunk;
        return chunkData(chunk) + m_nextOffset;
    }
    if (index == m_nextRow && m_nextChunk + 1 < m_chunks.size()) {
        chunk = m_nextChunk + 1;
        return chunkData(chunk);
    }
    chunk = chunkOf(index);
    const std::int64_t inChunk = index - m_chunks[chunk].firstRow;
    const char *at = chunkData(chunk) + m_chunks[chunk].marks[std::size_t(inChunk / MarkEvery)];
    for (std::int64_t skip = inChunk % MarkEvery; skip > 0; --skip)
        at = skipRow(at);
    return at;
}

void ResultStore::readUpTo(std::int64_t index, std::size_t chunk, const char *end)
{
    m_nextRow = index + 1;
    m_nextChunk = chunk;
    m_nextOffset = std::size_t(end - chunkData(chunk));
}

bool ResultStore::read(std::int64_t index, std::vector<Value> &values)
{
    if (index < 0 || index >= m_rows)
        return false;
    std::size_t chunk = 0;
    const char *at = locate(index, chunk);
    values.resize(std::size_t(m_columns));
    for (Value &value : values)
        at = unpackValue(at, value);
    readUpTo(index, chunk, at);
    return true;
}

std::string_view ResultStore::packedRow(std::int64_t index)
{
    assert(index >= 0 && index < m_rows);
    std::size_t chunk = m_chunks.size() - 1;
    if (index == m_rows - 1) {
        // The row just appended lies at the end of the chunk being filled, which is never spilled.
        const Chunk &last = m_chunks[chunk];
        m_nextRow = m_rows;
        m_nextChunk = chunk;
        m_nextOffset = last.bytes;
        return {last.data.get() + m_lastRowOffset, last.bytes - m_lastRowOffset};
    }
    const char *at = locate(index, chunk);
    const char *end = skipRow(at);
    readUpTo(index, chunk, end);
    return {at, std::size_t(end - at)};
}

} // namespace engine
