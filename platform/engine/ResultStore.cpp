// ResultStore: packing rows, the sparse index, and spilling chunks to a temporary file.
#include "ResultStore.h"

#include "EngineError.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cstring>

namespace engine {

namespace {

constexpr std::size_t ChunkSize = std::size_t(1) << 20;

template <class T>
void pack(char *&to, const T &value)
{
    std::memcpy(to, &value, sizeof value);
    to += sizeof value;
}

template <class T>
T unpack(const char *&from)
{
    T value;
    std::memcpy(&value, from, sizeof value);
    from += sizeof value;
    return value;
}

[[noreturn]] void throwFileError()
{
    throw EngineError(SQLITE_FULL, "Das Abfrageergebnis passt nicht in den temporären Speicher");
}

} // namespace

ResultStore::ResultStore(int columns, std::size_t budget)
    : m_columns(columns)
    , m_budget(budget)
{
}

ResultStore::~ResultStore() = default;

void ResultStore::append(sqlite3_stmt *statement)
{
    std::size_t size = 0;
    for (int i = 0; i < m_columns; ++i) {
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            size += 9;
            break;
        case SQLITE_TEXT:
            sqlite3_column_text(statement, i);
            size += 5 + std::size_t(sqlite3_column_bytes(statement, i));
            break;
        case SQLITE_BLOB:
            sqlite3_column_blob(statement, i);
            size += 5 + std::size_t(sqlite3_column_bytes(statement, i));
            break;
        default:
            size += 1;
            break;
        }
    }
    if (m_chunks.empty() || m_chunks.back().data.capacity() - m_chunks.back().data.size() < size) {
        if (!m_chunks.empty())
            m_chunks.back().bytes = m_chunks.back().data.size();
        while (m_bytesInMemory + std::max(ChunkSize, size) > m_budget && m_firstInMemory < m_chunks.size())
            spillOldest();
        Chunk chunk;
        chunk.firstRow = m_rows;
        chunk.data.reserve(std::max(ChunkSize, size));
        m_bytesInMemory += chunk.data.capacity();
        m_chunks.push_back(std::move(chunk));
    }
    Chunk &chunk = m_chunks.back();
    if (chunk.rows % MarkEvery == 0)
        chunk.marks.push_back(std::uint32_t(chunk.data.size()));
    const std::size_t start = chunk.data.size();
    chunk.data.resize(start + size);
    char *at = &chunk.data[start];
    for (int i = 0; i < m_columns; ++i) {
        const int type = sqlite3_column_type(statement, i);
        *at++ = char(type);
        switch (type) {
        case SQLITE_INTEGER:
            pack(at, sqlite3_int64(sqlite3_column_int64(statement, i)));
            break;
        case SQLITE_FLOAT:
            pack(at, sqlite3_column_double(statement, i));
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void *bytes = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(statement, i))
                                                    : sqlite3_column_blob(statement, i);
            const auto length = std::uint32_t(sqlite3_column_bytes(statement, i));
            pack(at, length);
            if (length)
                std::memcpy(at, bytes, length);
            at += length;
            break;
        }
        default:
            break;
        }
    }
    ++chunk.rows;
    ++m_rows;
}

// The oldest chunk still in memory goes to the temporary file; the one being filled never does.
void ResultStore::spillOldest()
{
    Chunk &chunk = m_chunks[m_firstInMemory];
    if (!m_file) {
        m_file.reset(std::tmpfile());
        if (!m_file)
            throwFileError();
    }
    chunk.bytes = chunk.data.size();
    if (std::fseek(m_file.get(), long(m_fileEnd), SEEK_SET) != 0
        || std::fwrite(chunk.data.data(), 1, chunk.bytes, m_file.get()) != chunk.bytes)
        throwFileError();
    chunk.fileOffset = m_fileEnd;
    m_fileEnd += std::int64_t(chunk.bytes);
    m_bytesInMemory -= chunk.data.capacity();
    std::string().swap(chunk.data);
    ++m_firstInMemory;
}

const std::string &ResultStore::chunkData(std::size_t index)
{
    const Chunk &chunk = m_chunks[index];
    if (chunk.fileOffset < 0)
        return chunk.data;
    if (m_loadedChunk != index) {
        m_loadedChunk = SIZE_MAX;
        m_loaded.resize(chunk.bytes);
        if (std::fseek(m_file.get(), long(chunk.fileOffset), SEEK_SET) != 0
            || std::fread(&m_loaded[0], 1, chunk.bytes, m_file.get()) != chunk.bytes)
            throw EngineError(SQLITE_IOERR, "Das Abfrageergebnis kann nicht aus dem temporären Speicher gelesen werden");
        m_loadedChunk = index;
    }
    return m_loaded;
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
    for (int i = 0; i < m_columns; ++i) {
        const char type = *at++;
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            at += 8;
        else if (type == SQLITE_TEXT || type == SQLITE_BLOB)
            at += unpack<std::uint32_t>(at);
    }
    return at;
}

bool ResultStore::read(std::int64_t index, std::vector<Value> &values)
{
    if (index < 0 || index >= m_rows)
        return false;
    const std::size_t chunkIndex = chunkOf(index);
    const std::int64_t inChunk = index - m_chunks[chunkIndex].firstRow;
    const std::string &data = chunkData(chunkIndex);
    const char *at = data.data() + m_chunks[chunkIndex].marks[std::size_t(inChunk / MarkEvery)];
    for (std::int64_t skip = inChunk % MarkEvery; skip > 0; --skip)
        at = skipRow(at);
    values.resize(std::size_t(m_columns));
    for (Value &value : values) {
        const char type = *at++;
        switch (type) {
        case SQLITE_INTEGER:
            value.type = Value::Type::Integer;
            value.integer = unpack<sqlite3_int64>(at);
            break;
        case SQLITE_FLOAT:
            value.type = Value::Type::Float;
            value.real = unpack<double>(at);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const auto size = unpack<std::uint32_t>(at);
            value.type = type == SQLITE_TEXT ? Value::Type::Text : Value::Type::Blob;
            value.bytes.assign(at, size);
            at += size;
            break;
        }
        default:
            value.type = Value::Type::Null;
            value.bytes.clear();
            break;
        }
    }
    return true;
}

} // namespace engine
