// Numbers written into and read from a run of bytes as they lie in memory, for rows kept packed
// (a result's store) and records handed between threads.
#pragma once

#include <cstring>

namespace engine {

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

} // namespace engine
