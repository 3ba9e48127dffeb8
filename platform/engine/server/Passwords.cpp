// Passwords: the process's list of passwords, and the prompt that asks for more.
#include "server/Passwords.h"

#include <mutex>

namespace engine {

namespace {

// Passwords are added by the windows while the engine reads them for a connection.
struct PasswordList
{
    std::mutex mutex;
    std::vector<std::string> passwords;
    passwords::Prompt prompt;
};

PasswordList &passwordList()
{
    // Built on first use, which C++ makes thread-safe, so callers need no set-up order.
    static PasswordList list;
    return list;
}

} // namespace

namespace passwords {

void add(const std::string &password)
{
    const std::lock_guard<std::mutex> lock(passwordList().mutex);
    std::vector<std::string> &list = passwordList().passwords;
    // A known password keeps its place, so the list stays free of duplicates and in order of first
    // addition.
    for (const std::string &known : list) {
        if (known == password)
            return;
    }
    list.push_back(password);
}

void remove(const std::string &password)
{
    const std::lock_guard<std::mutex> lock(passwordList().mutex);
    std::vector<std::string> &list = passwordList().passwords;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == password) {
            // Wiped before erase, which frees or reuses the memory without clearing it. The erase
            // invalidates the iterator, and with no duplicates the search can stop.
            wipe(*it);
            list.erase(it);
            return;
        }
    }
}

void clear()
{
    const std::lock_guard<std::mutex> lock(passwordList().mutex);
    for (std::string &password : passwordList().passwords)
        wipe(password);
    passwordList().passwords.clear();
}

std::vector<std::string> all()
{
    const std::lock_guard<std::mutex> lock(passwordList().mutex);
    // The copy is made under the lock, so the caller can go through it while other threads change
    // the list; later removals do not reach it.
    return passwordList().passwords;
}

void setPrompt(Prompt prompt)
{
    const std::lock_guard<std::mutex> lock(passwordList().mutex);
    passwordList().prompt = std::move(prompt);
}

const Prompt &prompt()
{
    return passwordList().prompt;
}

void wipe(std::string &text)
{
    // Writes through volatile are kept by the compiler, which could otherwise drop them as dead
    // stores before clear().
    volatile char *bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
    text.clear();
}

} // namespace passwords

} // namespace engine
